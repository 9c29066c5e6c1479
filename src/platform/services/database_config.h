// The leaderboard's database server, from the build's settings (platform/build_settings.h;
// CMake cache BATTLE_LEADERBOARD_URL): its base address, empty for the embedded store.
#pragma once

#include "platform/build_settings.h"

