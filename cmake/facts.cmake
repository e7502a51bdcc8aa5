# SPDX-License-Identifier: GPL-2.0-or-later
# The facts of facts.list (the card tables, the start script and the
# hardware list, the families' modules, the card table's sizes, the marks,
# the lock, the units, the directories, tvcards' exit statuses), each
# written once there, as CMake variables, and those derived from them (the
# full paths, the commands).
#
# Included by the build, it sets every fact as a variable of its name in
# upper case (tvdetect_table_dir: TVDETECT_TABLE_DIR), for the files
# configured from a .in, and writes them as C++ #defines to
# BUILD/facts/facts.h and as shell assignments to BUILD/facts.sh. Run as a
# script,
#   cmake -DFACTS_SH=FILE -P cmake/facts.cmake
# it writes only the shell assignments, to FILE, for the tests of built
# packages, which have no build tree (tests/support/facts.sh).

cmake_policy(PUSH)
cmake_policy(VERSION 3.16)
set(tvdetect_facts_list ${CMAKE_CURRENT_LIST_DIR}/../facts.list)
get_filename_component(tvdetect_facts_list ${tvdetect_facts_list} ABSOLUTE)

# tvdetect_fact(NAME VALUE): sets the fact NAME (lower case) as the
# variable of its name in upper case and notes it for the outputs.
macro(tvdetect_fact name value)
  string(TOUPPER ${name} tvdetect_fact_var)
  set(${tvdetect_fact_var} "${value}")
  list(APPEND tvdetect_facts ${name})
endmacro()

set(tvdetect_facts)
file(STRINGS ${tvdetect_facts_list} tvdetect_facts_lines)
foreach(line IN LISTS tvdetect_facts_lines)
  if(line MATCHES "^(#|$)")
    continue()
  endif()
  # A plain word, or a text in single quotes; neither holds what C or the
  # shell would take for more than itself.
  set(tvdetect_fact_name)
  if(line MATCHES "^([a-z][a-z0-9_]*)='([^'\"\\\\$`]*)'$")
    set(tvdetect_fact_name ${CMAKE_MATCH_1})
    set(tvdetect_fact_value "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^([a-z][a-z0-9_]*)=([^ '\"\\\\$`;&|<>()#]+)$")
    set(tvdetect_fact_name ${CMAKE_MATCH_1})
    set(tvdetect_fact_value "${CMAKE_MATCH_2}")
  endif()
  if(tvdetect_fact_name)
    if(tvdetect_fact_name IN_LIST tvdetect_facts)
      message(FATAL_ERROR "${tvdetect_facts_list}: ${tvdetect_fact_name} twice")
    endif()
    tvdetect_fact(${tvdetect_fact_name} "${tvdetect_fact_value}")
  else()
    message(FATAL_ERROR "${tvdetect_facts_list}: not NAME=VALUE: ${line}")
  endif()
endforeach()
set(tvdetect_facts_given ${tvdetect_facts})

# The derived facts.
set(tvdetect_facts_tables)
foreach(family 0 1 2)
  if(NOT DEFINED TVDETECT_FAMILY${family}_TABLE OR NOT DEFINED TVDETECT_FAMILY${family}_MODULE)
    message(FATAL_ERROR "${tvdetect_facts_list}: family ${family} lacks its table or module")
  endif()
  tvdetect_fact(tvdetect_family${family}_path
                "${TVDETECT_TABLE_DIR}/${TVDETECT_FAMILY${family}_TABLE}")
  tvdetect_fact(tvdetect_family${family}_command
                "${TVDETECT_LOAD_COMMAND} ${TVDETECT_FAMILY${family}_MODULE}")
  list(APPEND tvdetect_facts_tables ${TVDETECT_FAMILY${family}_PATH})
endforeach()
if(DEFINED TVDETECT_FAMILY3_TABLE)
  message(FATAL_ERROR "${tvdetect_facts_list}: tvdetect knows three families")
endif()
# The tables as one line of words, for the shell.
string(REPLACE ";" " " tvdetect_facts_words "${tvdetect_facts_tables}")
tvdetect_fact(tvdetect_tables "${tvdetect_facts_words}")
tvdetect_fact(tvdetect_start_script
              "${TVDETECT_START_SCRIPT_DIR}/${TVDETECT_START_SCRIPT_NAME}")
tvdetect_fact(tvdetect_boot_record
              "${TVDETECT_STATE_DIR}/${TVDETECT_BOOT_RECORD_NAME}")
# The name the start script is written under before it is renamed over
# the script: a mkstemp template.
tvdetect_fact(tvdetect_start_script_temp
              "${TVDETECT_START_SCRIPT_DIR}/.${TVDETECT_START_SCRIPT_NAME}.XXXXXX")
get_filename_component(tvdetect_facts_dir ${TVDETECT_HWCONF} DIRECTORY)
tvdetect_fact(tvdetect_hwconf_dir ${tvdetect_facts_dir})
get_filename_component(tvdetect_facts_dir ${TVDETECT_DETECTED} DIRECTORY)
tvdetect_fact(tvdetect_detected_dir ${tvdetect_facts_dir})
# The helpers' directory as the packages' prefix (/usr) has it, and under
# any other prefix.
if(NOT TVDETECT_HELPER_DIR MATCHES "^/usr/(.+)$")
  message(FATAL_ERROR "${tvdetect_facts_list}: the helpers are not under /usr")
endif()
tvdetect_fact(tvdetect_helper_subdir ${CMAKE_MATCH_1})
tvdetect_fact(tvcards_update_lock "${TVDETECT_TABLE_DIR}/${TVCARDS_UPDATE_LOCK_NAME}")
string(LENGTH "${TVCARDS_UPDATE_MARK}" tvdetect_facts_length)
math(EXPR tvdetect_facts_end "${TVCARDS_UPDATE_MARK_AT} + ${tvdetect_facts_length}")
tvdetect_fact(tvcards_update_mark_length ${tvdetect_facts_length})
tvdetect_fact(tvcards_update_mark_end ${tvdetect_facts_end})
# The same as CMake lists, for the build.
set(TVDETECT_TABLE_PATHS ${tvdetect_facts_tables})
set(TVDETECT_TABLE_NAMES ${TVDETECT_FAMILY0_TABLE} ${TVDETECT_FAMILY1_TABLE}
    ${TVDETECT_FAMILY2_TABLE})

# The outputs: a number stays a number, every other fact is a text.
set(tvdetect_facts_sh "# Made by cmake/facts.cmake from facts.list.\n")
string(APPEND tvdetect_facts_sh
       "# shellcheck shell=sh disable=SC2034 # for the script that sources it\n")
set(tvdetect_facts_h "// Made by cmake/facts.cmake from facts.list.\n")
string(APPEND tvdetect_facts_h "#ifndef TVDETECT_FACTS_H\n#define TVDETECT_FACTS_H\n")
foreach(name IN LISTS tvdetect_facts)
  string(TOUPPER ${name} var)
  if("${${var}}" MATCHES "^[0-9]+$")
    string(APPEND tvdetect_facts_sh "${name}=${${var}}\n")
    string(APPEND tvdetect_facts_h "#define ${var} ${${var}}\n")
  else()
    string(APPEND tvdetect_facts_sh "${name}='${${var}}'\n")
    string(APPEND tvdetect_facts_h "#define ${var} \"${${var}}\"\n")
  endif()
endforeach()
string(APPEND tvdetect_facts_h "#endif\n")

# FILE gets TEXT, touched only when that changes it, so that nothing is
# rebuilt for a new configuration alone.
function(tvdetect_facts_write file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND NOT CMAKE_PARENT_LIST_FILE)
  if(NOT FACTS_SH)
    message(FATAL_ERROR "usage: cmake -DFACTS_SH=FILE -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  tvdetect_facts_write(${FACTS_SH} "${tvdetect_facts_sh}")
else()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tvdetect_facts_list})
  tvdetect_facts_write(${PROJECT_BINARY_DIR}/facts/facts.h "${tvdetect_facts_h}")
  tvdetect_facts_write(${PROJECT_BINARY_DIR}/facts.sh "${tvdetect_facts_sh}")
  set(TVDETECT_FACTS_INCLUDE ${PROJECT_BINARY_DIR}/facts)
endif()
cmake_policy(POP)
