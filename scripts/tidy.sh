#!/usr/bin/env bash
# Runs clang-tidy with the bug-finding checks of .clang-tidy on the C++ sources
# that changed since BASE, using the compile commands of the default build
# (configured here if it is not). Headers are checked through the sources that
# include them. Exits non-zero on any finding.
# Usage: scripts/tidy.sh [BASE]
#   BASE defaults to the last commit older than a day before HEAD's own date,
#   which covers the commits of one submission.
set -euo pipefail
cd "$(dirname "$0")/.."

base="${1:-}"
if [ -z "$base" ]; then
  since=$(( $(git log -1 --format=%ct HEAD) - 86400 ))
  base=$(git rev-list -1 --before="$since" HEAD || true)
  [ -n "$base" ] || base=$(git rev-list --max-parents=0 HEAD | tail -n 1)
fi

[ -f build/compile_commands.json ] || cmake --preset default >/dev/null
# Sources the Linux build compiles (Windows-only files are not in its commands).
mapfile -t files < <(git diff --name-only --diff-filter=d "$base" HEAD -- '*.cpp' |
                     grep -F -x -f <(sed -n 's|^ *"file": "'"$PWD"'/\(.*\)",\{0,1\}$|\1|p' \
                                       build/compile_commands.json | sort -u) || true)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no changed sources since $(git rev-parse --short "$base")"
  exit 0
fi
echo "tidy: ${#files[@]} changed sources since $(git rev-parse --short "$base")"
printf '%s\n' "${files[@]}" | xargs -P 2 -n 4 clang-tidy -p build --quiet
