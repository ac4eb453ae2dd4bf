# Debian package of the installed tree under /usr: both programs (stripped),
# their manual pages, the two menu entries, icons, metainfo, the udev rule,
# and copyright, changelog and README in share/doc/tavolix. `cpack` in the
# build directory writes tavolix_<version>_<arch>.deb; the dependencies come
# from dpkg-shlibdeps (package dpkg-dev). The Windows build packs a zip
# instead.
#
# Installing and packaging take what the build made and build nothing
# themselves: run `cmake --build` first. So packaging, and its test, never
# rebuild the whole tree with its tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  # Windows: a zip of the programs with the README and the license, all at
  # its top level (the programs install to "." there).
  install(FILES README.md DESTINATION .)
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
set(CPACK_PACKAGE_NAME tavolix)
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVOLIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis is the summary above. CPack indents each line of this text
# and turns an empty line into " ."; the lines are kept within 80 columns,
# as Debian asks.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tavolix operates a USB HID switch (vendor 0x10C4, product 0x82CD) that
routes a signal to J2 or J3: pick an attached switch, define a stepping path
of 1 to 8 steps, set a rate of 1 to 250 Hz, start or stop switching and read
back the J2 duty cycle.

A udev rule gives the person at the seat access to the switch. The package
also holds tavolix-demo, the same program on two emulated switches, with its
own menu entry, and tavolixd, which serves the switches as a SCPI instrument
on TCP for test stations (PyVISA and other VISA clients), with a systemd user
unit that is not enabled.")
# Programs go into the package stripped; nothing ships their debug symbols.
set(CPACK_STRIP_FILES ON)

include(CPack)
