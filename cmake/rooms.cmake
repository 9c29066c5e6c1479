# battle_room(NAME DIRS [EXCLUDE regex] ALLOW prefix... [SYSTEM prefix...])
#
# Makes the static library NAME from the .cpp files under DIRS (a list of folders of src/) and
# guards what those folders may include: quoted includes must start with one of the ALLOW
# prefixes (folders under src/, e.g. "platform" or "platform/runtime"), and headers of outside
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
