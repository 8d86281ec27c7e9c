// The signal the module-level sound test plays: 16-bit stereo, a sine on the
// left and a slow ramp on the right, never silent after its first frame, so
// that it can be found in a capture by its first non-zero frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<int16_t> test_signal(int frames)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; i++) {
        samples[2 * i] = static_cast<int16_t>(std::lround(12000 * std::sin(i * 0.0627)));
        samples[2 * i + 1] = static_cast<int16_t>(i % 4000 - 2000 + (i % 4000 >= 2000 ? 1 : 0));
    }
    return samples;
}
