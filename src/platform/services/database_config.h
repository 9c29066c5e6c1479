// Build settings of the leaderboard's database (CMake cache BATTLE_LEADERBOARD_URL).
#pragma once

// The server's base address ("https://host:port"); empty: the embedded store in the app's data
// folder, so that the game works with no server. build/battle --leaderboard URL overrides it.
#ifndef BATTLE_LEADERBOARD_URL
#define BATTLE_LEADERBOARD_URL ""
#endif
