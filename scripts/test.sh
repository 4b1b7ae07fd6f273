#!/usr/bin/env bash
# Builds everything and runs every test: the normal build and clang-tidy over its
# sources, then the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz target for a bounded time.
# The configurations are CMakePresets.json's dev, asan and fuzz, with warnings as errors.
# Installs what is missing first (Debian packages only).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=${JOBS:-$(nproc)} # JOBS=8 on a shared machine

echo "== layout of the sources"
bash scripts/format.sh --check

echo "== normal build"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

echo "== static checks (clang-tidy)"
JOBS=$jobs bash scripts/tidy.sh build

bash scripts/memcheck.sh build

echo "== sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# The test preset stops a test at its first report, with the stack that led there.
ctest --preset asan -j "$jobs"

bash scripts/fuzz.sh
