/*
 * Maps numbers to object pointers under one mutex; the table does not own the objects, so removing
 * a handle destroys nothing and whoever registers an object must keep it alive while its handle is
 * in use.
 */
#include "platform/com/handle_table.h"

namespace com {

int32_t HandleTable::add(void* object)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t handle = next_++;
    objects_.emplace(handle, object);
    return handle;
}

void* HandleTable::lookup(int32_t handle) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
}

bool HandleTable::remove(int32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.erase(handle) != 0;
}

HandleTable& argumentHandles()
{
    static HandleTable table;
    return table;
}

} // namespace com
