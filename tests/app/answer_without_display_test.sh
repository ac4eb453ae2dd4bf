#!/usr/bin/env bash
# A dialog program answers --help and --version, and refuses an option it
# does not know, with no display to open: ctest starts this without DISPLAY,
# WAYLAND_DISPLAY and QT_QPA_PLATFORM.
# Usage: answer_without_display_test.sh PROGRAM VERSION
set -u
program=$1 version=$2
name=$(basename "$program")
failed=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# arguments | exit code | stdout (a line it starts with) | stderr (a text it holds; empty: none)
cases=(
  "--help|0|Usage: $name [OPTION]...|"
  "-h|0|Usage: $name [OPTION]...|"
  "--version|0|$name $version|"
  "-platform xcb --version|0|$name $version|"
  "-style=fusion -reverse --help|0|Usage: $name [OPTION]...|"
  "--bogus|2||unknown option \"--bogus\""
  "-platform xcb -nonsense --help|2||unknown option \"-nonsense\""
)
for entry in "${cases[@]}"; do
  IFS='|' read -r args code out err <<<"$entry"
  # shellcheck disable=SC2086  # the arguments are split on purpose
  actual_out=$("$program" $args 2>"$errors")
  actual_code=$?
  actual_err=$(cat "$errors")
  problem=
  [ "$actual_code" = "$code" ] || problem="exit code $actual_code, expected $code"
  if [ -n "$out" ]; then
    case $actual_out in "$out"*) ;; *) problem="$problem; stdout does not start with '$out'" ;; esac
  else
    [ -z "$actual_out" ] || problem="$problem; stdout not empty"
  fi
  if [ -n "$err" ]; then
    case $actual_err in *"$err"*) ;; *) problem="$problem; stderr lacks '$err'" ;; esac
  else
    [ -z "$actual_err" ] || problem="$problem; stderr not empty"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL: $name $args: ${problem#; }"
    echo "  stdout: $actual_out"
    echo "  stderr: $actual_err"
    failed=1
  fi
done
exit $failed
