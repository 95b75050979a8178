#!/usr/bin/env bash
# Sets up, builds and (with "test") tests the kit.
#   ./build.sh        install what is missing, build; the programs are in build/bin
#   ./build.sh test   the same, then run the whole test suite
set -euo pipefail
cd "$(dirname "$0")"

case "${1:-}" in
  ""|test) ;;
  *) echo "usage: ./build.sh [test]" >&2; exit 2 ;;
esac

# A build folder once configured without the tests gets them back for a test run, and a test
# run that finds no test fails rather than passing on nothing.
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ "${1:-}" = test ] && options+=(-DACCTKIT_TESTS=ON)

scripts/setup
cmake -S . -B build "${options[@]}" >/dev/null
cmake --build build -j "$(nproc)"
echo "acctedit, scriptexec and eolstrip are in $(pwd)/build/bin"

if [ "${1:-}" = test ]; then
  ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)"
fi
