#!/usr/bin/env bash
# Installs what the build needs, builds, and runs the tests.
# Usage: scripts/test.sh [default|sanitize|tsan]
#   tsan builds and runs only the tests labelled tsan (the preset's target
#   and filter), under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
