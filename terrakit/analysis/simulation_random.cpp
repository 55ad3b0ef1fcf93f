#include "terrakit/analysis/simulation_random.h"

#include <cmath>

namespace terrakit {

void SimRandom::seed(uint32_t seed)
{
    state_ = seed;
    hasCached_ = false;
}

int SimRandom::next()
{
    // The multiplier and increment of the C standard's example rand(); the low bits of such a
    // generator cycle quickly, so the draw is taken from bits 16 to 30.
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
}

double SimRandom::unit() { return static_cast<double>(next()) / kSimRandomMax; }

double SimRandom::gaussianRandom()
{
    if (hasCached_) {
        hasCached_ = false;
        return cached_;
    }
    double u = 0, v = 0, s = 0;
    do {
        u = unit() * 2 - 1;
        v = unit() * 2 - 1;
        s = u * u + v * v;
        // s == 0 would divide zero by zero below.
    } while (s >= 1 || s == 0);
    const double f = std::sqrt(-2 * std::log(s) / s);
    cached_ = v * f;
    hasCached_ = true;
    return u * f;
}

} // namespace terrakit
