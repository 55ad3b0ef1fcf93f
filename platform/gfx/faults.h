#pragma once
// Injected failures, so that the engine's recovery paths (device loss, out of video memory,
// refused resets) can be run in tests. Production code never fills the plan.
#include <deque>
#include <map>
#include <mutex>

#include "platform/gfx/result.h"

namespace gfx {

enum class FaultPoint { CreateDevice, Reset, CreateResource, BeginScene, Present, StretchRect, TestCooperativeLevel };

class FaultPlan {
public:
    // The next `times` calls at the point answer `result` instead of doing their work.
    void inject(FaultPoint point, HResult result, int times = 1)
    {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < times; ++i)
            planned_[point].push_back(result);
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        planned_.clear();
    }
    // D3D_OK when nothing is planned for the point.
    HResult take(FaultPoint point)
    {
        std::lock_guard lock(mutex_);
        auto it = planned_.find(point);
        if (it == planned_.end() || it->second.empty())
            return D3D_OK;
        HResult r = it->second.front();
        it->second.pop_front();
        return r;
    }

private:
    std::mutex mutex_;
    std::map<FaultPoint, std::deque<HResult>> planned_;
};

} // namespace gfx
