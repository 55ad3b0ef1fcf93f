/*
 * Checks that work shared between a caller and its helper threads is done completely:
 * runSideBySide runs one callable on the calling thread and on helpers, and they draw parts from a
 * common SharedParts until none is left. The counts are read only after the call has returned,
 * when the helpers are done with them.
 */
#include "terrakit/core/side_by_side.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/fault/translator.h"

namespace terrakit {
namespace {

// Runs parts side by side and answers how often each part ran and on which threads.
struct SharedParts {
    explicit SharedParts(size_t count) : runs(count) { }
    std::vector<std::atomic<int>> runs;
    std::atomic<size_t> next{0};
    std::mutex threadsMutex;
    std::set<std::thread::id> threads;
    std::atomic<bool> everyHelperTranslates{true};

    void take()
    {
        {
            std::lock_guard lock(threadsMutex);
            threads.insert(std::this_thread::get_id());
        }
        // fetch_add hands each index to one thread only. A thread stops at its first index past
        // the end, so next finishes above the size, by one for each take().
        for (size_t i; (i = next.fetch_add(1)) < runs.size();)
            ++runs[i];
    }
    bool eachRanOnce() const
    {
        for (const std::atomic<int>& r : runs)
            if (r.load() != 1)
                return false;
        return true;
    }
};

TEST(SideBySide, EveryPartRunsOnceCallAfterCallAndHelpersTranslateFaults)
{
    const std::thread::id caller = std::this_thread::get_id();
    // Zero leaves all parts to the caller; the counts then rise, fall and rise again, so helpers
    // kept from one call meet smaller and larger ones.
    for (size_t helpers : {0u, 1u, 3u, 7u, 3u, 20u}) {
        SharedParts parts(1000);
        runSideBySide(helpers, [&] {
            if (std::this_thread::get_id() != caller && !fault::threadHasTranslator())
                parts.everyHelperTranslates = false;
            parts.take();
        });
        EXPECT_TRUE(parts.eachRanOnce()) << helpers << " helpers";
        EXPECT_TRUE(parts.everyHelperTranslates) << helpers << " helpers";
        EXPECT_LE(parts.threads.size(), helpers + 1);
        EXPECT_TRUE(parts.threads.count(caller)) << "the caller takes its share";
    }
}

TEST(SideBySide, CallsFromTwoThreadsAndFromInsideWorkAllFinish)
{
    SharedParts outerA(500), outerB(500), inner(200);
    auto call = [&](SharedParts& outer) {
        runSideBySide(3, [&] {
            outer.take();
            // A nested call finds the kept helpers busy and starts its own.
            SharedParts nested(50);
            // nested lives on the stack of the thread running this share, so the call must not
            // return while a helper still uses it.
            runSideBySide(2, [&] { nested.take(); });
            EXPECT_TRUE(nested.eachRanOnce());
        });
    };
    std::thread other([&] { call(outerB); });
    call(outerA);
    other.join();
    runSideBySide(2, [&] { inner.take(); });
    EXPECT_TRUE(outerA.eachRanOnce());
    EXPECT_TRUE(outerB.eachRanOnce());
    EXPECT_TRUE(inner.eachRanOnce());
}

TEST(SideBySide, WhatTheCallersShareThrowsArrivesOnceTheHelpersAreDone)
{
    SharedParts parts(2000);
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_THROW(runSideBySide(3,
                     [&] {
                         parts.take();
                         // Only the caller throws, and after its take(), so the helpers' shares
                         // are undisturbed; the exception has to wait for them because they use
                         // parts by reference.
                         if (std::this_thread::get_id() == caller)
                             throw std::runtime_error("the caller's share failed");
                     }),
        std::runtime_error);
    // Every part was taken by someone before the call returned, and the helpers serve again.
    EXPECT_TRUE(parts.eachRanOnce());
    SharedParts again(100);
    runSideBySide(3, [&] { again.take(); });
    EXPECT_TRUE(again.eachRanOnce());
}

} // namespace
} // namespace terrakit
