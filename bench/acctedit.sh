#!/usr/bin/env bash
# Times acctedit side by side with the floor of its job, in one run, and
# prints every figure and ratio:
#   - "acctedit -passwd" of the last user of three 1,000,000-entry files: names that all have
#     the target's length (user0000000..user0999999), names of mixed lengths (user0..user999999),
#     and the first with CR LF line ends (written back with LF); against the floor, a tiny C
#     program that copies the file to a temporary file, syncs it, renames it over the old one
#     and syncs the directory, checking nothing; once on a disk-backed directory ($TMPDIR or
#     /tmp) and once on tmpfs (/dev/shm). Each scan for normal lines that the program ships and
#     this machine runs is timed on its own, through acctedit_scan (built beside the program),
#     so that the figures hold for a machine with fewer vector instructions too; "acctedit" is
#     the program as shipped, which takes the fastest;
#   - a change in a 100-entry file against a C program that only starts and exits, on tmpfs
#     where the syncs cost nothing, so that what is left is starting the program;
#   - the peak memory of a change for two file sizes, and on the CR LF file.
# Each round runs every contender once on a fresh copy of the file, the whole machine synced
# before each run, in an order that turns by one from round to round. A time is the median of
# the rounds; a ratio is the median of the ratios of the two times in each round, so that the
# machine's drift from round to round cancels. Given a second program (another build, with its
# acctedit_scan beside it), its runs race in the same rounds and each scan and the program are
# also given as a ratio to the same one of that build.
#   bench/acctedit.sh [path/to/acctedit [path/to/baseline/acctedit]]   (default: build/bin/acctedit)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$root/build/bin/acctedit}")
scan_prog=$(dirname "$prog")/acctedit_scan
base_prog=${2:+$(realpath "$2")}
base_scan_prog=${base_prog:+$(dirname "$base_prog")/acctedit_scan}
entries=1000000
rounds=${ROUNDS:-11}
small_rounds=${SMALL_ROUNDS:-101}

[ -x "$prog" ] || { echo "no program at $prog: build first (./build.sh)" >&2; exit 1; }
[ -x "$scan_prog" ] || { echo "no acctedit_scan beside $prog: build first" >&2; exit 1; }
[ -z "$base_prog" ] || [ -x "$base_scan_prog" ] ||
  { echo "no program and acctedit_scan at $base_prog: build it first" >&2; exit 1; }
command -v cc >/dev/null || { echo "no C compiler (cc) to build the floor" >&2; exit 1; }
dirs=()
cleanup() { rm -rf "${dirs[@]}"; }
trap cleanup EXIT
tools=$(mktemp -d "${TMPDIR:-/tmp}/acctedit-tools.XXXXXX")
dirs+=("$tools")

# floor: the job without its checks. Copies passwd to passwd.tmp in large blocks, syncs it,
# renames it over passwd and syncs the directory.
cat >"$tools/floor.c" <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
static char block[1 << 20];
int main(void)
{
    int in = open("passwd", O_RDONLY), out = open("passwd.tmp", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ssize_t n;
    if (in < 0 || out < 0) return 1;
    while ((n = read(in, block, sizeof block)) > 0)
        if (write(out, block, (size_t)n) != n) return 1;
    if (n < 0 || fsync(out) != 0 || fchmod(out, 0400) != 0 || close(out) != 0) return 1;
    if (rename("passwd.tmp", "passwd") != 0) return 1;
    int dir = open(".", O_RDONLY | O_DIRECTORY);
    return dir < 0 || fsync(dir) != 0 ? 1 : 0;
}
C
# noop: a program that only starts and exits.
echo 'int main(void) { return 0; }' >"$tools/noop.c"
# timer DIR COMMAND...: runs COMMAND in DIR with its output discarded and prints its wall
# time in microseconds; fails when COMMAND does.
cat >"$tools/timer.c" <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char** argv)
{
    struct timespec a, b;
    int status;
    if (argc < 3) return 2;
    clock_gettime(CLOCK_MONOTONIC, &a);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (chdir(argv[1]) != 0 || null < 0) _exit(126);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 1;
    clock_gettime(CLOCK_MONOTONIC, &b);
    printf("%ld\n", (long)((b.tv_sec - a.tv_sec) * 1000000L + (b.tv_nsec - a.tv_nsec) / 1000));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
C
for tool in floor noop timer; do
  cc -O2 -o "$tools/$tool" "$tools/$tool.c"
done
scans=$("$scan_prog" list)
# The baseline's runs: base:NAME for the program and each scan.
base_names=()
if [ -n "$base_prog" ]; then
  for name in acctedit $scans; do base_names+=("base:$name"); done
fi

# make_files DIR: DIR/same, DIR/mixed and DIR/crlf, each of $entries entries, the last one
# being the target's with password "old"; its hash is made by acctedit itself.
make_files() {
  local last
  last=$(cd "$1" && rm -f passwd && "$prog" -add user0999999 old 2>/dev/null && cat passwd &&
    rm -f passwd)
  awk -v n=$((entries - 1)) 'BEGIN { for (i = 0; i < n; i++) printf "user%07d:xyuNy8emuSWDc\n", i }' >"$1/same"
  echo "$last" >>"$1/same"
  awk -v n=$((entries - 1)) 'BEGIN { for (i = 0; i < n; i++) printf "user%d:xyuNy8emuSWDc\n", i }' >"$1/mixed"
  echo "user999999:${last#*:}" >>"$1/mixed"
  sed 's/$/\r/' "$1/same" >"$1/crlf"
}

# fresh DIR FILE: a new copy of DIR/FILE as DIR/passwd, and everything written out, so that
# no run pays for another's writes.
fresh() { rm -f "$1/passwd" "$1/passwd.tmp" && cp "$1/$2" "$1/passwd" && sync; }

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'; }

# target FILE: the user that a change on FILE changes.
target() { [ "$1" = mixed ] && echo user999999 || echo user0999999; }

# contender NAME: the command that NAME stands for, after the timer's directory.
contender() {
  case $1 in
    floor) echo "$tools/floor" ;;
    noop) echo "$tools/noop" ;;
    acctedit) echo "$prog -passwd $user old old" ;;
    base:acctedit) echo "$base_prog -passwd $user old old" ;;
    base:*) echo "$base_scan_prog ${1#base:} -passwd $user old old" ;;
    *) echo "$scan_prog $1 -passwd $user old old" ;;
  esac
}

# race DIR FILE ROUNDS NAME...: times each NAME once a round on a fresh copy of DIR/FILE
# (none for FILE "-"), turning the order round by round; sets times[NAME] to the
# space-separated times, round by round.
declare -A times
race() {
  local dir=$1 file=$2 count=$3 i j n
  shift 3
  local names=("$@")
  n=${#names[@]}
  for name in "${names[@]}"; do times[$name]=""; done
  for i in $(seq 0 $((count - 1))); do
    for j in $(seq 0 $((n - 1))); do
      local name=${names[$(((i + j) % n))]}
      if [ "$file" = - ]; then sync; else fresh "$dir" "$file"; fi
      # shellcheck disable=SC2046
      times[$name]+="$("$tools/timer" "$dir" $(contender "$name")) "
    done
  done
}

# ratio A B: the median of the round-by-round ratios A/B.
ratio() {
  paste <(tr ' ' '\n' <<<"${times[$1]}" | grep .) <(tr ' ' '\n' <<<"${times[$2]}" | grep .) |
    awk '{ print $1 / $2 }' | median | awk '{ printf "%.2fx", $1 }'
}

# summary A B: the median time of A and ratio A B.
summary() {
  printf '%s  %s' "$(ms "$(tr ' ' '\n' <<<"${times[$1]}" | grep . | median)")" "$(ratio "$1" "$2")"
}

# compare LABEL DIR: every scan and the program against the floor on each large file in DIR.
compare() {
  local label=$1 dir=$2 file name
  make_files "$dir"
  echo "$label: $(df -T "$dir" | awk 'NR == 2 { print $2 " (" $1 ")" }') $dir"
  echo "  $entries entries; times are medians of $rounds rounds, ratios medians of the rounds' ratios to the floor"
  for file in same mixed crlf; do
    user=$(target "$file")
    # shellcheck disable=SC2086
    race "$dir" "$file" "$rounds" floor acctedit $scans "${base_names[@]}"
    printf '  %-6s floor %s' "$file" "$(ms "$(tr ' ' '\n' <<<"${times[floor]}" | grep . | median)")"
    for name in acctedit $scans; do
      printf ' | %s %s' "$name" "$(summary "$name" floor)"
    done
    echo
    if [ -n "$base_prog" ]; then
      printf '         to the baseline'
      for name in acctedit $scans; do
        printf ' | %s %s' "$name" "$(ratio "$name" "base:$name")"
      done
      echo
    fi
  done
}

disk=$(mktemp -d "${TMPDIR:-/tmp}/acctedit-bench.XXXXXX")
dirs+=("$disk")
compare "disk" "$disk"
shm=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/acctedit-bench.XXXXXX)
  dirs+=("$shm")
  compare "tmpfs" "$shm"
fi

# A small file: what is left is starting the program.
small=${shm:-$disk}/small
mkdir "$small"
(cd "$small" && "$prog" -add user0000099 old 2>/dev/null && chmod 0600 passwd &&
  awk 'BEGIN { for (i = 0; i < 99; i++) printf "user%07d:xyuNy8emuSWDc\n", i }' >base &&
  cat passwd >>base && rm -f passwd)
user=user0000099
edit=() noop=() ratios=()
for i in $(seq "$small_rounds"); do
  cp "$small/base" "$small/passwd"
  if [ $((i % 2)) -eq 0 ]; then
    e=$("$tools/timer" "$small" $(contender acctedit))
    n=$("$tools/timer" "$small" "$tools/noop")
  else
    n=$("$tools/timer" "$small" "$tools/noop")
    e=$("$tools/timer" "$small" $(contender acctedit))
  fi
  edit+=("$e") noop+=("$n") ratios+=("$(awk -v a="$e" -v b="$n" 'BEGIN { print a / b }')")
done
echo "small file: 100 entries in $small, medians of $small_rounds rounds (the order turns)"
echo "  acctedit -passwd last user: $(ms "$(printf '%s\n' "${edit[@]}" | median)")" \
  "| a program that only exits: $(ms "$(printf '%s\n' "${noop[@]}" | median)")" \
  "| ratio $(printf '%s\n' "${ratios[@]}" | median | awk '{ printf "%.2fx", $1 }')"

# peak_kb DIR FILE: the peak resident memory in KB of one change of DIR/FILE.
peak_kb() {
  fresh "$1" "$2"
  user=$(target "$2")
  if [ -x /usr/bin/time ]; then
    (cd "$1" && /usr/bin/time -f %M "$prog" -passwd "$user" old old 2>&1 >/dev/null)
    return
  fi
  # Without time(1): the high-water mark the kernel keeps, read until the run ends.
  (cd "$1" && exec "$prog" -passwd "$user" old old) &
  local pid=$! peak=0 kb
  while kb=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [ -n "$kb" ]; do
    peak=$kb
  done
  wait "$pid"
  echo "$peak"
}
head -n $((entries / 10 - 1)) "$disk/same" >"$small/tenth" && tail -n 1 "$disk/same" >>"$small/tenth"
echo "peak memory of one change: $((entries / 10)) entries $(peak_kb "$small" tenth) KB," \
  "$entries entries $(peak_kb "$disk" same) KB, $entries CR LF entries $(peak_kb "$disk" crlf) KB"
