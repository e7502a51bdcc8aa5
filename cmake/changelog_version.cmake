# SPDX-License-Identifier: GPL-2.0-or-later
# The project's version is set once, by project() in CMakeLists.txt; the
# newest entry of the Debian changelog must be of it. Its version may carry
# what Debian puts after a program's version for its own builds, a Debian
# revision (-1), a binNMU's +b1, a backport's ~bpo12+1, a snapshot's +git...
# or ~..., but the program's version is the part before all of these.
#
# As a script, for the tests: cmake -DCHANGELOG=FILE -DVERSION=V -P this
# file fails unless FILE's newest entry is of version V.

# tvdetect_upstream_version(CHANGELOG OUT): sets OUT to the program's part
# of the version of CHANGELOG's newest entry.
function(tvdetect_upstream_version changelog out)
  file(STRINGS ${changelog} top LIMIT_COUNT 1)
  if(NOT top MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^ ()]+)\\) ")
    message(FATAL_ERROR "${changelog}: no version in the first line: ${top}")
  endif()
  set(v ${CMAKE_MATCH_1})
  # The epoch, the Debian revision after the last hyphen, then Debian's
  # own suffixes.
  string(REGEX REPLACE "^[0-9]+:" "" v "${v}")
  string(REGEX REPLACE "-[^-]*$" "" v "${v}")
  string(REGEX REPLACE "[~+].*$" "" v "${v}")
  set(${out} ${v} PARENT_SCOPE)
endfunction()

# tvdetect_check_changelog_version(CHANGELOG VERSION)
function(tvdetect_check_changelog_version changelog version)
  tvdetect_upstream_version(${changelog} upstream)
  if(NOT upstream STREQUAL version)
    message(FATAL_ERROR "${changelog}: the newest entry is of version "
                        "${upstream}, not ${version}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tvdetect_check_changelog_version(${CHANGELOG} ${VERSION})
endif()
