# Debian and RPM packages of the two programs and their man pages:
#   cpack -G "DEB;RPM" --config CPackConfig.cmake
set(CPACK_PACKAGE_NAME tvdetect)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tvdetect maintainers")
set(CPACK_PACKAGE_CONTACT "tvdetect maintainers <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "TV capture card detection at start-up, with a card table tool")
set(CPACK_PACKAGE_DESCRIPTION
    "tvdetect finds the installed TV capture card family at start-up and \
writes the start script that loads its driver; tvcards builds, shows, checks \
and explains the card tables it reads.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The programs are built for one of two architectures on the same host.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_RPM_PACKAGE_ARCHITECTURE i686)
endif()

# Stated rather than taken from dpkg-shlibdeps, which knows only the host's
# own architecture.
set(tvdetect_depends "libc6, libstdc++6, libgcc-s1")
if(TARGET tvcards_lib)
  get_target_property(tvdetect_with_libpci tvcards_lib TVCARDS_LIBPCI)
  if(tvdetect_with_libpci)
    string(APPEND tvdetect_depends ", libpci3, pci.ids")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${tvdetect_depends}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# Only the programs and their pages: no /usr/lib/.build-id links.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
set(CPACK_RPM_PACKAGE_LICENSE "unknown")
set(CPACK_RPM_PACKAGE_GROUP "System Environment/Base")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/sbin /usr/share/man /usr/share/man/man1 /usr/share/man/man8)

# The default card tables (data/) are configuration files.
string(REPLACE ";" "\n" conffiles_text "${tvdetect_conffiles}")
file(WRITE ${PROJECT_BINARY_DIR}/conffiles "${conffiles_text}\n")
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/conffiles)
foreach(f ${tvdetect_conffiles})
  list(APPEND CPACK_RPM_USER_FILELIST "%config(noreplace) ${f}")
endforeach()
# Files in /etc as well as /usr: the package cannot move.
set(CPACK_PACKAGE_RELOCATABLE OFF)

set(CPACK_GENERATOR "DEB;RPM")
include(CPack)
