# What each room of src/ may include (battle_rule, rooms.cmake). The desktop build
# (CMakeLists.txt: the window, the headless runs, the lab, the server) and the browser build
# (web.cmake) check every room they compile against these same rules. docs/architecture.md is
# the map; a line here and a row there change together.

# The engine layer, src/platform. The run time's rooms, bottom first: core knows no scene; the
# scene and its engine stand on core; physics, media and ui are components on the scene.
battle_rule(battle_storage DIRS src/platform/storage ALLOW platform/storage)
battle_rule(battle_core DIRS src/platform/core ALLOW platform/core)
battle_rule(battle_scene DIRS src/platform/scene ALLOW platform/core platform/scene platform/storage)
battle_rule(battle_physics DIRS src/platform/physics ALLOW platform/core platform/scene platform/physics)
battle_rule(battle_media DIRS src/platform/media ALLOW platform/core platform/scene platform/media)
battle_rule(battle_ui DIRS src/platform/ui ALLOW platform/core platform/scene platform/ui)
battle_rule(battle_services DIRS src/platform/services
  ALLOW platform/core platform/scene platform/ui platform/storage platform/services platform/build_settings.h
  SYSTEM nlohmann sqlite3.h curl)
set(BATTLE_RUNTIME_ROOMS battle_core battle_scene battle_physics battle_media battle_ui)

# The game: its folders make one library (CanvasUI's operations are spread over them).
battle_rule(battle_game DIRS src/combat src/battle src/menus src/save src/leaderboard src/ads src/effects
  ALLOW platform combat battle menus save leaderboard ads effects SYSTEM nlohmann)
battle_rule(battle_content DIRS src/content ALLOW platform combat battle menus save leaderboard ads effects content)

# The renderer and the backends.
battle_rule(battle_render DIRS src/render ALLOW platform render SYSTEM GLES3 stb)
battle_rule(battle_headless DIRS src/backends/headless ALLOW platform backends/headless)
battle_rule(battle_openal DIRS src/backends/openal ALLOW platform/core platform/media backends/openal SYSTEM AL)
battle_rule(battle_desktop DIRS src/backends/desktop ALLOW platform render backends/desktop backends/openal
  SYSTEM GLFW GLES3 stb)
# The browser's own room: the engine layer, the renderer and the shared sound device, the
# browser's headers and the two header-only libraries it uses; never the game or app/.
battle_rule(battle_web DIRS src/backends/web ALLOW platform render backends/web backends/openal
  SYSTEM emscripten.h emscripten/ GLES3 nlohmann stb)

# The entry points, the lab and the leaderboard server (which shares no code with the game).
battle_rule(battle_app DIRS src/app
  ALLOW platform backends render combat battle menus save leaderboard ads effects content app leaderboard_server
  SYSTEM nlohmann CLI emscripten.h emscripten/)
battle_rule(battle_lab DIRS src/lab ALLOW platform combat battle content save app lab render/bundled_font.h
  SYSTEM nlohmann stb CLI)
battle_rule(battle_leaderboard_server DIRS src/leaderboard_server ALLOW leaderboard_server
  SYSTEM microhttpd.h sqlite3.h libpq-fe.h hiredis/ openssl nlohmann)

# Every source file lies in a room, so that none escapes the checks: a new folder needs a rule.
# The build's settings header includes nothing of ours.
file(GLOB_RECURSE battle_all_sources RELATIVE "${CMAKE_CURRENT_LIST_DIR}/.." CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/../src/*.cpp" "${CMAKE_CURRENT_LIST_DIR}/../src/*.h")
foreach(file IN LISTS battle_all_sources)
  set(ruled FALSE)
  if(file STREQUAL "src/platform/build_settings.h")
    set(ruled TRUE)
  endif()
  foreach(rule IN LISTS BATTLE_RULES)
    foreach(dir IN LISTS BATTLE_RULE_${rule}_DIRS)
      string(FIND "${file}" "${dir}/" at)
      if(at EQUAL 0)
        set(ruled TRUE)
      endif()
    endforeach()
  endforeach()
  if(NOT ruled)
    message(FATAL_ERROR "Layout: ${file} lies in no room; give its folder a rule in cmake/room_rules.cmake")
  endif()
endforeach()

# The rooms' rules have a direction: no room may include, through the rooms it may use, one
# that may use it. A room uses another where one of its ALLOW prefixes reaches into that room's
# folders (or covers them, as "platform" covers every room of the engine layer).
foreach(rule IN LISTS BATTLE_RULES)
  set(battle_uses_${rule} "")
  foreach(other IN LISTS BATTLE_RULES)
    if(other STREQUAL rule)
      continue()
    endif()
    foreach(prefix IN LISTS BATTLE_RULE_${rule}_ALLOW)
      foreach(dir IN LISTS BATTLE_RULE_${other}_DIRS)
        string(FIND "src/${prefix}/" "${dir}/" into)
        string(FIND "${dir}/" "src/${prefix}/" covers)
        if(into EQUAL 0 OR covers EQUAL 0)
          list(APPEND battle_uses_${rule} ${other})
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES battle_uses_${rule})
endforeach()
function(battle_room_reaches from path)
  foreach(next IN LISTS battle_uses_${from})
    if(next IN_LIST path)
      list(JOIN path " -> " text)
      message(FATAL_ERROR "Layout: the rooms' rules go round in a circle: ${text} -> ${next}")
    endif()
    battle_room_reaches(${next} "${path};${next}")
  endforeach()
endfunction()
foreach(rule IN LISTS BATTLE_RULES)
  battle_room_reaches(${rule} "${rule}")
endforeach()
