#!/usr/bin/env bash
# Times a trivial REXX script run through scriptexec against the same script
# run through the interpreter's own front end, regina, interleaved in one run,
# and prints the ratio. Bar: scriptexec at most 1.1 times regina's time.
#   bench/scriptexec.sh [path/to/scriptexec] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

runner=${1:-build/bin/scriptexec}
runs=${2:-1000}
batch=50
[ -x "$runner" ] || { echo "no runner at $runner: build first" >&2; exit 2; }
command -v regina >/dev/null || { echo "regina not found: install regina-rexx" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/scriptexec-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'x = 1 + 1\nexit 0\n' > "$work/trivial.rexx"

# Runs one batch of the given program; prints the nanoseconds it took.
time_batch() {
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < batch; i++)); do
    "$1" "$work/trivial.rexx" || { echo "$1 failed" >&2; exit 1; }
  done
  end=$(date +%s%N)
  echo $((end - start))
}

ours=0 theirs=0
for ((round = 0; round < runs / batch; round++)); do
  # Alternate which goes first, so that neither always meets a warm cache.
  if ((round % 2 == 0)); then
    ours=$((ours + $(time_batch "$runner")))
    theirs=$((theirs + $(time_batch regina)))
  else
    theirs=$((theirs + $(time_batch regina)))
    ours=$((ours + $(time_batch "$runner")))
  fi
done

count=$((runs / batch * batch))
awk -v ours="$ours" -v theirs="$theirs" -v count="$count" 'BEGIN {
  ratio = ours / theirs
  printf "runs each:   %d\n", count
  printf "scriptexec:  %.3f ms per run\n", ours / count / 1e6
  printf "regina:      %.3f ms per run\n", theirs / count / 1e6
  printf "ratio:       %.3fx (bar: at most 1.1x) %s\n", ratio, ratio <= 1.1 ? "ok" : "OVER THE BAR"
  exit ratio <= 1.1 ? 0 : 1
}'
