# Builds the Debian packages with cpack and checks each: the exact file list
# under /usr, program modes, the control fields (name, version, the
# configured maintainer, synopsis, the shared-library dependencies
# dpkg-shlibdeps found and the ones between the packages), the changelog,
# and lintian's verdict: no error, no warning, and no hardening flag missing
# from a program. Prints "SKIPPED:" when dpkg-dev is missing; lintian missing
# is a failure. The packages stay in WORK_DIR for install_deb_apt.
# Variables: BUILD_DIR, WORK_DIR, BINDIR, DATADIR, MANDIR, VERSION, CPACK,
# MAINTAINER, FORTIFIED.
include(${CMAKE_CURRENT_LIST_DIR}/expected_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_run.cmake)

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message("SKIPPED: dpkg-deb or dpkg-shlibdeps not found (Debian package dpkg-dev)")
  return()
endif()
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian not found: scripts/install-deps.sh installs it")
endif()

tavolix_cpack()
file(GLOB debs RELATIVE ${WORK_DIR} ${WORK_DIR}/*.deb)
list(SORT debs)
list(LENGTH debs count)
list(LENGTH TAVOLIX_PACKAGES want)
if(NOT count EQUAL want)
  message(FATAL_ERROR "cpack made ${debs}, expected one .deb each of ${TAVOLIX_PACKAGES}:\n${out}")
endif()

# What each package must say of itself and what it must depend on: the
# synopsis, libraries its programs load, and the tavolixctl holding the udev
# rule. tavolixctl and tavolixd must not pull in Qt.
set(synopsis_tavolixctl "command line for the Tavolix USB signal switch")
set(synopsis_tavolixd "SCPI server for the Tavolix USB signal switch")
set(synopsis_tavolix "dialog for the Tavolix USB signal switch")
set(needs_tavolixctl libhidapi-hidraw0 libudev1 libc6)
set(needs_tavolixd libhidapi-hidraw0 libudev1 libc6 "tavolixctl \\(= ${VERSION}\\)")
set(needs_tavolix libqt6widgets6 libhidapi-hidraw0 libudev1 libc6 "tavolixctl \\(= ${VERSION}\\)")
set(programs_tavolixctl tavolixctl)
set(programs_tavolixd tavolixd tavolixd-demo)
set(programs_tavolix tavolix tavolix-demo)

function(control_field deb field out)
  execute_process(COMMAND ${DPKG_DEB} -f ${deb} ${field} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(sizes)
foreach(package IN LISTS TAVOLIX_PACKAGES)
  file(GLOB deb ${WORK_DIR}/${package}_${VERSION}_*.deb)
  if(NOT deb)
    message(FATAL_ERROR "cpack made no ${package}_${VERSION}_*.deb: ${debs}")
  endif()

  # `dpkg-deb -c` lists like tar: mode, owner, size, date, time, ./path.
  execute_process(COMMAND ${DPKG_DEB} -c ${deb} RESULT_VARIABLE status
                  OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c ${deb} failed: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(files)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([-l][^ ]*) .* \\./usr/(.*)$")
      list(APPEND files ${CMAKE_MATCH_2})
      set(mode_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
    elseif(line MATCHES "^-.* \\./(.*)$")
      list(APPEND files "/${CMAKE_MATCH_1}")   # a file outside /usr: always unexpected
    endif()
  endforeach()
  list(SORT files)
  tavolix_compare_file_lists("The package ${package}" "${files}" "${TAVOLIX_FILES_${package}}")
  foreach(program IN LISTS programs_${package})
    if(NOT mode_${BINDIR}/${program} STREQUAL "-rwxr-xr-x")
      message(FATAL_ERROR "/usr/${BINDIR}/${program} has mode ${mode_${BINDIR}/${program}}")
    endif()
  endforeach()

  control_field(${deb} Package name)
  control_field(${deb} Version version)
  control_field(${deb} Maintainer maintainer)
  control_field(${deb} Description description)
  control_field(${deb} Depends depends)
  control_field(${deb} Installed-Size size)
  if(NOT name STREQUAL package OR NOT version STREQUAL "${VERSION}")
    message(FATAL_ERROR "${deb} is package '${name}' version '${version}'")
  endif()
  if(NOT maintainer STREQUAL "${MAINTAINER}")
    message(FATAL_ERROR "${package}'s maintainer is '${maintainer}', configured '${MAINTAINER}'")
  endif()
  string(REGEX MATCH "^[^\n]*" synopsis "${description}")
  if(NOT synopsis STREQUAL synopsis_${package})
    message(FATAL_ERROR "${package}'s synopsis is '${synopsis}'")
  endif()
  foreach(need IN LISTS needs_${package})
    if(NOT depends MATCHES "(^|, )${need}( |,|$)")
      message(FATAL_ERROR "${package}'s Depends lacks ${need}: ${depends}")
    endif()
  endforeach()
  if(NOT package STREQUAL "tavolix" AND depends MATCHES "qt")
    message(FATAL_ERROR "${package} depends on Qt: ${depends}")
  endif()

  # The changelog of a native package: this version first, signed by the maintainer.
  set(root ${WORK_DIR}/root/${package})
  file(MAKE_DIRECTORY ${root})
  execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${root} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x ${deb} failed")
  endif()
  execute_process(COMMAND gzip -dc ${root}/usr/${DATADIR}/doc/${package}/changelog.gz
                  OUTPUT_VARIABLE changelog RESULT_VARIABLE status)
  string(FIND "${changelog}" "tavolix (${VERSION}) " head)
  string(FIND "${changelog}" "\n -- ${MAINTAINER}  " trailer)
  if(NOT status EQUAL 0 OR NOT head EQUAL 0 OR trailer EQUAL -1)
    message(FATAL_ERROR "${package}'s changelog does not open with ${VERSION} by ${MAINTAINER}:\n"
                        "${changelog}")
  endif()
  list(APPEND sizes "${package} ${size} KiB")
endforeach()

file(GLOB deb ${WORK_DIR}/tavolixctl_${VERSION}_*.deb)
control_field(${deb} Recommends recommends)
if(NOT recommends STREQUAL "bash-completion")
  message(FATAL_ERROR "tavolixctl recommends '${recommends}', not bash-completion")
endif()
if(NOT mode_lib/udev/rules.d/70-tavolix.rules STREQUAL "-rw-r--r--")
  message(FATAL_ERROR "The udev rule has mode ${mode_lib/udev/rules.d/70-tavolix.rules}")
endif()
file(STRINGS ${WORK_DIR}/root/tavolixd/usr/lib/systemd/user/tavolixd.service exec
     REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=/usr/${BINDIR}/tavolixd")
  message(FATAL_ERROR "The package's user unit runs '${exec}', not /usr/${BINDIR}/tavolixd")
endif()

# lintian: any error or warning fails, and so does a program built without
# one of the hardening flags (those are only informational tags). A build
# without optimisation or under the sanitizers has no fortified functions by
# design, so only that one tag is let through there.
file(GLOB deb_paths ${WORK_DIR}/*.deb)
execute_process(COMMAND ${LINTIAN} --display-info ${deb_paths}
                RESULT_VARIABLE status OUTPUT_VARIABLE verdict ERROR_VARIABLE lintian_err)
string(REGEX MATCHALL "(^|\n)(E|W): [^\n]*" faults "${verdict}")
string(REGEX MATCHALL "(^|\n)I: [^\n]*hardening-[^\n]*" unhardened "${verdict}")
if(NOT FORTIFIED)
  list(FILTER unhardened EXCLUDE REGEX "hardening-no-fortify-functions")
endif()
if(faults OR unhardened OR NOT status EQUAL 0)
  message(FATAL_ERROR "lintian (status ${status}) finds fault with the packages:\n"
                      "${verdict}${lintian_err}")
endif()
message(STATUS "Packages ${debs} hold the expected files and pass lintian; Installed-Size: ${sizes}")
