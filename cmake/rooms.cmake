# battle_rule(NAME DIRS dir... ALLOW prefix... [SYSTEM prefix...])
#
# Writes down a room's rule (cmake/room_rules.cmake holds them all): its folders of the tree
# (DIRS) and what they may include. Quoted includes must start with one of the ALLOW prefixes
# (folders under src/, e.g. "platform" or "platform/scene"), and headers of outside libraries
# (GL, GLFW, OpenAL, SQLite, curl, Emscripten, ...) are allowed only where SYSTEM names them.
macro(battle_rule name)
  cmake_parse_arguments(RULE "" "" "DIRS;ALLOW;SYSTEM" ${ARGN})
  set(BATTLE_RULE_${name}_DIRS ${RULE_DIRS})
  set(BATTLE_RULE_${name}_ALLOW ${RULE_ALLOW})
  set(BATTLE_RULE_${name}_SYSTEM ${RULE_SYSTEM})
  list(APPEND BATTLE_RULES ${name})
endmacro()

# battle_room(NAME [EXCLUDE regex])
#
# Makes the static library NAME from the .cpp files under the folders of its rule and guards
# what those folders may include. The check runs before the room compiles and again whenever
# one of its files changes, so a wrong include fails the build with the file, the line and the
# room's rule. EXCLUDE leaves matching .cpp files out of the library (they are still checked).
# Sets NAME_SOURCES in the caller's scope.
function(battle_room name)
  cmake_parse_arguments(PARSE_ARGV 1 ROOM "" "EXCLUDE" "")
  set(dirs ${BATTLE_RULE_${name}_DIRS})
  if(NOT dirs)
    message(FATAL_ERROR "${name} has no rule in cmake/room_rules.cmake")
  endif()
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

  battle_room_check(${name})
  add_dependencies(${name} ${name}_includes)
endfunction()

# battle_room_checks(TARGET NAME...)
#
# Only the include checks of the rooms NAME..., as targets NAME_includes that TARGET waits for:
# for a target that compiles several rooms' files (the run time's library, the browser build).
function(battle_room_checks target)
  foreach(name IN LISTS ARGN)
    battle_room_check(${name})
    add_dependencies(${target} ${name}_includes)
  endforeach()
endfunction()

function(battle_room_check name)
  set(dirs ${BATTLE_RULE_${name}_DIRS})
  set(ROOM_ALLOW ${BATTLE_RULE_${name}_ALLOW})
  set(ROOM_SYSTEM ${BATTLE_RULE_${name}_SYSTEM})
  if(NOT dirs)
    message(FATAL_ERROR "${name} has no rule in cmake/room_rules.cmake")
  endif()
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

include("${CMAKE_CURRENT_LIST_DIR}/room_rules.cmake")
