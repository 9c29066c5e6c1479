// The game's identifiers at the two ad networks: build settings, overridable with -D on the
// compiler line. The primary network's rewarded-video ad unit differs between the store
// variants (src/ads/store_variant.h); an empty game identifier turns the second network off.
#pragma once

#ifndef BATTLE_REWARDED_AD_UNIT
#define BATTLE_REWARDED_AD_UNIT "ironfield-battle/rewarded/general"
#endif
#ifndef BATTLE_REWARDED_AD_UNIT_AMAZON
#define BATTLE_REWARDED_AD_UNIT_AMAZON "ironfield-battle/rewarded/amazon"
#endif
#ifndef BATTLE_VIDEO_GAME_ID
#define BATTLE_VIDEO_GAME_ID "3186021"
#endif

namespace ads {
inline constexpr const char* kRewardedAdUnit = BATTLE_REWARDED_AD_UNIT;
inline constexpr const char* kRewardedAdUnitAmazon = BATTLE_REWARDED_AD_UNIT_AMAZON;
inline constexpr const char* kVideoGameId = BATTLE_VIDEO_GAME_ID;
// The second network's placement for rewarded videos.
inline constexpr const char* kRewardedPlacement = "rewardedVideo";
}  // namespace ads
