// The build's store variant, fixed at build time (CMake option BATTLE_STORE_AMAZON, read from
// platform/build_settings.h): the general store (false) or the Amazon store (true).
#pragma once

#include "platform/build_settings.h"

inline constexpr bool kIsAmazon = BATTLE_STORE_AMAZON != 0;
