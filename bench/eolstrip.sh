#!/usr/bin/env bash
# Times eolstrip against the floor of a copy that changes bytes: a plain read(2)/write(2) loop
# with eolstrip's 256 KiB blocks (built here from a few lines of C) and dd bs=256K. (cat is no
# floor: it copies inside the kernel where it can and changes nothing.)
#   bench/eolstrip.sh [PROGRAM] [RUNS] [OTHER]
# PROGRAM defaults to build/bin/eolstrip, RUNS to 15. Besides the program, which converts with
# the fastest kernel this CPU runs, the same copy runs through each kernel the CPU runs
# (eolstrip_kernel beside PROGRAM, built with it). OTHER, the eolstrip of another build (with its
# eolstrip_kernel beside it), is timed in the same runs, its program and each kernel that both
# builds have, and each of PROGRAM's is also given as a ratio to OTHER's.
# Each of three 1 GiB inputs (short CR LF lines, long CR LF lines, LF lines without CR) is copied
# with the output on tmpfs and on disk; the tools take turns within each run. A ratio is the median over the runs of the two tools'
# times in the same run, so that the machine's drift from run to run cancels; the times shown are
# medians. dos2unix (scripts/setup --bench
# installs it and GNU time) is timed on the short lines. The inputs are made once and kept in
# build/bench-eolstrip (EOLSTRIP_BENCH_DIR), which is also the disk folder; EOLSTRIP_BENCH_TMPFS
# (default /dev/shm) is the tmpfs one.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build/bin/eolstrip}")
runs=${2:-15}
dir=$(realpath -m "${EOLSTRIP_BENCH_DIR:-build/bench-eolstrip}")
tmpfs=${EOLSTRIP_BENCH_TMPFS:-/dev/shm}
kernel_program=$(dirname "$program")/eolstrip_kernel
other=${3:+$(realpath "$3")}
other_kernel_program=${other:+$(dirname "$other")/eolstrip_kernel}
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }
[ -x "$kernel_program" ] || { echo "no eolstrip_kernel beside $program: build first" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other_kernel_program" ] ||
  { echo "no eolstrip_kernel beside $other: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is missing: run scripts/setup --bench" >&2; exit 1; }
mkdir -p "$dir"
work=$(mktemp -d "$tmpfs/eolstrip-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

fs_type() { df -T "$1" | awk 'NR == 2 { print $2 }'; }
[ "$(fs_type "$tmpfs")" = tmpfs ] || echo "warning: $tmpfs is $(fs_type "$tmpfs"), not tmpfs" >&2

# The floor: the same read and write loop as eolstrip, without the conversion.
cat > "$work/copy.c" <<'EOF'
#include <fcntl.h>
#include <unistd.h>
static char block[256 * 1024];
int main(int argc, char **argv)
{
    int out = open(argv[argc - 1], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ssize_t got;
    if (out < 0)
        return 1;
    while ((got = read(0, block, sizeof block)) > 0) {
        for (ssize_t done = 0, n; done < got; done += n)
            if ((n = write(out, block + done, (size_t)(got - done))) < 0)
                return 1;
    }
    return got < 0 || close(out) != 0;
}
EOF
cc -O2 -o "$work/copy" "$work/copy.c"

# Makes dir/NAME.txt, 1 GiB: a 1 MiB block of lines of MIN to MAX bytes of word-like text, each
# ending in END, repeated 1024 times (the last line pads the block).
make_input() {
  local name=$1 min=$2 max=$3 end=$4 file=$dir/$1.txt
  [ -f "$file" ] && [ "$(stat -c %s "$file")" -eq 1073741824 ] && return
  echo "making $file" >&2
  awk -v min="$min" -v max="$max" -v end="$end" 'BEGIN {
    srand(1); size = 1048576; total = 0; e = length(end)
    for (i = 0; i < 4096; i++) word = word sprintf("%c", rand() < 0.15 ? 32 : 97 + int(rand() * 26))
    while (1) {
      n = min + int(rand() * (max - min + 1)) - e
      if (total + n + e > size - max - e) break
      line = ""
      while (length(line) < n) line = line substr(word, 1 + int(rand() * 2048), n - length(line))
      printf "%s%s", line, end; total += n + e
    }
    line = ""; while (length(line) < size - total - e) line = line "x"
    printf "%s%s", line, end
  }' > "$dir/block.txt"
  for _ in $(seq 1024); do cat "$dir/block.txt"; done > "$file.part"
  mv "$file.part" "$file"
  rm -f "$dir/block.txt"
}
make_input short-crlf 58 68 $'\r\n'
make_input long-crlf 4096 65536 $'\r\n'
make_input no-cr 58 68 $'\n'

# Runs one tool with input on standard input, writing out; appends "wall user sys peak_kb" to log.
measure() {
  local log=$1 input=$2 out=$3; shift 3
  rm -f "$out"
  sync
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@" "$out" < "$input"
  end=$(date +%s%N)
  echo "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }') $(cat "$work/time.txt")" >> "$log"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }
# The median over the runs of the wall time in log $1 over that in log $2, run by run.
paired_ratio() { paste -d ' ' "$1" "$2" | awk '{ print $1 / $5 }' | median | awk '{ printf "%.3f", $1 }'; }
verdict() { awk -v r="$1" -v bar="$2" -v up="$3" 'BEGIN { print ((up ? r >= bar : r <= bar) ? "ok" : "MISSED") }'; }

kernels=$("$kernel_program" -l)
tools=(floor dd eolstrip)
for kernel in $kernels; do tools+=("k:$kernel"); done
# The other build's program as o:eolstrip, its kernels that this build has too as o:NAME.
other_kernels=""
if [ -n "$other" ]; then
  other_kernels=$("$other_kernel_program" -l | grep -Fx "$kernels" || true)
  tools+=(o:eolstrip)
  for kernel in $other_kernels; do tools+=("o:$kernel"); done
fi

echo "program: $program; $runs runs of each tool, alternated; medians, ratios run by run"
echo "kernels this CPU runs, each also timed as k:NAME: $(echo $kernels)"
[ -z "$other" ] || echo "other build: $other, timed as o:eolstrip and o:NAME: $(echo $other_kernels)"
echo "tmpfs folder: $tmpfs ($(fs_type "$tmpfs")); disk folder: $dir ($(fs_type "$dir"))"
printf '%-11s %-6s %-15s %8s %7s %7s %9s %8s\n' input fs tool wall_s user_s sys_s peak_KB ratio
declare -A result
for input in short-crlf long-crlf no-cr; do
  in_file=$dir/$input.txt
  cat "$in_file" > /dev/null  # into the page cache, so that every tool reads from memory
  tr -d '\r' < "$in_file" > "$work/expected.txt"
  "$program" "$work/check.txt" < "$in_file"
  cmp -s "$work/check.txt" "$work/expected.txt" ||
    { echo "eolstrip output differs from tr -d '\\r' on $input" >&2; exit 1; }
  for kernel in $kernels; do
    "$kernel_program" "$kernel" "$work/check.txt" < "$in_file"
    cmp -s "$work/check.txt" "$work/expected.txt" ||
      { echo "kernel $kernel: output differs from tr -d '\\r' on $input" >&2; exit 1; }
  done
  if [ -n "$other" ]; then
    "$other" "$work/check.txt" < "$in_file"
    cmp -s "$work/check.txt" "$work/expected.txt" ||
      { echo "$other: output differs from tr -d '\\r' on $input" >&2; exit 1; }
  fi
  rm -f "$work/check.txt" "$work/expected.txt"
  for place in tmpfs disk; do
    [ "$place" = tmpfs ] && out=$work/out.txt || out=$dir/out.txt
    for tool in "${tools[@]}"; do : > "$work/$tool.log"; done
    for run in $(seq "$runs"); do
      # Each run starts with another tool, so that none always follows the same one.
      for i in "${!tools[@]}"; do
        tool=${tools[$(((run + i) % ${#tools[@]}))]}
        case $tool in
          floor) measure "$work/$tool.log" "$in_file" "$out" "$work/copy" ;;
          dd) measure "$work/$tool.log" "$in_file" "$out" sh -c 'exec dd bs=256K status=none of="$0"' ;;
          eolstrip) measure "$work/$tool.log" "$in_file" "$out" "$program" ;;
          k:*) measure "$work/$tool.log" "$in_file" "$out" "$kernel_program" "${tool#k:}" ;;
          o:eolstrip) measure "$work/$tool.log" "$in_file" "$out" "$other" ;;
          o:*) measure "$work/$tool.log" "$in_file" "$out" "$other_kernel_program" "${tool#o:}" ;;
        esac
      done
    done
    rm -f "$out"
    for tool in "${tools[@]}"; do
      log=$work/$tool.log
      wall=$(column_median "$log" 1)
      peak=$(awk '$4 > m { m = $4 } END { print m }' "$log")
      result[$input/$place/$tool]=$(paired_ratio "$log" "$work/floor.log")
      printf '%-11s %-6s %-15s %8.3f %7.2f %7.2f %9d %8s\n' "$input" "$place" "$tool" "$wall" \
        "$(column_median "$log" 2)" "$(column_median "$log" 3)" "$peak" "${result[$input/$place/$tool]}"
      case $tool in eolstrip | k:*) result[$input/$place/$tool/peak]=$peak ;; esac
    done
    if [ -n "$other" ]; then
      result[$input/$place/eolstrip/other]=$(paired_ratio "$work/eolstrip.log" "$work/o:eolstrip.log")
      for kernel in $other_kernels; do
        result[$input/$place/k:$kernel/other]=$(paired_ratio "$work/k:$kernel.log" "$work/o:$kernel.log")
      done
    fi
  done
done

# dos2unix converts the short lines on tmpfs, beside eolstrip again; it is slow, so fewer runs.
dos_runs=$(((runs + 4) / 5))
if command -v dos2unix > /dev/null; then
  : > "$work/dos2unix.log"; : > "$work/eolstrip-dos.log"
  for _ in $(seq "$dos_runs"); do
    measure "$work/dos2unix.log" "$dir/short-crlf.txt" "$work/out.txt" \
      sh -c 'exec dos2unix -q -n /dev/stdin "$0"'
    measure "$work/eolstrip-dos.log" "$dir/short-crlf.txt" "$work/out.txt" "$program"
  done
  rm -f "$work/out.txt"
  result[dos2unix]=$(column_median "$work/dos2unix.log" 1)
  result[eolstrip-dos]=$(column_median "$work/eolstrip-dos.log" 1)
  result[dos2unix-ratio]=$(paired_ratio "$work/dos2unix.log" "$work/eolstrip-dos.log")
  printf '%-11s %-6s %-15s %8.3f   (%d runs, eolstrip beside it %.3f)\n' short-crlf tmpfs dos2unix \
    "${result[dos2unix]}" "$dos_runs" "${result[eolstrip-dos]}"
fi

# The peak memory of a run on 1 MiB, against those on 1 GiB above.
head -c 1048576 "$dir/short-crlf.txt" > "$work/small.txt"
: > "$work/small.log"
measure "$work/small.log" "$work/small.txt" "$work/out.txt" "$program"
small_peak=$(awk '{ print $4 }' "$work/small.log")

echo
echo "goals (eolstrip / floor, medians of the ratios run by run):"
check() {
  local what=$1 value=$2 bar=$3 up=${4:-0}
  printf '  %-44s %7s  (bar: %s %s)  %s\n' "$what" "$value" "$([ "$up" = 1 ] && echo '>=' || echo '<=')" \
    "$bar" "$(verdict "$value" "$bar" "$up")"
}
for tool in eolstrip $(for kernel in $kernels; do echo "k:$kernel"; done); do
  r() { echo "${result[$1/$2/$tool]}"; }
  echo " $tool:"
  check "short CR LF lines, output on tmpfs" "$(r short-crlf tmpfs)" 1.15
  check "short CR LF lines, output on disk" "$(r short-crlf disk)" 1.25
  for input in long-crlf no-cr; do
    for place in tmpfs disk; do
      check "$input, output on $place" "$(r $input $place)" 1.05
    done
  done
done
echo "  (dd / floor: short lines ${result[short-crlf/tmpfs/dd]} on tmpfs, ${result[short-crlf/disk/dd]} on disk)"
[ -n "${result[dos2unix]:-}" ] &&
  check "dos2unix / eolstrip, short lines on tmpfs" "${result[dos2unix-ratio]}" 5 1
peak_max=0
for key in "${!result[@]}"; do
  case $key in */peak) [ "${result[$key]}" -gt "$peak_max" ] && peak_max=${result[$key]} ;; esac
done
check "eolstrip peak memory, KB (1 GiB inputs)" "$peak_max" 8191
echo "  eolstrip peak memory on 1 MiB: $small_peak KB, on 1 GiB: $peak_max KB"

if [ -n "$other" ]; then
  echo
  echo "against the other build (this one's time / the other's, medians of the ratios run by run):"
  printf '  %-15s' tool
  for input in short-crlf long-crlf no-cr; do printf ' %17s' "$input tmpfs" "$input disk"; done
  echo
  for tool in eolstrip $(for kernel in $other_kernels; do echo "k:$kernel"; done); do
    printf '  %-15s' "$tool"
    for input in short-crlf long-crlf no-cr; do
      for place in tmpfs disk; do printf ' %17s' "${result[$input/$place/$tool/other]}"; done
    done
    echo
  done
fi
