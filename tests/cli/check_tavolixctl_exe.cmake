# The built tavolixctl program run as a person or a script runs it, through
# the emulator of a cross build (wine): exit codes, stdout and stderr.
# Variables: EMULATOR (may be empty), PROGRAM, VERSION.
function(run_program out err code)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  string(REPLACE "\r\n" "\n" stdout "${stdout}")
  string(REPLACE "\r\n" "\n" stderr "${stderr}")
  set(${out} "${stdout}" PARENT_SCOPE)
  set(${err} "${stderr}" PARENT_SCOPE)
  set(${code} "${status}" PARENT_SCOPE)
endfunction()

function(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}:\n  got      [${actual}]\n  expected [${expected}]")
  endif()
endfunction()

# No switch attached: an empty list, as JSON and as text.
run_program(out err code list --json)
expect("list --json exit code" "${code}" 0)
string(JSON switches ERROR_VARIABLE json_error GET "${out}" switches)
if(json_error)
  message(SEND_ERROR "list --json is no JSON document with \"switches\": ${json_error}\n${out}")
else()
  string(JSON type TYPE "${out}" switches)
  string(JSON length LENGTH "${out}" switches)
  expect("list --json switches" "${type} ${length}" "ARRAY 0")
endif()
expect("list --json stderr" "${err}" "")

run_program(out err code --version)
expect("--version exit code" "${code}" 0)
expect("--version" "${out}" "tavolixctl ${VERSION}\n")

run_program(out err code --version --json)
expect("--version --json exit code" "${code}" 0)
string(JSON version ERROR_VARIABLE json_error GET "${out}" version)
expect("--version --json" "${version}" "${VERSION}")

# Bad input: exit 2, the reason on stderr, nothing on stdout.
run_program(out err code rate 12abc)
expect("bad rate exit code" "${code}" 2)
expect("bad rate stdout" "${out}" "")
if(NOT err MATCHES "rate '12abc'")
  message(SEND_ERROR "bad rate: stderr does not name the argument:\n${err}")
endif()

# The PATH commands take one folder; without it nothing is changed: exit 2.
foreach(command --add-to-path --remove-from-path)
  run_program(out err code ${command})
  expect("${command} without a folder exit code" "${code}" 2)
  expect("${command} without a folder stderr" "${err}" "tavolixctl: ${command} takes one folder\n")
endforeach()

# An action with no switch attached: exit 3, said on stderr.
run_program(out err code start)
expect("start without a switch exit code" "${code}" 3)
if(NOT err MATCHES "no switch")
  message(SEND_ERROR "start without a switch: stderr says:\n${err}")
endif()

# The help of one action, and a value after "=".
run_program(out err code help rate)
expect("help rate exit code" "${code}" 0)
if(NOT out MATCHES "^Usage: tavolixctl .* rate HZ")
  message(SEND_ERROR "help rate:\n${out}")
endif()
run_program(out err code --index=x start)
expect("--index=x exit code" "${code}" 2)
if(NOT err MATCHES "--index 'x'")
  message(SEND_ERROR "--index=x: stderr does not name the value:\n${err}")
endif()

# Output that cannot be written (a full disk) is exit 7, with the reason on stderr.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --version
                RESULT_VARIABLE code OUTPUT_FILE /dev/full ERROR_VARIABLE err)
expect("--version to a full disk exit code" "${code}" 7)
if(NOT err MATCHES "cannot write to standard output")
  message(SEND_ERROR "--version to a full disk: stderr says:\n${err}")
endif()
