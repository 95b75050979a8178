#!/usr/bin/env bash
# Times "acctedit -passwd" of the last user of a 1,000,000-entry password file
# against cp of the same file, side by side in one run, and prints the ratios;
# then the peak memory of a change for two file sizes.
#   bench/acctedit.sh [path/to/acctedit]     (default: build/bin/acctedit)
# Once on a disk-backed directory ($TMPDIR or /tmp), where acctedit's fsync
# of the new file costs real time that plain cp does not pay, and once on
# tmpfs (/dev/shm), where an fsync costs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$root/build/bin/acctedit}")
entries=1000000
rounds=9

[ -x "$prog" ] || { echo "no program at $prog: build first (./build.sh)" >&2; exit 1; }
dirs=()
cleanup() { rm -rf "${dirs[@]}"; }
trap cleanup EXIT

# make_file DIR COUNT: DIR/base holds COUNT entries, the last one "last" with
# password "old"; its hash is made by acctedit itself.
make_file() {
  (cd "$1" && "$prog" -add last old 2>/dev/null && chmod 0600 passwd &&
    awk -v n=$(($2 - 1)) 'BEGIN { for (i = 0; i < n; i++) printf "user%07d:xyuNy8emuSWDc\n", i }' >base &&
    cat passwd >>base && rm -f passwd)
}

now() { date +%s%N; }

# best_of DIR COMMAND...: the shortest wall time in ms of rounds runs of
# COMMAND in DIR, each on a fresh copy of DIR/base as passwd (not timed) and
# with no "copy" file present.
best_of() {
  local dir=$1 best="" start end t
  shift
  for _ in $(seq "$rounds"); do
    (cd "$dir" && rm -f passwd copy && cp base passwd)
    start=$(now)
    (cd "$dir" && "$@")
    end=$(now)
    t=$(((end - start) / 1000))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

compare() {
  local label=$1 dir=$2 edit copy synced
  make_file "$dir" "$entries"
  sync
  edit=$(best_of "$dir" "$prog" -passwd last old old)
  copy=$(best_of "$dir" cp base copy)
  synced=$(best_of "$dir" sh -c 'cp base copy && sync copy')
  echo "$label ($dir), $entries entries, best of $rounds:"
  echo "  acctedit -passwd last user: $(ms "$edit")"
  echo "  cp:                         $(ms "$copy")    ratio acctedit/cp:      $(ratio "$edit" "$copy")"
  echo "  cp, then sync of the copy:  $(ms "$synced")    ratio acctedit/cp+sync: $(ratio "$edit" "$synced")"
}

# peak_kb DIR: the peak resident memory in KB of one change in DIR.
peak_kb() {
  (cd "$1" && rm -f passwd && cp base passwd)
  if [ -x /usr/bin/time ]; then
    (cd "$1" && /usr/bin/time -f %M "$prog" -passwd last old old 2>&1 >/dev/null)
    return
  fi
  # Without time(1): the high-water mark the kernel keeps, read until the run ends.
  (cd "$1" && exec "$prog" -passwd last old old) &
  local pid=$! peak=0 kb
  while kb=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [ -n "$kb" ]; do
    peak=$kb
  done
  wait "$pid"
  echo "$peak"
}

disk=$(mktemp -d "${TMPDIR:-/tmp}/acctedit-bench.XXXXXX")
dirs+=("$disk")
compare "disk" "$disk"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/acctedit-bench.XXXXXX)
  dirs+=("$shm")
  compare "tmpfs" "$shm"
fi

small=$(mktemp -d "${TMPDIR:-/tmp}/acctedit-bench.XXXXXX")
dirs+=("$small")
make_file "$small" $((entries / 10))
echo "peak memory of one change: $((entries / 10)) entries $(peak_kb "$small") KB," \
  "$entries entries $(peak_kb "$disk") KB"
