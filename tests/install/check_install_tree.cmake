# Installs the build into a scratch prefix and checks what lands there: the
# exact file list, executable programs, the launcher's program and icon, icon
# images of the size their folder says, the udev rules, the man pages, the
# README, and the metainfo.
# Variables: BUILD_DIR, WORK_DIR, BINDIR, DATADIR, MANDIR, VERSION, VID, PID,
# SOURCE_DIR and APPSTREAMCLI (may be empty).
include(${CMAKE_CURRENT_LIST_DIR}/expected_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_run.cmake)

set(prefix ${WORK_DIR}/usr)
tavolix_run_fresh("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

file(GLOB_RECURSE installed RELATIVE ${prefix} LIST_DIRECTORIES false ${prefix}/*)
list(SORT installed)
tavolix_compare_file_lists("The installed tree" "${installed}")

foreach(program tavolix tavolix-demo tavolixctl tavolixd tavolixd-demo)
  execute_process(COMMAND test -x ${prefix}/${BINDIR}/${program} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${BINDIR}/${program} is not executable")
  endif()
endforeach()

# The launcher starts an installed program and names an installed icon.
file(STRINGS ${prefix}/${DATADIR}/applications/tavolix.desktop exec REGEX "^Exec=")
file(STRINGS ${prefix}/${DATADIR}/applications/tavolix.desktop icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=tavolix" OR NOT EXISTS ${prefix}/${BINDIR}/tavolix)
  message(FATAL_ERROR "The launcher runs '${exec}', not the installed tavolix")
endif()
if(NOT icon STREQUAL "Icon=tavolix")
  message(FATAL_ERROR "The launcher names '${icon}', not the installed icon tavolix")
endif()

# The systemd user unit starts the installed server.
file(STRINGS ${prefix}/lib/systemd/user/tavolixd.service exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=${prefix}/${BINDIR}/tavolixd")
  message(FATAL_ERROR "The user unit runs '${exec}', not the installed tavolixd")
endif()

# A PNG keeps its width and height at bytes 16-23, big-endian.
foreach(size 16 32 48 64 128 256)
  set(png ${prefix}/${DATADIR}/icons/hicolor/${size}x${size}/apps/tavolix.png)
  file(READ ${png} signature LIMIT 8 HEX)
  file(READ ${png} dims OFFSET 16 LIMIT 8 HEX)
  math(EXPR want "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${want}" 2 -1 want)
  string(LENGTH "${want}" len)
  math(EXPR pad "8 - ${len}")
  string(REPEAT "0" ${pad} zeros)
  set(want "${zeros}${want}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dims STREQUAL "${want}${want}")
    message(FATAL_ERROR "${png} is not a ${size}x${size} PNG (header ${signature}, size ${dims})")
  endif()
endforeach()
file(READ ${prefix}/${DATADIR}/icons/hicolor/scalable/apps/tavolix.svg svg LIMIT 512)
if(NOT svg MATCHES "<svg")
  message(FATAL_ERROR "The scalable icon is not an SVG image")
endif()

# The udev rules: this vendor and product only, never a mode that opens the
# node to everyone. The one udev reads gives access to the seat's user; the
# opt-in one, which lies where udev does not look, to a group.
function(check_rule file)
  cmake_parse_arguments(PARSE_ARGV 1 rule "" "" "HAS;LACKS")
  file(STRINGS ${prefix}/${file} rules REGEX "^[^#]")
  list(LENGTH rules count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${file} holds ${count} rules, expected one:\n${rules}")
  endif()
  foreach(part "SUBSYSTEM==\"hidraw\"" "ATTRS{idVendor}==\"${VID}\"" "ATTRS{idProduct}==\"${PID}\""
               ${rule_HAS})
    string(FIND "${rules}" "${part}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${file} lacks ${part}:\n${rules}")
    endif()
  endforeach()
  foreach(part IN LISTS rule_LACKS)
    string(FIND "${rules}" "${part}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} has ${part}:\n${rules}")
    endif()
  endforeach()
endfunction()
check_rule(lib/udev/rules.d/70-tavolix.rules HAS "TAG+=\"uaccess\"" LACKS "MODE" "GROUP")
check_rule(${DATADIR}/tavolixctl/71-tavolix-group.rules
           HAS "GROUP=\"plugdev\"" "MODE=\"0660\"" LACKS "uaccess")
file(GLOB_RECURSE read_by_udev RELATIVE ${prefix} ${prefix}/lib/udev/* ${prefix}/etc/*)
if(NOT read_by_udev STREQUAL "lib/udev/rules.d/70-tavolix.rules")
  message(FATAL_ERROR "Rules where udev reads them: ${read_by_udev}")
endif()

# Man pages: each takes the project's version and names the others under
# SEE ALSO; tavolixd-demo(1) is tavolixd(1), which covers both.
set(pages tavolix tavolix-demo tavolixctl tavolixd)
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -dc ${prefix}/${MANDIR}/man1/${page}.1.gz
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  string(REGEX MATCH "^[^\n]*" title "${text}")
  string(TOUPPER "${page}" upper)
  string(REPLACE "-" "\\\\-" upper "${upper}")
  if(NOT status EQUAL 0 OR NOT title MATCHES "^\\.TH ${upper} 1 \"[^\"]+\" \"Tavolix ${VERSION}\" ")
    message(FATAL_ERROR "${page}.1 opens with '${title}', not its name and version ${VERSION}")
  endif()
  string(REGEX MATCH "\n\\.SH SEE ALSO\n([^.]|\\.BR)*" see_also "${text}")
  set(others tavolix tavolix-demo tavolixctl tavolixd tavolixd-demo)
  list(REMOVE_ITEM others ${page})
  if(page STREQUAL "tavolixd")
    list(REMOVE_ITEM others tavolixd-demo)
  endif()
  foreach(other IN LISTS others)
    string(REPLACE "-" "\\-" other_roff "${other}")
    string(FIND "${see_also}" ".BR ${other_roff} (1)" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${page}.1 does not name ${other}(1) under SEE ALSO:${see_also}")
    endif()
  endforeach()
endforeach()
execute_process(COMMAND gzip -dc ${prefix}/${MANDIR}/man1/tavolixd-demo.1.gz OUTPUT_VARIABLE text)
if(NOT text STREQUAL ".so man1/tavolixd.1\n")
  message(FATAL_ERROR "tavolixd-demo.1 is not tavolixd.1: ${text}")
endif()

# The README and the guide beside it are installed whole, without the
# pictures they cannot ship.
file(GLOB guide RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/*.md)
foreach(page README.md ${guide})
  file(READ ${SOURCE_DIR}/${page} source_text)
  string(REGEX MATCHALL "\n##* [^\n]*" source_headings "${source_text}")
  foreach(package tavolixctl tavolixd tavolix)
    file(READ ${prefix}/${DATADIR}/doc/${package}/${page} text)
    string(REGEX MATCHALL "!\\[[^\n]*\\]\\([^\n]*\\)" pictures "${text}")
    string(REGEX MATCHALL "\n##* [^\n]*" headings "${text}")
    if(pictures OR NOT headings STREQUAL source_headings)
      message(FATAL_ERROR "${package}'s ${page} shows ${pictures}, or lacks a section of the source's")
    endif()
  endforeach()
endforeach()

# The metainfo names this release and the installed launcher.
file(READ ${prefix}/${DATADIR}/metainfo/io.github.orvane.Tavolix.metainfo.xml metainfo)
string(FIND "${metainfo}" "<release version=\"${VERSION}\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "The metainfo has no release entry for version ${VERSION}")
endif()
string(FIND "${metainfo}" "<launchable type=\"desktop-id\">tavolix.desktop</launchable>" at)
if(at EQUAL -1)
  message(FATAL_ERROR "The metainfo does not launch tavolix.desktop")
endif()

# AppStream's own look at the tree: metainfo, launcher and icons together.
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${WORK_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree failed:\n${out}")
  endif()
endif()
message(STATUS "Installed tree is complete: ${prefix}")
