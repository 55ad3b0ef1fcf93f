#pragma once
// A port on 127.0.0.1 whose connections time out instead of being refused, as a server behind a
// firewall that drops them does: a listener that never accepts, its queue filled at once, so the
// system drops every further attempt to connect and the client waits for its time-out.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "tests/support/report_server.h"

namespace terrakit::testing {

class UnansweredPort {
public:
    UnansweredPort()
    {
        listener_ = listenOnLoopback(0, port_);
        // A queue of length 0 still holds one connection; the second and third wait half-open.
        for (int i = 0; i < kQueueFillers; ++i) {
            int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in address = loopbackAddress(port_);
            (void)connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
    }
    ~UnansweredPort()
    {
        for (int filler : fillers_)
            close(filler);
        close(listener_);
    }
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    int port() const { return port_; }

private:
    static constexpr int kQueueFillers = 3;
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

} // namespace terrakit::testing
