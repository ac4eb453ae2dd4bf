# Builds the Windows zip with cpack and checks that it holds exactly the
# programs, the README, the user guide and the license, under one top-level
# folder.
# The command line from the zip (stripped) still runs.
# Variables: BUILD_DIR, WORK_DIR, CPACK, VERSION, PROGRAMS (file names),
# EMULATOR (runs a Windows program here: wine).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/fresh_run.cmake)

tavolix_cpack()
set(zip ${WORK_DIR}/tavolix-${VERSION}-windows-x86_64.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack did not write ${zip}:\n${out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} RESULT_VARIABLE status
                OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${zip}: ${err}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
set(files)
foreach(entry IN LISTS entries)
  if(entry AND NOT entry MATCHES "/$")
    list(APPEND files ${entry})
  endif()
endforeach()
list(SORT files)

set(expected)
set(guide building-and-testing command-line installing remote-control windows)
list(TRANSFORM guide REPLACE "(.+)" "docs/\\1.md")
foreach(name README.md ${guide} LICENSE.txt ${PROGRAMS})
  list(APPEND expected tavolix-${VERSION}-windows-x86_64/${name})
endforeach()
list(SORT expected)
if(NOT files STREQUAL expected)
  string(REPLACE ";" "\n  " files_text "${files}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  message(FATAL_ERROR "The zip holds:\n  ${files_text}\nexpected:\n  ${expected_text}")
endif()

# The programs are whole PE executables, not placeholders.
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK_DIR}/unpacked
                RESULT_VARIABLE status)
foreach(program IN LISTS PROGRAMS)
  file(READ ${WORK_DIR}/unpacked/tavolix-${VERSION}-windows-x86_64/${program} magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "4d5a")
    message(FATAL_ERROR "${program} in the zip is not a Windows executable")
  endif()
endforeach()

if("tavolixctl.exe" IN_LIST PROGRAMS)
  execute_process(COMMAND ${EMULATOR}
                          ${WORK_DIR}/unpacked/tavolix-${VERSION}-windows-x86_64/tavolixctl.exe --version
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "tavolixctl ${VERSION}")
    message(FATAL_ERROR "tavolixctl.exe from the zip: exit ${status}, said [${out}] [${err}]")
  endif()
endif()
