# SPDX-License-Identifier: GPL-2.0-or-later
# The facts that the programs' headers spell and that the packages' scripts
# and the tests need too: the card tables, the start script and the
# hardware list (tvdetect/families.h), and the marks by which tvcards knows
# the files it made and its lock (tvcards/shared/marks.h), and its exit
# statuses (tvcards/shared/exitcodes.h). Read from the headers, so that each
# is written once.
#
# Included by the build, it sets the variables below. Run as a script,
#   cmake -DFACTS_SH=FILE -P cmake/facts.cmake
# it writes them as shell assignments to FILE (cmake/facts.sh.in), for the
# tests of built packages, which have no build tree.

set(tvdetect_facts_source ${CMAKE_CURRENT_LIST_DIR}/..)

# tvdetect_define(VAR HEADER NAME): VAR is what NAME is #defined to in
# HEADER: a string without quotes, backslashes, $ or `, or a number.
function(tvdetect_define var header name)
  file(STRINGS ${tvdetect_facts_source}/${header} line REGEX "^#define ${name} ")
  if(line MATCHES "^#define ${name} \"([^\"\\\\$`']*)\"$")
    set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(line MATCHES "^#define ${name} ([0-9]+)$")
    set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${header}: no single plain #define of ${name}")
  endif()
endfunction()

# The card tables as tvdetect opens them, in family order.
file(STRINGS ${tvdetect_facts_source}/tvdetect/families.h tvdetect_facts_families
     REGEX "^#define FAMILY[0-9]+_TABLE ")
list(LENGTH tvdetect_facts_families tvdetect_facts_count)
if(NOT tvdetect_facts_count EQUAL 3)
  message(FATAL_ERROR "tvdetect/families.h: ${tvdetect_facts_count} card tables")
endif()
set(TVDETECT_TABLES)
foreach(family 0 1 2)
  tvdetect_define(tvdetect_facts_table tvdetect/families.h FAMILY${family}_TABLE)
  list(APPEND TVDETECT_TABLES ${tvdetect_facts_table})
endforeach()
set(TVDETECT_TABLE_NAMES ${TVDETECT_TABLES})
list(TRANSFORM TVDETECT_TABLE_NAMES REPLACE "^.*/" "")
get_filename_component(TVDETECT_TABLE_DIR ${tvdetect_facts_table} DIRECTORY)
tvdetect_define(TVDETECT_START_SCRIPT tvdetect/families.h START_SCRIPT)
tvdetect_define(TVDETECT_START_SCRIPT_DIR tvdetect/families.h START_SCRIPT_DIR)
tvdetect_define(TVDETECT_HWCONF tvdetect/families.h HWCONF_FILE)
get_filename_component(TVDETECT_HWCONF_DIR ${TVDETECT_HWCONF} DIRECTORY)

tvdetect_define(TVCARDS_UPDATE_MARK tvcards/shared/marks.h TVCARDS_UPDATE_MARK)
tvdetect_define(TVCARDS_UPDATE_MARK_AT tvcards/shared/marks.h TVCARDS_UPDATE_MARK_AT)
string(LENGTH "${TVCARDS_UPDATE_MARK}" TVCARDS_UPDATE_MARK_LENGTH)
math(EXPR TVCARDS_UPDATE_MARK_END "${TVCARDS_UPDATE_MARK_AT} + ${TVCARDS_UPDATE_MARK_LENGTH}")
tvdetect_define(tvdetect_facts_lock tvcards/shared/marks.h TVCARDS_UPDATE_LOCK)
set(TVCARDS_UPDATE_LOCK ${TVDETECT_TABLE_DIR}/${tvdetect_facts_lock})
tvdetect_define(TVCARDS_HWCONF_MARK tvcards/shared/marks.h TVCARDS_HWCONF_MARK)
tvdetect_define(TVDETECT_DETECTED tvcards/shared/marks.h TVDETECT_DETECTED)
foreach(status SUCCESS FAILURE USAGE KEPT NOT_KNOWN)
  tvdetect_define(TVCARDS_EXIT_${status} tvcards/shared/exitcodes.h TVCARDS_EXIT_${status})
endforeach()

# The tables as one line of words, for the shell.
string(REPLACE ";" " " TVDETECT_TABLES_WORDS "${TVDETECT_TABLES}")

if(CMAKE_SCRIPT_MODE_FILE AND NOT CMAKE_PARENT_LIST_FILE)
  if(NOT FACTS_SH)
    message(FATAL_ERROR "usage: cmake -DFACTS_SH=FILE -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/facts.sh.in ${FACTS_SH} @ONLY)
endif()
