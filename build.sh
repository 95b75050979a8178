#!/usr/bin/env bash
# Sets up and builds the kit; with "test", builds and runs the test suite as well.
#   ./build.sh        install what is missing, build the three programs; they are in build/bin
#   ./build.sh test   the same, then build and run the whole test suite
# CMAKE_BUILD_PARALLEL_LEVEL=N builds and tests with N jobs; unset, as many as there are cores.
set -euo pipefail
cd "$(dirname "$0")"

case "${1:-}" in
  ""|test) ;;
  *) echo "usage: ./build.sh [test]" >&2; exit 2 ;;
esac
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# A build folder once configured without the tests gets them back for a test run, and a test
# run that finds no test fails rather than passing on nothing.
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ "${1:-}" = test ] && options+=(-DACCTKIT_TESTS=ON)

scripts/setup
cmake -S . -B build "${options[@]}" >/dev/null
if [ "${1:-}" = test ]; then
  cmake --build build -j "$jobs"
else
  cmake --build build -j "$jobs" --target acctedit scriptexec eolstrip
fi
echo "acctedit, scriptexec and eolstrip are in $(pwd)/build/bin"

if [ "${1:-}" = test ]; then
  ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
fi
