#pragma once
// A stand-in for the engine's map control with the same method and event tables, registered
// under its own ProgID from its own library. It records every call the program makes (member
// name and arguments as text), answers each with a scripted value or a zero of the member's
// result kind, and lets a test raise any event at the host. Tests reach it through the
// library's exported functions, loaded by path (MW_RECORDING_CONTROL_LIBRARY).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/variant.h"

namespace apptest {

inline constexpr const char* kRecordingControlProgId = "MAPWRIGHT.RecordingCtrl.1";

// Message boxes asked for from threads of the control's own: each thread's answer, how many are
// done; the threads are joined by whoever owns this.
struct WorkerAsks {
    std::vector<std::thread> threads;
    std::vector<int> answers;
    std::atomic<int> entered{0}; // threads that have called the host
    std::atomic<int> done{0};
};

struct RecordedCall {
    std::string member;
    std::vector<std::string> args; // each argument as text
};

template <typename Fn>
Fn recordingControlEntry(const char* name)
{
    return reinterpret_cast<Fn>(com::loadServerSymbol(MW_RECORDING_CONTROL_LIBRARY, name));
}

// The calls of every control created since the last reset, in order.
inline std::vector<RecordedCall>& recordedCalls()
{
    return *recordingControlEntry<std::vector<RecordedCall>* (*)()>("RecordingControlCalls")();
}
// The recorded calls of one member, in order.
inline std::vector<RecordedCall> callsTo(const std::string& member)
{
    std::vector<RecordedCall> found;
    for (const RecordedCall& call : recordedCalls())
        if (call.member == member)
            found.push_back(call);
    return found;
}
// The arguments of each recorded call of one member, in order.
inline std::vector<std::vector<std::string>> argumentsOfCalls(const std::string& member)
{
    std::vector<std::vector<std::string>> found;
    for (const RecordedCall& call : callsTo(member))
        found.push_back(call.args);
    return found;
}
// Every recorded call as "member(argument,argument)", in order.
inline std::vector<std::string> callTexts()
{
    std::vector<std::string> texts;
    for (const RecordedCall& call : recordedCalls()) {
        std::string text = call.member + "(";
        for (size_t i = 0; i < call.args.size(); ++i)
            text += (i ? "," : "") + call.args[i];
        texts.push_back(text + ")");
    }
    return texts;
}
// The answer a member gives from now on (its name ignoring case).
inline void scriptAnswer(const std::string& member, double value)
{
    recordingControlEntry<void (*)(const std::string*, double, const std::string*)>("RecordingControlScript")(
        &member, value, nullptr);
}
inline void scriptTextAnswer(const std::string& member, const std::string& text)
{
    recordingControlEntry<void (*)(const std::string*, double, const std::string*)>("RecordingControlScript")(
        &member, 0, &text);
}
inline void resetRecordingControl() { recordingControlEntry<void (*)()>("RecordingControlReset")(); }
inline bool registerRecordingControl()
{
    return recordingControlEntry<com::HRESULT (*)()>("DllRegisterServer")() == com::S_OK;
}
inline void unregisterRecordingControl() { recordingControlEntry<com::HRESULT (*)()>("DllUnregisterServer")(); }
// Starts `count` threads of the live control that each ask the host for the message box.
inline bool askFromControlThreads(const std::string& text, int count, WorkerAsks& asked)
{
    return recordingControlEntry<bool (*)(const std::string*, int, WorkerAsks*)>("RecordingControlAskFromThreads")(
        &text, count, &asked);
}
// Raises the event with that identifier at the live control's host, on the calling (UI) thread.
inline bool raiseRecordedControlEvent(int dispid, std::vector<com::Variant> args)
{
    return recordingControlEntry<bool (*)(int, std::vector<com::Variant>*)>("RecordingControlRaise")(dispid, &args);
}

} // namespace apptest
