#pragma once
// Fresh memory met page by page costs the thread that writes it a fault for every page (the kernel
// clears each one, and under a hypervisor the host maps it in too): a long array about to be
// written in order has its pages made on a thread of their own, ahead of the writer, on a
// processor the writer leaves free. The memory's contents stay as they were; only the making of
// its pages moves. Where the system cannot make pages on request, the writer meets them as before.
#include <atomic>
#include <cstddef>
#include <thread>

namespace port {

class PagesMadeAhead {
public:
    PagesMadeAhead() = default;
    ~PagesMadeAhead() { stop(); }
    PagesMadeAhead(const PagesMadeAhead&) = delete;
    PagesMadeAhead& operator=(const PagesMadeAhead&) = delete;

    // Starts making the pages of [data, data + bytes), from the start on; a run still going is
    // ended first.
    void start(void* data, size_t bytes);
    // Ends the run, once the piece being made is done.
    void stop();

private:
    void make(char* data, size_t bytes);
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

} // namespace port
