#!/usr/bin/env bash
# The bash completion of tavolixctl, case by case: the words typed before,
# the word being completed, and what must be offered (in any order).
# `tavolixctl list` is answered by a stand-in on PATH with two switches, one
# without a serial number; with --connect, by two others.
# Usage: completion_test.sh COMPLETION_FILE
set -u
completion=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
cat >"$bin/tavolixctl" <<'STAND_IN'
#!/bin/sh
if [ "$1" = --connect ]; then
  [ "$2 $3" = "lab:5025 list" ] || exit 2
  printf '%s\n' 'INDEX  PATH          SERIAL   MANUFACTURER  PRODUCT' \
    '0      /dev/hidraw1  REMOTE1  Orvane        USB Signal Switch'
  exit 0
fi
[ "$*" = list ] || exit 2
printf '%s\n' 'INDEX  PATH          SERIAL   MANUFACTURER  PRODUCT' \
  '0      /dev/hidraw3  TVX0001  Orvane        USB Signal Switch' \
  '1      /dev/hidraw5  -        Orvane        USB Signal Switch'
STAND_IN
chmod +x "$bin/tavolixctl"
PATH="$bin:$PATH"
# shellcheck source=/dev/null
source "$completion"

actions="pattern rate start stop duty info"
# words before | word being completed | offered
cases=(
  "||list watch help $actions --path --serial --index --json --values --connect --version --help"
  "|ra|rate"
  "--serial X|st|start stop"
  "list||--json"
  "list --json||"
  "--json list||"
  "watch|--|--json"
  "pattern||J2 J3"
  "pattern|J3|J3 J3,J2 J3,J3"
  "pattern|J3,|J3,J2 J3,J3"
  "pattern|j3,j|j3,J2 j3,J3"
  "pattern|J2,J2,J2,J2,J2,J2,J3|J2,J2,J2,J2,J2,J2,J3 J2,J2,J2,J2,J2,J2,J3,J2 J2,J2,J2,J2,J2,J2,J3,J3"
  "pattern|J2,J2,J2,J2,J2,J2,J2,J3|J2,J2,J2,J2,J2,J2,J2,J3"
  "pattern|J2,J2,J2,J2,J2,J2,J2,J3,|"
  "pattern|J4|"
  "pattern|J1,J|"
  "rate|2|25 250"
  "--path||/dev/hidraw3 /dev/hidraw5"
  "--serial||TVX0001"
  "--index||0 1"
  "--serial =|T|TVX0001"
  "--serial = TVX0001||$actions --json --values --connect"
  "--serial TVX0001||$actions --json --values --connect"
  "pattern J3 start||$actions --path --serial --index --json --values --connect"
  "--index 0 --json|--|--connect"
  "start --values||$actions --path --serial --index --connect"
  "--connect||"
  "--connect lab:5025||list watch help $actions --path --serial --index --json --values"
  "--connect lab:5025 --serial||REMOTE1"
  "help||$actions list watch"
  "help rate||"
  "--||list watch help $actions"
  "-- start||$actions"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r before cur expected <<<"$entry"
  # shellcheck disable=SC2206  # the words typed before are split on purpose
  COMP_WORDS=(tavolixctl $before "$cur")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tavolixctl 2>/dev/null
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
  # shellcheck disable=SC2086  # split on purpose
  wanted=$(printf '%s\n' $expected | sed '/^$/d' | sort | tr '\n' ' ')
  if [ "$offered" != "$wanted" ]; then
    echo "FAIL: tavolixctl $before [$cur]"
    echo "  offered: $offered"
    echo "  wanted:  $wanted"
    failed=1
  fi
done
exit $failed
