#!/usr/bin/env bash
# Times eolstrip against cat and dd, and where installed dos2unix and tr -d '\r',
# on the same 1 GiB CR LF text file, each writing a new file in one directory.
#   bench/eolstrip.sh [PROGRAM] [REPETITIONS]
# PROGRAM defaults to build/bin/eolstrip, REPETITIONS to 7 (the best run counts).
# The input is made once and kept as build/bench-eolstrip/crlf-1g.txt; set
# EOLSTRIP_BENCH_DIR for another folder. Peak memory needs GNU time
# (scripts/setup --bench installs it and dos2unix).
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build/bin/eolstrip}")
reps=${2:-7}
dir=${EOLSTRIP_BENCH_DIR:-build/bench-eolstrip}
input=$dir/crlf-1g.txt
output=$dir/out.txt
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is missing: run scripts/setup --bench" >&2; exit 1; }
mkdir -p "$dir"

# Lines of 0 to 120 characters of word-like text with CR LF ends, made from a
# fixed seed into a block of exactly 1 MiB that is repeated 1024 times.
if [ ! -f "$input" ] || [ "$(stat -c %s "$input")" -ne 1073741824 ]; then
  echo "making $input"
  awk 'BEGIN {
    srand(1); size = 1048576; total = 0
    while (1) {
      n = int(rand() * 121); line = ""
      while (length(line) < n)
        line = line sprintf("%c", rand() < 0.15 ? 32 : 97 + int(rand() * 26))
      if (total + n + 2 > size - 130) break
      printf "%s\r\n", line; total += n + 2
    }
    line = ""; while (length(line) < size - total - 2) line = line "x"
    printf "%s\r\n", line
  }' > "$dir/block.txt"
  for _ in $(seq 1024); do cat "$dir/block.txt"; done > "$input.part"
  mv "$input.part" "$input"
  rm -f "$dir/block.txt"
fi
cat "$input" > /dev/null  # into the page cache, so that every tool reads from memory

# Runs one command with the input on standard input; sets seconds and peak_kb.
measure() {
  rm -f "$output"
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$dir/time.txt" "$@" < "$input"
  end=$(date +%s%N)
  seconds=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
  peak_kb=$(tail -n 1 "$dir/time.txt")
}

declare -A best peak
# Takes the best time and the highest peak of the repetitions of one tool.
bench() {
  local name=$1; shift
  for _ in $(seq "$reps"); do
    measure "$@"
    if [ -z "${best[$name]:-}" ] || awk -v a="$seconds" -v b="${best[$name]}" 'BEGIN { exit !(a < b) }'; then
      best[$name]=$seconds
    fi
    if [ "$peak_kb" -gt "${peak[$name]:-0}" ]; then
      peak[$name]=$peak_kb
    fi
  done
  printf '%-10s best %7.3f s  peak %6d KB\n' "$name" "${best[$name]}" "${peak[$name]}"
}

# cat copies file to file inside the kernel where it can (copy_file_range), so
# dd with eolstrip's block size stands beside it as the plain read and write
# copy through user space that eolstrip's own loop is.
bench cat sh -c 'exec cat > "$1"' sh "$output"
bench dd dd bs=256K status=none of="$output"
bench eolstrip "$program" "$output"
output_size=$(stat -c %s "$output")
if command -v tr > /dev/null; then
  bench tr sh -c 'exec tr -d "\r" > "$1"' sh "$output"
  cmp -s "$output" <("$program" /dev/stdout < "$input") && same=yes || same=NO
  echo "eolstrip output identical to tr -d '\\r': $same"
fi
if command -v dos2unix > /dev/null; then
  bench dos2unix sh -c 'exec dos2unix -q -n /dev/stdin "$1"' sh "$output"
fi
rm -f "$output" "$dir/time.txt"

echo "input: $input ($(stat -c %s "$input") bytes; output $output_size bytes)"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "eolstrip / cat time:       $(ratio "${best[eolstrip]}" "${best[cat]}")  (bar: at most 1.25)"
echo "eolstrip / dd time:        $(ratio "${best[eolstrip]}" "${best[dd]}")"
[ -n "${best[tr]:-}" ] && echo "tr / eolstrip time:        $(ratio "${best[tr]}" "${best[eolstrip]}")"
[ -n "${best[dos2unix]:-}" ] && echo "dos2unix / eolstrip time:  $(ratio "${best[dos2unix]}" "${best[eolstrip]}")  (bar: at least 5)"
echo "eolstrip peak memory:      ${peak[eolstrip]} KB  (bar: under 8192 KB)"
