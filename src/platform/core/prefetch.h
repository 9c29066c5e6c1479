// A hint to the processor: the memory at an address is wanted soon. It changes nothing else,
// and an address that is no longer an object's does no harm.
#pragma once

namespace platform {

inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    if (p) __builtin_prefetch(p);
#else
    (void)p;
#endif
}

}  // namespace platform
