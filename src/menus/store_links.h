// The store and sharing addresses of the game and its maker, from the build's settings
// (platform/build_settings.h).
#pragma once

#include "platform/build_settings.h"

namespace store {
inline constexpr const char* kPackageName = BATTLE_PACKAGE_NAME;
// The general store's app page: the details path with the package as "id".
inline constexpr const char* kDetailsPrefix = BATTLE_GENERAL_STORE "/store/apps/details?id=";
inline constexpr const char* kAmazonPage = BATTLE_AMAZON_PAGE;
inline constexpr const char* kApplePage = BATTLE_APPLE_PAGE;
inline constexpr const char* kBlogPage = BATTLE_BLOG_PAGE;
inline constexpr const char* kDeveloperPage = BATTLE_GENERAL_STORE "/store/apps/developer?id=" BATTLE_DEVELOPER_NAME;
inline constexpr const char* kAmazonMoreGames =
    "https://www.amazon.com/s?i=mobile-apps&rh=" BATTLE_AMAZON_DEVELOPER_FILTER "&search-type=ss";
}  // namespace store
