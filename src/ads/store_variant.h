// The build's store variant, fixed at build time (CMake option BATTLE_STORE_AMAZON): the
// general store (false) or the Amazon store (true).
#pragma once

#ifndef BATTLE_STORE_AMAZON
#define BATTLE_STORE_AMAZON 0
#endif

inline constexpr bool kIsAmazon = BATTLE_STORE_AMAZON != 0;
