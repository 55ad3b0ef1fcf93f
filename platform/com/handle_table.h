#pragma once
// Objects that a 32-bit automation argument names by number (a printer's drawing context, for
// example): the host registers the object and passes the number; the control looks it up. A
// number is never reused, so a stale one finds nothing instead of another object.
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace com {

class HandleTable {
public:
    // Returns the new handle (never 0).
    int32_t add(void* object);
    // nullptr for 0, an unknown or a removed handle.
    void* lookup(int32_t handle) const;
    bool remove(int32_t handle);

    template <typename T>
    T* lookupAs(int32_t handle) const
    {
        return static_cast<T*>(lookup(handle));
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<int32_t, void*> objects_;
    int32_t next_ = 1;
};

// The process's table for handles passed through automation arguments.
HandleTable& argumentHandles();

} // namespace com
