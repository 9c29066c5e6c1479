# The browser build (WebAssembly through Emscripten), configured by scripts/build-web.sh with
# emcmake. The engine, the game, the GL ES 3 renderer and the OpenAL device compile unchanged;
# the browser's own parts (page, frame loop, pointer and keys, saves in IndexedDB, the
# leaderboard over fetch, links and sharing) are src/backends/web.
set(WEB_DIR "${CMAKE_CURRENT_LIST_DIR}")

# The stores that need SQLite, libcurl or a worker thread stay on the desktop.
file(GLOB_RECURSE WEB_ENGINE_SOURCES CONFIGURE_DEPENDS src/platform/*.cpp)
list(FILTER WEB_ENGINE_SOURCES EXCLUDE REGEX "/(database_sqlite|database_remote|database_worker)\\.cpp$")
file(GLOB_RECURSE WEB_GAME_SOURCES CONFIGURE_DEPENDS
  src/combat/*.cpp src/battle/*.cpp src/menus/*.cpp src/save/*.cpp
  src/leaderboard/*.cpp src/ads/*.cpp src/effects/*.cpp src/content/*.cpp)
file(GLOB WEB_RENDER_SOURCES CONFIGURE_DEPENDS src/render/*.cpp)
# The OpenAL sound device is the one the desktop uses: Emscripten's OpenAL plays through Web Audio.
# The headless backend comes with the runner (scripted runs), unused by the page.
set(WEB_AUDIO_SOURCES src/backends/openal/openal_audio.cpp src/backends/headless/headless.cpp)
file(GLOB WEB_BACKEND_SOURCES CONFIGURE_DEPENDS ${WEB_DIR}/*.cpp)

# Header-only libraries of the host, reached one by one (the rest of /usr/include is not ours).
set(WEB_INCLUDE "${CMAKE_BINARY_DIR}/host-include")
file(MAKE_DIRECTORY "${WEB_INCLUDE}")
foreach(lib nlohmann stb CLI)
  if(NOT EXISTS "${WEB_INCLUDE}/${lib}")
    file(CREATE_LINK "/usr/include/${lib}" "${WEB_INCLUDE}/${lib}" SYMBOLIC)
  endif()
endforeach()

# The entry point (src/app/web_main.cpp) puts the browser backend and the game together, as
# build/battle's main does for the desktop.
add_executable(battle-web
  ${WEB_ENGINE_SOURCES} ${WEB_GAME_SOURCES} ${WEB_RENDER_SOURCES} ${WEB_AUDIO_SOURCES}
  src/app/session.cpp src/app/dump.cpp src/app/script.cpp src/app/tap_targets.cpp src/app/options.cpp
  src/app/demo.cpp src/app/demo_battle.cpp src/app/replay.cpp src/app/web_main.cpp ${WEB_BACKEND_SOURCES})
set_target_properties(battle-web PROPERTIES OUTPUT_NAME battle SUFFIX ".js")
# Every room the browser build compiles is checked before it compiles, by the rules the desktop
# build checks them with (cmake/room_rules.cmake), the browser's own room among them.
include(cmake/rooms.cmake)
battle_room_checks(battle-web battle_storage ${BATTLE_RUNTIME_ROOMS} battle_services battle_game battle_content
  battle_render battle_openal battle_headless battle_app battle_web)
target_include_directories(battle-web PRIVATE src "${WEB_INCLUDE}")
target_compile_options(battle-web PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-deprecated-experimental-coroutine)
# The game catches what the database client and the JSON reader throw (a failed call is an
# exception handed to its task): WebAssembly's own exception handling, which every browser
# with WebGL 2 and Wasm has; without it a throw would escape the game to the page.
target_compile_options(battle-web PRIVATE -fwasm-exceptions)
target_link_options(battle-web PRIVATE -fwasm-exceptions)

set(BATTLE_FONT_SOURCE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "DejaVu Sans to bundle")
target_link_options(battle-web PRIVATE
  -sENVIRONMENT=web
  -sUSE_WEBGL2=1 -sFULL_ES3=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,stringToUTF8,lengthBytesUTF8
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -lopenal -lidbfs.js -lhtml5.js
  "--preload-file" "${BATTLE_FONT_SOURCE}@/assets/DejaVuSans.ttf")
# Built for size (-Os): clang 14 of this Emscripten also fails on the coroutines at -O2 and -O3.
