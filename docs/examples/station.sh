#!/bin/sh
# A test station's check of the switches on the bench, with tavolixctl and a
# POSIX shell alone. Each switch gets a three-step pattern at 25 Hz, runs for
# a second, and its J2 duty cycle is read while it switches and once stopped:
# a good switch reports 33 % and 100 %.
#
#   sh station.sh [EXPECTED]
#
# EXPECTED is how many switches the bench holds (default: $STATION_SWITCHES,
# else 1); with fewer attached nothing is sent. Exit 0 when every switch
# passed, 1 when one failed or is missing, 2 for a bad EXPECTED. With
# TAVOLIX_CONNECT=HOST[:PORT] set, the switches are a tavolixd's.
#
# Text is printed with printf, not echo: a path may hold backslashes, which
# some shells' echo takes for escapes.
expected=${1:-${STATION_SWITCHES:-1}}
case $expected in
  '' | *[!0-9]*)
    printf "station: EXPECTED must be a whole number, not '%s'\n" "$expected" >&2
    exit 2
    ;;
esac

# Switches are found by index, as `tavolixctl list` numbers them, so one that
# reports no serial number is found too: past the last one, --index finds no
# switch (exit 3). info also opens each one, so access is checked up front.
attached=0
while :; do
  error=$(tavolixctl --index "$attached" info --values 2>&1 >/dev/null)
  case $? in
    0) attached=$((attached + 1)) ;;
    3) break ;;
    *) printf 'station: FAIL: switch %s cannot be used:\n%s\n' "$attached" "$error" >&2; exit 1 ;;
  esac
done
if [ "$attached" -lt "$expected" ]; then
  printf 'station: FAIL: %s of %s switches attached; check the cables\n' "$attached" "$expected" >&2
  exit 1
fi

status=0
i=0
while [ "$i" -lt "$attached" ]; do
  # info --values: path, serial number, manufacturer, product, one a line.
  # The switch is driven by its path from here on, which stays the same
  # should another switch be plugged or unplugged meanwhile.
  if info=$(tavolixctl --index "$i" info --values); then
    path=$(printf '%s\n' "$info" | sed -n 1p)
    serial=$(printf '%s\n' "$info" | sed -n 2p)
    name="switch $i ($path, serial ${serial:-not reported})"
    if tavolixctl --path="$path" pattern J3,J3,J2 rate 25 start >/dev/null; then
      sleep 1
      if running=$(tavolixctl --path="$path" duty --values); then
        running="$running %"
      else
        running="no answer"
      fi
      if stopped=$(tavolixctl --path="$path" stop duty --values); then
        stopped="$stopped %"
      else
        stopped="no answer"
      fi
      if [ "$running" = "33 %" ] && [ "$stopped" = "100 %" ]; then
        printf '%s: pass\n' "$name"
      else
        printf '%s: FAIL (J2 on: %s switching, %s stopped)\n' "$name" "$running" "$stopped"
        status=1
      fi
    else
      printf '%s: FAIL (it did not take the pattern, the rate or the start)\n' "$name"
      status=1
    fi
  else
    printf 'switch %s: FAIL (its path could not be read)\n' "$i"
    status=1
  fi
  i=$((i + 1))
done
exit $status
