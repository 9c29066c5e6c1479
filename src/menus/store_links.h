// The store and sharing addresses of the game and its maker: build settings, overridable
// with -D on the compiler line (CMake: BATTLE_PACKAGE_NAME and friends).
#pragma once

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
