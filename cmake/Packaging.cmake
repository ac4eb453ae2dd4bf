# Debian packages of the installed tree under /usr, one per install
# component, each with its copyright, changelog and README in
# share/doc/<package>:
#   tavolixctl  the command line, its man page and bash completion, the udev
#               rule and the opt-in group rule (hidapi and udev only);
#   tavolixd    the SCPI server and its demo, their man pages and the systemd
#               user unit (no Qt);
#   tavolix     the dialog and its demo, their man pages, menu entries, icons
#               and metainfo.
# tavolixd and tavolix need the udev rule, so they depend on the tavolixctl
# of the same version. `cpack` in the build directory writes
# <package>_<version>_<arch>.deb; the library dependencies come from
# dpkg-shlibdeps (package dpkg-dev), per package. The Windows build packs a
# zip instead.
#
# Installing and packaging take what the build made and build nothing
# themselves: run `cmake --build` first. So packaging, and its test, never
# rebuild the whole tree with its tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  # Windows: a zip of the programs with the README and the license, all at
  # its top level (the programs install to "." there), and the user guide the
  # README links to in docs/.
  install(FILES README.md DESTINATION .)
  file(GLOB guide ${PROJECT_SOURCE_DIR}/docs/*.md)
  install(FILES ${guide} DESTINATION docs)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME tavolix)
  set(CPACK_PACKAGE_VENDOR Orvane)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME tavolix-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_STRIP_FILES ON)  # the debug information stays in the build
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tavolixctl tavolixd tavolix)
set(CPACK_PACKAGE_NAME tavolix)
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tavolix)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVOLIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

foreach(package tavolixctl tavolixd tavolix)
  string(TOUPPER ${package} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
endforeach()
set(CPACK_DEBIAN_TAVOLIXCTL_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_TAVOLIXD_PACKAGE_DEPENDS "tavolixctl (= ${PROJECT_VERSION})")
# VXI-11's portmapper for a server run as a user, who cannot bind port 111.
set(CPACK_DEBIAN_TAVOLIXD_PACKAGE_RECOMMENDS rpcbind)
set(CPACK_DEBIAN_TAVOLIX_PACKAGE_DEPENDS "tavolixctl (= ${PROJECT_VERSION})")

# The first line of each is the package's synopsis, so no summary common to
# all of them goes in front. CPack indents the other lines and turns an empty
# line into " ."; they are kept within 80 columns, as Debian asks.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_TAVOLIXCTL_DESCRIPTION
    "command line for the Tavolix USB signal switch
tavolixctl lists the attached Tavolix switches, USB HID devices (vendor
0x10C4, product 0x82CD) that route a signal to J2 or J3, and drives them from
a shell, a script or a test station: stepping pattern, rate, start, stop and
the J2 duty cycle, with JSON output and a watch of plugging and unplugging.

It holds the udev rule that gives the person at the seat access to the
switches, which the other Tavolix packages rely on, and an opt-in rule in
/usr/share/tavolixctl that gives a group access on stations with no seat.")
set(CPACK_DEBIAN_TAVOLIXD_DESCRIPTION
    "SCPI server for the Tavolix USB signal switch
tavolixd serves the attached Tavolix switches as a SCPI instrument on raw TCP
(port 5025, loopback unless told otherwise), for test stations that drive
instruments with PyVISA, LabVIEW or another VISA client. tavolixd-demo is the
same server on two emulated switches, to try it with none attached.

A systemd user unit is included and not enabled.")
set(CPACK_DEBIAN_TAVOLIX_DESCRIPTION
    "dialog for the Tavolix USB signal switch
Switch Control, the Tavolix dialog: pick an attached switch, define a
stepping path of 1 to 8 steps of J2 or J3, set a rate of 1 to 250 Hz, start
or stop switching and read back the J2 duty cycle.

tavolix-demo is the same dialog on two emulated switches, with the switch
emulator window and its own menu entry.")
# Programs go into the packages stripped; nothing ships their debug symbols.
set(CPACK_STRIP_FILES ON)

include(CPack)
