// Four floats or ints side by side, worked on at once: GCC's and Clang's vector extension, which
// the browser build's compiler has too. Loads and stores go through memcpy, so any float array
// will do whatever its alignment.
#pragma once

#include <cstring>

namespace platform {

typedef float Floats4 __attribute__((vector_size(16)));
typedef int Ints4 __attribute__((vector_size(16)));

inline Floats4 Load4(const float* p) {
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store4(float* p, Floats4 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace platform
