#pragma once
// The simulation's own random source: 15-bit draws from a 32-bit linear congruential generator, so
// that a run with a given seed takes the same course on every platform and C library.
#include <cstdint>

namespace terrakit {

inline constexpr int kSimRandomMax = 32767;

class SimRandom {
public:
    explicit SimRandom(uint32_t seed = 1) : state_(seed) { }
    void seed(uint32_t seed);
    // 0 to kSimRandomMax.
    int next();
    // next() / kSimRandomMax: 0 to 1, both included.
    double unit();
    // A standard normal draw (Marsaglia's polar method); every second draw is the cached partner of
    // the one before.
    double gaussianRandom();

private:
    uint32_t state_;
    bool hasCached_ = false;
    double cached_ = 0;
};

} // namespace terrakit
