# For the install checks: runs what installs or packages the build into an
# empty WORK_DIR.

# tavolix_run_fresh(<what> <command>...): empties WORK_DIR, then runs the
# command with no DESTDIR from the environment (it would move every installed
# file). Stops the check with the command's output when it fails; sets `out`
# to that output for later messages.
function(tavolix_run_fresh what)
  file(REMOVE_RECURSE ${WORK_DIR})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  set(out "${output}" PARENT_SCOPE)
endfunction()

# tavolix_cpack(): the build's packages from cpack, written to WORK_DIR.
function(tavolix_cpack)
  tavolix_run_fresh(cpack ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
  set(out "${out}" PARENT_SCOPE)
endfunction()
