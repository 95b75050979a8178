#!/usr/bin/env bash
# Times acctedit side by side with the floor of its job and with htpasswd, in one run, and
# prints the ratios:
#   - "acctedit -passwd" of the last user of a 1,000,000-entry file against the floor: a tiny C
#     program that copies the file to a temporary file, syncs it, renames it over the old one
#     and syncs the directory, checking nothing; once on a disk-backed directory ($TMPDIR or
#     /tmp) and once on tmpfs (/dev/shm);
#   - the same change made by htpasswd (apache2-utils, scripts/setup --bench), when present;
#   - a change in a 100-entry file against a C program that only starts and exits, on tmpfs
#     where the syncs cost nothing, so that what is left is starting the program;
#   - the peak memory of a change for two file sizes.
# Every figure is the median of alternated runs, each on a fresh copy of the file.
#   bench/acctedit.sh [path/to/acctedit]     (default: build/bin/acctedit)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prog=$(realpath "${1:-$root/build/bin/acctedit}")
entries=1000000
rounds=${ROUNDS:-21}
small_rounds=${SMALL_ROUNDS:-201}

[ -x "$prog" ] || { echo "no program at $prog: build first (./build.sh)" >&2; exit 1; }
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
htpasswd=$(command -v htpasswd || true)

# make_file DIR COUNT: DIR/base holds COUNT entries, the last one "last" with password "old";
# its hash is made by acctedit itself.
make_file() {
  (cd "$1" && rm -f passwd && "$prog" -add last old 2>/dev/null && chmod 0600 passwd &&
    awk -v n=$(($2 - 1)) 'BEGIN { for (i = 0; i < n; i++) printf "user%07d:xyuNy8emuSWDc\n", i }' >base &&
    cat passwd >>base && rm -f passwd)
}

# fresh DIR: a new copy of DIR/base as DIR/passwd, written out so that no run pays for it.
fresh() { rm -f "$1/passwd" "$1/passwd.tmp" && cp "$1/base" "$1/passwd" && sync "$1/passwd"; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

# compare LABEL DIR: acctedit against the floor (and htpasswd) on the large file in DIR.
compare() {
  local label=$1 dir=$2 edit=() floor=() ht=() i e f h
  make_file "$dir" "$entries"
  for i in $(seq "$rounds"); do
    fresh "$dir"; edit+=("$("$tools/timer" "$dir" "$prog" -passwd last old old)")
    fresh "$dir"; floor+=("$("$tools/timer" "$dir" "$tools/floor")")
    if [ -n "$htpasswd" ] && [ "$i" -le 5 ]; then
      fresh "$dir"; ht+=("$("$tools/timer" "$dir" "$htpasswd" -b -d passwd last old)")
    fi
  done
  e=$(printf '%s\n' "${edit[@]}" | median)
  f=$(printf '%s\n' "${floor[@]}" | median)
  echo "$label: $(df -T "$dir" | awk 'NR == 2 { print $2 " (" $1 ")" }') $dir"
  echo "  $entries entries, medians of $rounds alternated runs"
  echo "  acctedit -passwd last user:  $(ms "$e")"
  echo "  floor (copy, sync, rename):  $(ms "$f")    ratio acctedit/floor:    $(ratio "$e" "$f")"
  if [ ${#ht[@]} -gt 0 ]; then
    h=$(printf '%s\n' "${ht[@]}" | median)
    echo "  htpasswd -b -d, same change: $(ms "$h")    ratio htpasswd/acctedit: $(ratio "$h" "$e")" \
      "(median of ${#ht[@]})"
  else
    echo "  htpasswd: not installed (scripts/setup --bench)"
  fi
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
make_file "$small" 100
edit=() noop=()
for _ in $(seq "$small_rounds"); do
  cp "$small/base" "$small/passwd"
  edit+=("$("$tools/timer" "$small" "$prog" -passwd last old old)")
  rm -f "$small/passwd"
  noop+=("$("$tools/timer" "$small" "$tools/noop")")
done
e=$(printf '%s\n' "${edit[@]}" | median)
n=$(printf '%s\n' "${noop[@]}" | median)
echo "small file: 100 entries in $small, medians of $small_rounds alternated runs"
echo "  acctedit -passwd last user:  $(ms "$e")"
echo "  a program that only exits:  $(ms "$n")    ratio acctedit/exit:     $(ratio "$e" "$n")"

# peak_kb DIR: the peak resident memory in KB of one change in DIR.
peak_kb() {
  fresh "$1"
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
make_file "$small" $((entries / 10))
echo "peak memory of one change: $((entries / 10)) entries $(peak_kb "$small") KB," \
  "$entries entries $(peak_kb "$disk") KB"
