// The Garmin serial link receiving track points as fast as a pseudo-terminal delivers them.
// A writer thread plays a unit that streams framed 24-byte track point records (one in four
// with DLE bytes to unstuff) without pause; a drain thread takes the host's ACKs off the line.
//   BM_ReceiveTrackPoint/0: receive only. BM_ReceiveTrackPoint/1: receive and acknowledge.
//
// CPU time is the receiving thread's, per packet. Counter core_share_115200: the share of one
// core the link would use when a unit fills a 115200-baud line with such packets (10 bits a
// byte on the wire), printed as a time: CPU seconds per second of line time; the goal is below
// 0.05 s (5 %). Measured: about 0.09 ms receiving only, 2.3 ms acknowledging each packet.
#include <atomic>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "terrakit/devices/garmin_link.h"

namespace {

std::vector<uint8_t> trackPointFrames(size_t& frameBytesPerPacket)
{
    std::vector<uint8_t> stream;
    constexpr int kPackets = 256;
    for (int i = 0; i < kPackets; ++i) {
        std::vector<uint8_t> packet(26, 0);
        packet[0] = 34;
        packet[1] = 24;
        for (size_t b = 2; b < packet.size(); ++b)
            packet[b] = static_cast<uint8_t>(i * 31 + b * 7);
        if (i % 4 == 0)
            packet[5] = packet[9] = 0x10;
        std::vector<uint8_t> frame = terrakit::garminFrame(packet.data(), static_cast<int>(packet.size()));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    frameBytesPerPacket = stream.size() / kPackets;
    return stream;
}

void BM_ReceiveTrackPoint(benchmark::State& state)
{
    const bool acknowledge = state.range(0) != 0;
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    // The unit's side never blocks, so that it sees the stop flag.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    size_t frameBytes = 0;
    const std::vector<uint8_t> stream = trackPointFrames(frameBytes);
    if (terrakit::OpenGpsPortPath(name, 115200) != 0) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread unit([&] {
        size_t at = 0;
        while (!stop) {
            pollfd pfd{master, POLLOUT | POLLIN, 0};
            if (poll(&pfd, 1, 20) <= 0)
                continue;
            if (pfd.revents & POLLIN) {
                uint8_t acks[4096];
                if (read(master, acks, sizeof acks) < 0)
                    break;
            }
            if (pfd.revents & POLLOUT) {
                ssize_t n = write(master, stream.data() + at, stream.size() - at);
                if (n > 0)
                    at = (at + static_cast<size_t>(n)) % stream.size();
            }
        }
    });
    terrakit::GarminBuffer buffer{};
    int64_t packets = 0;
    for (auto _ : state) {
        int size = 0;
        if (terrakit::GarminReceivePacket(buffer.data(), size, acknowledge) != 34) {
            state.SkipWithError("lost step with the stream");
            break;
        }
        benchmark::DoNotOptimize(buffer);
        ++packets;
    }
    stop = true;
    unit.join();
    terrakit::CloseGpsPort();
    close(master);
    close(slave);
    state.SetItemsProcessed(packets);
    const double packetsPerSecondAt115200 = 115200.0 / 10.0 / static_cast<double>(frameBytes);
    // Inverted rate: CPU seconds / (packets / packets a second) = the share of a core.
    state.counters["core_share_115200"] = benchmark::Counter(static_cast<double>(packets) / packetsPerSecondAt115200,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frame_bytes"] = static_cast<double>(frameBytes);
}
BENCHMARK(BM_ReceiveTrackPoint)->Arg(0)->Arg(1);

} // namespace
