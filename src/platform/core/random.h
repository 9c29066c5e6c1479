// The engine's seedable random source. Integer ranges include the lower bound and exclude the
// upper one; float ranges include both bounds. The same seed gives the same sequence on every
// platform (the mapping from raw bits to ranges is our own, not the standard library's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    // Uniform integer in [minInclusive, maxExclusive); returns minInclusive for an empty range.
    int Range(int minInclusive, int maxExclusive);
    // Uniform float in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    // Uniform float in [0, 1].
    float Value();
    uint64_t NextU64();
    // The whole state, so that a recorded fight resumes the sequence exactly where it was.
    std::array<uint64_t, 4> State() const { return {s_[0], s_[1], s_[2], s_[3]}; }
    void SetState(const std::array<uint64_t, 4>& state) {
        for (std::size_t i = 0; i < 4; ++i) s_[i] = state[i];
    }

private:
    uint64_t s_[4];
};

}  // namespace platform
