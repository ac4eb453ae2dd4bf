# Builds the Debian package with cpack and checks it: the exact file list
# under /usr, program modes, the control fields (name, version, the
# configured maintainer, summary, and the shared-library dependencies
# dpkg-shlibdeps found), the changelog, and lintian's verdict: no error, no
# warning, and no hardening flag missing from a program. Prints "SKIPPED:"
# when dpkg-dev is missing; lintian missing is a failure.
# Variables: BUILD_DIR, WORK_DIR, BINDIR, DATADIR, MANDIR, VERSION, CPACK,
# MAINTAINER.
include(${CMAKE_CURRENT_LIST_DIR}/expected_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_run.cmake)

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message("SKIPPED: dpkg-deb or dpkg-shlibdeps not found (Debian package dpkg-dev)")
  return()
endif()

tavolix_cpack()
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} .deb files, expected one:\n${out}")
endif()

# `dpkg-deb -c` lists like tar: mode, owner, size, date, time, ./path.
execute_process(COMMAND ${DPKG_DEB} -c ${debs} RESULT_VARIABLE status
                OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed: ${err}")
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
tavolix_compare_file_lists("The package" "${files}")
foreach(program tavolix tavolix-demo tavolixctl tavolixd tavolixd-demo)
  if(NOT mode_${BINDIR}/${program} STREQUAL "-rwxr-xr-x")
    message(FATAL_ERROR "/usr/${BINDIR}/${program} has mode ${mode_${BINDIR}/${program}}")
  endif()
endforeach()
if(NOT mode_lib/udev/rules.d/70-tavolix.rules STREQUAL "-rw-r--r--")
  message(FATAL_ERROR "The udev rule has mode ${mode_lib/udev/rules.d/70-tavolix.rules}")
endif()

function(control_field field out)
  execute_process(COMMAND ${DPKG_DEB} -f ${debs} ${field} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
control_field(Package package)
control_field(Version version)
control_field(Maintainer maintainer)
control_field(Description description)
control_field(Depends depends)
if(NOT package STREQUAL "tavolix" OR NOT version STREQUAL "${VERSION}")
  message(FATAL_ERROR "Package '${package}' version '${version}', expected tavolix ${VERSION}")
endif()
if(NOT maintainer STREQUAL "${MAINTAINER}")
  message(FATAL_ERROR "The package's maintainer is '${maintainer}', configured '${MAINTAINER}'")
endif()
string(REGEX MATCH "^[^\n]*" summary "${description}")
if(NOT summary STREQUAL "Switch Control")
  message(FATAL_ERROR "The package summary is '${summary}'")
endif()
# The libraries the programs load must be dependencies of the package.
foreach(lib libqt6widgets6 libhidapi-hidraw0 libudev1 libc6)
  if(NOT depends MATCHES "(^|, )${lib}( |,|$)")
    message(FATAL_ERROR "Depends lacks ${lib}: ${depends}")
  endif()
endforeach()

# The changelog of a native package: this version first, signed by the maintainer.
file(REMOVE_RECURSE ${WORK_DIR}/root)
execute_process(COMMAND ${DPKG_DEB} -x ${debs} ${WORK_DIR}/root RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed")
endif()
execute_process(COMMAND gzip -dc ${WORK_DIR}/root/usr/${DATADIR}/doc/tavolix/changelog.gz
                OUTPUT_VARIABLE changelog RESULT_VARIABLE status)
string(FIND "${changelog}" "tavolix (${VERSION}) " head)
string(FIND "${changelog}" "\n -- ${MAINTAINER}  " trailer)
if(NOT status EQUAL 0 OR NOT head EQUAL 0 OR trailer EQUAL -1)
  message(FATAL_ERROR "The changelog does not open with ${VERSION} by ${MAINTAINER}:\n${changelog}")
endif()

file(STRINGS ${WORK_DIR}/root/usr/lib/systemd/user/tavolixd.service exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=/usr/${BINDIR}/tavolixd")
  message(FATAL_ERROR "The package's user unit runs '${exec}', not /usr/${BINDIR}/tavolixd")
endif()

# lintian: any error or warning fails, and so does a program built without
# one of the hardening flags (those are only informational tags). A build
# without optimisation or under the sanitizers has no fortified functions by
# design, so only that one tag is let through there.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian not found: scripts/install-deps.sh installs it")
endif()
execute_process(COMMAND ${LINTIAN} --display-info ${debs}
                RESULT_VARIABLE status OUTPUT_VARIABLE verdict ERROR_VARIABLE lintian_err)
string(REGEX MATCHALL "(^|\n)(E|W): [^\n]*" faults "${verdict}")
string(REGEX MATCHALL "(^|\n)I: [^\n]*hardening-[^\n]*" unhardened "${verdict}")
if(NOT FORTIFIED)
  list(FILTER unhardened EXCLUDE REGEX "hardening-no-fortify-functions")
endif()
if(faults OR unhardened OR NOT status EQUAL 0)
  message(FATAL_ERROR "lintian (status ${status}) finds fault with the package:\n"
                      "${verdict}${lintian_err}")
endif()
message(STATUS "Package ${debs} holds the expected files and passes lintian; Depends: ${depends}")
