// The build's settings, in one place: the store variant, the store and sharing addresses, the
// ad networks' identifiers and the leaderboard's server. Each may be set on the compiler line
// (-DNAME=value; CMake sets BATTLE_STORE_AMAZON and BATTLE_LEADERBOARD_URL from its options);
// the values below are the defaults. The game reads them through store_variant.h,
// store_links.h, ad_ids.h and database_config.h.
#pragma once

// The store variant: the general store (0) or the Amazon store (1).
#ifndef BATTLE_STORE_AMAZON
#define BATTLE_STORE_AMAZON 0
#endif

// The app in the stores and the maker's pages.
#ifndef BATTLE_PACKAGE_NAME
#define BATTLE_PACKAGE_NAME "com.ironfieldgames.battle"
#endif
#ifndef BATTLE_GENERAL_STORE
#define BATTLE_GENERAL_STORE "https://play.google.com"
#endif
#ifndef BATTLE_AMAZON_PAGE
#define BATTLE_AMAZON_PAGE "https://www.amazon.com/dp/B0BATTLE01"
#endif
#ifndef BATTLE_APPLE_PAGE
#define BATTLE_APPLE_PAGE "https://apps.apple.com/app/id1600000001"
#endif
#ifndef BATTLE_BLOG_PAGE
#define BATTLE_BLOG_PAGE "https://ironfieldgames.example.com/games"
#endif
#ifndef BATTLE_DEVELOPER_NAME
#define BATTLE_DEVELOPER_NAME "Ironfield+Games"
#endif
#ifndef BATTLE_AMAZON_DEVELOPER_FILTER
#define BATTLE_AMAZON_DEVELOPER_FILTER "p_4:Ironfield+Games"
#endif

// The game at the two ad networks: the primary network's rewarded-video ad unit for each store
// variant, and the second network's game; an empty game identifier turns that network off.
#ifndef BATTLE_REWARDED_AD_UNIT
#define BATTLE_REWARDED_AD_UNIT "ironfield-battle/rewarded/general"
#endif
#ifndef BATTLE_REWARDED_AD_UNIT_AMAZON
#define BATTLE_REWARDED_AD_UNIT_AMAZON "ironfield-battle/rewarded/amazon"
#endif
#ifndef BATTLE_VIDEO_GAME_ID
#define BATTLE_VIDEO_GAME_ID "3186021"
#endif

// The leaderboard server's base address ("https://host:port"); empty: the embedded store in the
// app's data folder, so that the game works with no server. build/battle --leaderboard URL
// overrides it when the game runs.
#ifndef BATTLE_LEADERBOARD_URL
#define BATTLE_LEADERBOARD_URL ""
#endif
