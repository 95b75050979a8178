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

scripts/setup
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
echo "acctedit, scriptexec and eolstrip are in $(pwd)/build/bin"

if [ "${1:-}" = test ]; then
  ctest --test-dir build --output-on-failure -j "$(nproc)"
fi
