# SPDX-License-Identifier: GPL-2.0-or-later
# The .rpm of the two programs, their man pages and the boot integration in
# dist/, made by CPack from the tree that the Debian package was built in
# (scripts/packages.sh), so that both packages hold the same files. The .deb
# itself is made by debhelper (debian/).
set(CPACK_PACKAGE_NAME tvdetect)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tvdetect maintainers")
# A placeholder in a reserved domain, until the maintainers give theirs.
set(CPACK_PACKAGE_CONTACT "tvdetect maintainers <tvdetect@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "TV capture card detection at start-up, with a card table tool")
set(CPACK_PACKAGE_DESCRIPTION
    "tvdetect finds the installed TV capture card family at start-up and
writes the start script that loads its driver; the package runs both at
every boot, through systemd units or an init script. tvcards builds, shows,
checks and explains the card tables that tvdetect reads, and writes the
hardware list from the PCI bus.")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_RPM_PACKAGE_ARCHITECTURE i686)
endif()

set(tvdetect_dist ${PROJECT_SOURCE_DIR}/dist)

# The newest changelog entry is of the program's version.
include(${CMAKE_CURRENT_LIST_DIR}/changelog_version.cmake)
set(tvdetect_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${tvdetect_changelog})
tvdetect_check_changelog_version(${tvdetect_changelog} ${PROJECT_VERSION})

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# Only the programs and their pages: no /usr/lib/.build-id links. The same
# bytes from the same sources wherever and whenever it is built: the time
# is the newest changelog entry's (SOURCE_DATE_EPOCH, which
# scripts/packages.sh sets), also for every file's time, and the build host
# is no host. rpmbuild compresses the man pages (brp-compress), run by bash:
# Debian's rpm has the script read with bash's read -d, under a #!/bin/sh
# line that is dash there.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none
%define __brp_compress bash %{_rpmconfigdir}/brp-compress
%define packager ${CPACK_PACKAGE_CONTACT}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _changelog_trimtime 0")
set(CPACK_RPM_PACKAGE_LICENSE "GPL-2.0-or-later")
set(CPACK_RPM_PACKAGE_GROUP "System Environment/Base")
# Directories of the system, owned by its own packages. The kernel hooks'
# directories are the package's too, shared with any other package that
# owns them: rpm creates a missing one and, on the erase, removes it only
# when it is empty and nothing else owns it.
set(etc ${CMAKE_INSTALL_FULL_SYSCONFDIR})
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/sbin /usr/lib /usr/share/man /usr/share/man/man1 /usr/share/man/man8
    /usr/share/doc /usr/lib/systemd /usr/lib/systemd/system
    ${etc}/init.d /lib /lib/systemd /lib/systemd/system)
# The directories are only directories; the init script and the kernel
# hooks are programs that the package replaces on an upgrade, as RPM
# packages keep them. The card tables are no files of the package:
# tvcards update makes them (dist/rpm-tables.in).
set(CPACK_RPM_USER_FILELIST)
list(APPEND CPACK_RPM_USER_FILELIST "%dir ${etc}/rc.d/" "%dir ${etc}/sysconfig/"
     "%dir ${etc}/recovery/" "%attr(0755,root,root) ${etc}/init.d/tvdetect"
     "%attr(0755,root,root) ${etc}/kernel/postinst.d/tvdetect"
     "%attr(0755,root,root) ${etc}/kernel/postrm.d/tvdetect")
# The licence: the GPL's text, which RPM-based systems have no common copy
# of, and the copyright file naming the holder, marked as the licence. CPack
# lays them out for the .rpm alone (CPACK_INSTALL_SCRIPTS); the .deb has
# debhelper's copyright file. In the package's documentation directory, as
# the .deb's, rather than /usr/share/licenses, which the systems that use
# rpm have from a package of their own, and a Debian system has not.
set(CPACK_TVDETECT_LICENSES ${PROJECT_SOURCE_DIR}/COPYING
    ${PROJECT_SOURCE_DIR}/debian/copyright)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/rpm-licenses.cmake)
list(APPEND CPACK_RPM_USER_FILELIST
     "%license /usr/share/doc/tvdetect/COPYING"
     "%license /usr/share/doc/tvdetect/copyright")
# Units given an absolute directory (as Debian's build does) are still the
# package's own files, not configuration.
if(IS_ABSOLUTE "${TVDETECT_SYSTEMD_UNITDIR}")
  list(APPEND CPACK_RPM_USER_FILELIST
       "%attr(0644,root,root) ${TVDETECT_SYSTEMD_UNITDIR}/${TVDETECT_UNIT}"
       "%attr(0644,root,root) ${TVDETECT_SYSTEMD_UNITDIR}/${TVDETECT_HWCONF_UNIT}"
       "%attr(0644,root,root) ${TVDETECT_SYSTEMD_UNITDIR}/${TVDETECT_METRICS_UNIT}"
       "%attr(0644,root,root) ${TVDETECT_SYSTEMD_UNITDIR}/${TVDETECT_METRICS_TIMER}")
endif()
set(CPACK_PACKAGE_RELOCATABLE OFF)
# The .rpm's changelog: the program's releases in debian/changelog, read by
# dpkg's parser where it is there (Debian's build roots are where the .rpm
# is made).
find_program(PERL_EXECUTABLE perl)
if(PERL_EXECUTABLE)
  execute_process(COMMAND ${PERL_EXECUTABLE} -MDpkg::Changelog::Debian -e 1
                  RESULT_VARIABLE tvdetect_no_dpkg OUTPUT_QUIET ERROR_QUIET)
  if(tvdetect_no_dpkg EQUAL 0)
    execute_process(COMMAND ${PERL_EXECUTABLE} ${tvdetect_dist}/rpm-changelog
                            ${tvdetect_changelog}
                    OUTPUT_FILE ${PROJECT_BINARY_DIR}/dist/rpm-changelog
                    RESULT_VARIABLE tvdetect_rpm_changelog_status)
    if(NOT tvdetect_rpm_changelog_status EQUAL 0)
      message(FATAL_ERROR "dist/rpm-changelog failed on ${tvdetect_changelog}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${tvdetect_dist}/rpm-changelog)
    set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/dist/rpm-changelog)
  endif()
endif()
# The post-installation scriptlet, followed by the file triggers, which
# CPack has no setting of its own for: the build file it generates takes
# them as sections of their own after it. RPM-based systems run no
# /etc/kernel hooks; a file trigger on the modules directories follows
# their kernels instead.
file(READ ${PROJECT_BINARY_DIR}/dist/rpm-post tvdetect_rpm_post)
file(READ ${PROJECT_BINARY_DIR}/dist/rpm-tables tvdetect_rpm_tables)
file(WRITE ${PROJECT_BINARY_DIR}/dist/rpm-post-and-triggers
     "${tvdetect_rpm_post}${tvdetect_rpm_tables}
%transfiletriggerin -- /lib/modules /usr/lib/modules /usr/share/misc/pci.ids /usr/share/hwdata/pci.ids
${tvdetect_rpm_tables}
%transfiletriggerpostun -- /lib/modules /usr/lib/modules
${tvdetect_rpm_tables}")
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${PROJECT_BINARY_DIR}/dist/rpm-post-and-triggers)
# At the end of the transaction: what an upgrade from 1.0.0 left of its
# tables, once it is erased, and the tables made.
file(READ ${tvdetect_dist}/rpm-posttrans tvdetect_rpm_posttrans)
file(WRITE ${PROJECT_BINARY_DIR}/dist/rpm-posttrans-and-tables
     "${tvdetect_rpm_posttrans}${tvdetect_rpm_tables}")
set(CPACK_RPM_POST_TRANS_SCRIPT_FILE
    ${PROJECT_BINARY_DIR}/dist/rpm-posttrans-and-tables)
set(CPACK_RPM_PRE_UNINSTALL_SCRIPT_FILE ${PROJECT_BINARY_DIR}/dist/rpm-preun)
set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${PROJECT_BINARY_DIR}/dist/rpm-postun)

set(CPACK_GENERATOR RPM)
include(CPack)
