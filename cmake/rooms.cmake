# battle_room(NAME DIRS [EXCLUDE regex] ALLOW prefix... [SYSTEM prefix...])
#
# Makes the static library NAME from the .cpp files under DIRS (a list of folders of src/) and
# guards what those folders may include: quoted includes must start with one of the ALLOW
# prefixes (folders under src/, e.g. "platform" or "platform/scene"), and headers of outside
# libraries (GL, GLFW, OpenAL, SQLite, curl, Emscripten, ...) only where SYSTEM names them. The
# check runs before the room compiles and again whenever one of its files changes, so a wrong
# include fails the build with the file, the line and the room's rule.
# EXCLUDE leaves matching .cpp files out of the library (they are still checked).
# Sets NAME_SOURCES in the caller's scope.
function(battle_room name dirs)
  cmake_parse_arguments(PARSE_ARGV 2 ROOM "" "EXCLUDE" "ALLOW;SYSTEM")
  set(sources "")
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE room_cpp CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
    if(ROOM_EXCLUDE)
      list(FILTER room_cpp EXCLUDE REGEX "${ROOM_EXCLUDE}")
    endif()
    list(APPEND sources ${room_cpp})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  set(${name}_SOURCES ${sources} PARENT_SCOPE)

  battle_room_check(${name} "${dirs}" ALLOW ${ROOM_ALLOW} SYSTEM ${ROOM_SYSTEM})
  add_dependencies(${name} ${name}_includes)
endfunction()

# battle_room_check(NAME DIRS ALLOW prefix... [SYSTEM prefix...])
#
# Only the include check of a room, as the target NAME_includes: for a build that compiles the
# room's files into a target of its own (the browser build, web.cmake). Make that target depend
# on NAME_includes.
function(battle_room_check name dirs)
  cmake_parse_arguments(PARSE_ARGV 2 ROOM "" "" "ALLOW;SYSTEM")
  set(files "")
  foreach(dir IN LISTS dirs)
    file(GLOB_RECURSE room_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND files ${room_files})
  endforeach()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/rooms/${name}.checked")
  string(REPLACE ";" "," allow "${ROOM_ALLOW}")
  string(REPLACE ";" "," system "${ROOM_SYSTEM}")
  string(REPLACE ";" "," dir_list "${dirs}")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -DROOM=${name} -DROOT=${PROJECT_SOURCE_DIR} "-DDIRS=${dir_list}"
            "-DALLOW=${allow}" "-DSYSTEM=${system}" "-DSTAMP=${stamp}"
            -P "${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake"
    COMMENT "Checking what ${name} includes"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS "${stamp}")
endfunction()

# The run time's rooms (src/platform/<room>) and what each may include. The desktop build
# (CMakeLists.txt) and the browser build (web.cmake) compile them and check them alike.
#   core     maths, time, clocks, the random source, the log, input as data, the outward calls
#   scene    objects, components, resumable tasks, the scene and the engine with its frame
#   physics  colliders, the character controller, ray casts and the ground grid
#   media    shapes, cameras, the animation player and audio
#   ui       widgets and the event system
set(BATTLE_RUNTIME_ROOMS core scene physics media ui)
set(BATTLE_RUNTIME_ALLOW_core platform/core)
set(BATTLE_RUNTIME_ALLOW_scene platform/core platform/scene platform/storage platform/physics platform/media)
set(BATTLE_RUNTIME_ALLOW_physics platform/core platform/scene platform/physics)
set(BATTLE_RUNTIME_ALLOW_media platform/core platform/scene platform/media)
set(BATTLE_RUNTIME_ALLOW_ui platform/core platform/scene platform/ui)

# battle_runtime_room_checks(TARGET)
#
# The include checks of the run time's rooms, as targets battle_<room>_includes that TARGET
# (the library or executable compiling them) waits for.
function(battle_runtime_room_checks target)
  foreach(room IN LISTS BATTLE_RUNTIME_ROOMS)
    battle_room_check(battle_${room} src/platform/${room} ALLOW ${BATTLE_RUNTIME_ALLOW_${room}})
    add_dependencies(${target} battle_${room}_includes)
  endforeach()
endfunction()
