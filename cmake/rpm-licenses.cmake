# SPDX-License-Identifier: GPL-2.0-or-later
# Run by CPack while it lays out the .rpm's files (cmake/packaging.cmake):
# the licence files, which the .rpm marks as such.
file(INSTALL ${CPACK_TVDETECT_LICENSES}
     DESTINATION ${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/tvdetect)
