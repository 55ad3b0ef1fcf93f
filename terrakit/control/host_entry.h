#pragma once
// One entry of the host into the engine: a call of an automation member or a message of the
// control's window. When the outermost entry of the thread returns, the host hears of every change
// to a loaded file that no summary told it of (reportUntoldChanges), whichever command made it.
namespace terrakit {

class HostEntry {
public:
    // `reports` false for an entry after which the engine is going (the window's destruction).
    explicit HostEntry(bool reports = true);
    ~HostEntry();
    HostEntry(const HostEntry&) = delete;
    HostEntry& operator=(const HostEntry&) = delete;

private:
    bool reports_;
};

} // namespace terrakit
