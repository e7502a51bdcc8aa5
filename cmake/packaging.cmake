# Debian and RPM packages of the two programs, their man pages and the boot
# integration in dist/; scripts/packages.sh builds them for amd64 and i386.
set(CPACK_PACKAGE_NAME tvdetect)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tvdetect maintainers")
# A placeholder in a reserved domain, until the maintainers give theirs.
set(CPACK_PACKAGE_CONTACT "tvdetect maintainers <tvdetect@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "TV capture card detection at start-up, with a card table tool")
# Lines of at most 80 characters, as Debian asks.
set(CPACK_PACKAGE_DESCRIPTION
    "tvdetect finds the installed TV capture card family at start-up and
writes the start script that loads its driver; the package runs both at
every boot, through systemd units or an init script. tvcards builds, shows,
checks and explains the card tables that tvdetect reads, and writes the
hardware list from the PCI bus.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The programs are built for one of two architectures on the same host.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_RPM_PACKAGE_ARCHITECTURE i686)
endif()

# dpkg-shlibdeps finds the libraries of either architecture through the
# multiarch directories (libpci3 brings pci.ids along).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(tvdetect_dist ${PROJECT_SOURCE_DIR}/dist)
# Every file installed under /etc, for both packages: the .deb's conffiles,
# the .rpm's %config(noreplace); with the default card tables (data/).
set(tvdetect_conffiles /etc/init.d/tvdetect ${tvcards_table_conffiles})
string(REPLACE ";" "\n" tvdetect_conffiles_text "${tvdetect_conffiles}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/dist/conffiles
     CONTENT "${tvdetect_conffiles_text}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/dist/conffiles ${tvdetect_dist}/postinst
    ${tvdetect_dist}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# Only the programs and their pages: no /usr/lib/.build-id links.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
set(CPACK_RPM_PACKAGE_LICENSE "unknown")
set(CPACK_RPM_PACKAGE_GROUP "System Environment/Base")
# Directories of the system, owned by its own packages.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/sbin /usr/lib /usr/share/man /usr/share/man/man1 /usr/share/man/man8
    /usr/share/doc /usr/lib/systemd /usr/lib/systemd/system /etc/init.d)
# Files under /etc are configuration files of the .rpm anyway; these keep
# the administrator's changes, and the directories are only directories.
list(TRANSFORM tvdetect_conffiles PREPEND "%config(noreplace) "
     OUTPUT_VARIABLE CPACK_RPM_USER_FILELIST)
list(APPEND CPACK_RPM_USER_FILELIST "%dir /etc/rc.d/" "%dir /etc/sysconfig/")
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/dist/rpm-changelog)
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${tvdetect_dist}/rpm-post)
set(CPACK_RPM_PRE_UNINSTALL_SCRIPT_FILE ${tvdetect_dist}/rpm-preun)
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${tvdetect_dist}/rpm-postun)

set(CPACK_GENERATOR "DEB;RPM")
include(CPack)
