# SPDX-License-Identifier: GPL-2.0-or-later
# The man pages' header (.TH) names the program's version and the month of
# its release: the one version of project(), and the month of the newest
# entry of the Debian changelog (the release's date). The pages in man/
# hold the placeholders @PROJECT_VERSION@ and @TVDETECT_MAN_DATE@ there;
# only these two are filled in (a page's text may hold other @words@).

# tvdetect_release_month(CHANGELOG OUT): sets OUT to "Month YYYY" of the
# newest entry of CHANGELOG.
function(tvdetect_release_month changelog out)
  file(STRINGS ${changelog} trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  if(NOT trailer MATCHES "  [A-Z][a-z][a-z], [0-9]+ ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${changelog}: no date in the newest entry's last line: ${trailer}")
  endif()
  set(year ${CMAKE_MATCH_2})
  set(names January February March April May June July August September
            October November December)
  foreach(name IN LISTS names)
    string(SUBSTRING ${name} 0 3 abbreviation)
    if(abbreviation STREQUAL CMAKE_MATCH_1)
      set(${out} "${name} ${year}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${changelog}: no month ${CMAKE_MATCH_1} in the newest entry's last line")
endfunction()

tvdetect_release_month(${PROJECT_SOURCE_DIR}/debian/changelog TVDETECT_MAN_DATE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/debian/changelog)

# tvdetect_man_page(PAGE): man/PAGE with its header filled in, as
# ${TVDETECT_MAN_DIR}/PAGE.
set(TVDETECT_MAN_DIR ${PROJECT_BINARY_DIR}/man)
function(tvdetect_man_page page)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  file(READ ${source} text)
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" text "${text}")
  string(REPLACE "@TVDETECT_MAN_DATE@" "${TVDETECT_MAN_DATE}" text "${text}")
  file(WRITE ${TVDETECT_MAN_DIR}/${page}.new "${text}")
  configure_file(${TVDETECT_MAN_DIR}/${page}.new ${TVDETECT_MAN_DIR}/${page} COPYONLY)
  file(REMOVE ${TVDETECT_MAN_DIR}/${page}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
