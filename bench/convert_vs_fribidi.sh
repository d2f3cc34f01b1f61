#!/usr/bin/env bash
# Times mirvane-convert against the FriBidi command (fribidi --nopad --nobreak, from Debian's
# libfribidi-bin) on the same 10 MB mixed Hebrew/Arabic/Latin/digits corpus, side by side in one
# run, and prints each one's time, throughput and peak memory, and the throughput ratio.
#
#   bench/convert_vs_fribidi.sh [--size BYTES] [--runs N]
#
# Each command runs N times (default 3), alternating, and its fastest run counts; peak memory is
# the largest resident set seen (/usr/bin/time -v). mirvane-convert converts large inputs on up
# to four threads; the "one core" row (with taskset) shows the same work confined to one
# processor. Goal, with its threads and on one core: mirvane-convert at least twice FriBidi's
# throughput; it streams, so its peak memory stays at most 8 MiB whatever the input's size.
set -euo pipefail
cd "$(dirname "$0")/.."

size=$((10 * 1024 * 1024))
runs=3
while (($#)); do
  case $1 in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--size BYTES] [--runs N]" >&2; exit 2 ;;
  esac
done

mirvane=build/linux/bin/mirvane-convert
if [[ ! -x $mirvane ]]; then
  echo "$mirvane is missing: cmake --preset linux && cmake --build --preset linux" >&2
  exit 1
fi
if ! command -v fribidi >/dev/null; then
  echo "fribidi is missing: apt-get install libfribidi-bin" >&2
  exit 1
fi

work=$(mktemp -d /tmp/mirvane-convert-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus.txt
python3 bench/convert_corpus.py --size "$size" "$corpus"
input_bytes=$(stat -c %s "$corpus")
# The same text as one line: its memory is a multiple of that line (goal: at most 4 times).
one_line=$work/one-line.txt
tr '\r\n' '  ' <"$corpus" >"$one_line"

# measure OUT CMD...: runs CMD with standard output to OUT; prints "seconds peak_kib".
if [[ -x /usr/bin/time ]]; then
  measure() {
    local out=$1; shift
    local start end
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" >"$out"
    end=$(date +%s%N)
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')" \
      "$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")"
  }
else
  # getrusage of the waited-for child, from a small Python wrapper.
  measure() {
    local out=$1; shift
    python3 - "$out" "$@" <<'PY'
import resource, subprocess, sys, time
with open(sys.argv[1], "wb") as out:
    start = time.perf_counter()
    subprocess.run(sys.argv[2:], stdout=out, check=True)
    elapsed = time.perf_counter() - start
print(f"{elapsed:.3f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")
PY
  }
fi

declare -A best_s peak_kib
names=(mirvane mirvane_wrap mirvane_one_core mirvane_one_line fribidi)
for name in "${names[@]}"; do best_s[$name]=""; peak_kib[$name]=0; done
run_one() {
  local name=$1; shift
  local s kib
  read -r s kib < <(measure "$work/$name.out" "$@")
  if [[ -z ${best_s[$name]} ]] || awk -v a="$s" -v b="${best_s[$name]}" 'BEGIN { exit !(a < b) }'; then
    best_s[$name]=$s
  fi
  ((kib > peak_kib[$name])) && peak_kib[$name]=$kib
  return 0
}
for ((i = 0; i < runs; ++i)); do
  run_one mirvane "$mirvane" "$corpus"
  run_one fribidi fribidi --nopad --nobreak "$corpus"
  run_one mirvane_wrap "$mirvane" --wrap 50 "$corpus"
  # The same work on one core: what the conversion costs without its threads.
  if command -v taskset >/dev/null; then run_one mirvane_one_core taskset -c 0 "$mirvane" "$corpus"; fi
  run_one mirvane_one_line "$mirvane" "$one_line"
done

mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
echo "corpus: $(mib "$input_bytes") MiB, $(wc -l <"$corpus") lines; best of $runs runs"
printf '%-34s %8s %10s %12s %10s\n' command seconds MiB/s "peak MiB" "peak/input"
row() {
  local label=$1 name=$2
  awk -v l="$label" -v s="${best_s[$name]}" -v k="${peak_kib[$name]}" -v b="$input_bytes" 'BEGIN {
    printf "%-34s %8.3f %10.1f %12.1f %10.2f\n", l, s, (s > 0 ? b / 1048576 / s : 0), k / 1024, k * 1024 / b }'
}
row "mirvane-convert" mirvane
row "mirvane-convert --wrap 50" mirvane_wrap
[[ -n ${best_s[mirvane_one_core]} ]] && row "mirvane-convert, one core" mirvane_one_core
row "mirvane-convert, all as one line" mirvane_one_line
row "fribidi --nopad --nobreak" fribidi
awk -v m="${best_s[mirvane]}" -v f="${best_s[fribidi]}" 'BEGIN {
  if (m > 0) printf "throughput ratio mirvane-convert / fribidi: %.2f (goal >= 2)\n", f / m
  else print "throughput ratio: mirvane-convert too fast to time at this size" }'
if [[ -n ${best_s[mirvane_one_core]} ]]; then
  awk -v m="${best_s[mirvane_one_core]}" -v f="${best_s[fribidi]}" 'BEGIN {
    if (m > 0) printf "throughput ratio on one core: %.2f (goal >= 2)\n", f / m }'
fi
awk -v m="${peak_kib[mirvane]}" -v o="${peak_kib[mirvane_one_core]}" -v f="${peak_kib[fribidi]}" 'BEGIN {
  printf "peak memory: mirvane-convert %.1f MiB (one core %.1f MiB), fribidi %.1f MiB (goal <= 8 MiB)\n",
    m / 1024, o / 1024, f / 1024 }'
