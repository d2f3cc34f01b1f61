#!/usr/bin/env bash
# Times mirvane-convert against the FriBidi command (fribidi --nopad --nobreak, from Debian's
# libfribidi-bin) side by side in one run, on three corpora of the same size: the mixed
# Hebrew/Arabic/Latin/digits corpus (bench/convert_corpus.py), real text from the installed
# Arabic, Persian, Urdu and Hebrew catalogues and dictionaries, and an all-Latin file (their
# English originals; both from bench/real_text_corpus.py). For each it prints each command's
# time, throughput and peak memory, and the throughput ratios.
#
#   bench/convert_vs_fribidi.sh [--size BYTES] [--runs N]
#
# Each command runs N times (default 3), alternating, and its fastest run counts; peak memory is
# the largest resident set seen (/usr/bin/time -v). mirvane-convert converts large inputs on one
# thread per usable processor, up to 8; the "one core" row (with taskset) shows the same work
# confined to one processor. The machine's load average is printed before and after: on a
# shared machine only the ratios measured in the same run compare. Then two single lines of
# 64 MiB (Latin-only, and base-letter Arabic stored in visual order), whose peak is compared
# with the line's size. Goals, on one core: at least 5 times FriBidi's throughput on the mixed
# corpus, 4 times on the real text and 20 times on the Latin file; with threads 10 times on the
# mixed corpus; peak memory at most 4 MiB on one core and 8 MiB with threads, whatever the
# size; a 64 MiB line within 3 times its size.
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

# MIRVANE_CONVERT names another build of the command, to compare two.
mirvane=${MIRVANE_CONVERT:-build/linux/bin/mirvane-convert}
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
python3 bench/convert_corpus.py --size "$size" "$work/mixed.txt"
python3 bench/real_text_corpus.py --size "$size" "$work/real.txt"
python3 bench/real_text_corpus.py --latin --size "$size" "$work/latin.txt"
# The mixed text as one line: its memory is a multiple of that line.
tr '\r\n' '  ' <"$work/mixed.txt" >"$work/one-line.txt"
long_bytes=$((64 * 1024 * 1024))
python3 bench/real_text_corpus.py --one-line latin --size "$long_bytes" "$work/latin-line.txt"
python3 bench/real_text_corpus.py --one-line visual-arabic --size "$long_bytes" "$work/arabic-line.txt"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# measure OUT CMD...: runs CMD with standard output to OUT; prints "seconds peak_kib".
if [[ -x /usr/bin/time ]]; then
  measure() {
    local out=$1; shift
    local start end
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" >"$out"
    end=$(date +%s%N)
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')" \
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
print(f"{elapsed:.4f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")
PY
  }
fi

declare -A best_s peak_kib
run_one() {
  local name=$1; shift
  local s kib
  read -r s kib < <(measure "$work/$name.out" "$@")
  if [[ -z ${best_s[$name]:-} ]] || awk -v a="$s" -v b="${best_s[$name]}" 'BEGIN { exit !(a < b) }'; then
    best_s[$name]=$s
  fi
  ((kib > ${peak_kib[$name]:-0})) && peak_kib[$name]=$kib
  return 0
}
one_core=()
command -v taskset >/dev/null && one_core=(taskset -c 0)
for ((i = 0; i < runs; ++i)); do
  for corpus in mixed real latin; do
    run_one "$corpus.mirvane" "$mirvane" "$work/$corpus.txt"
    run_one "$corpus.fribidi" fribidi --nopad --nobreak "$work/$corpus.txt"
    # The same work on one core: what the conversion costs without its threads.
    run_one "$corpus.one_core" "${one_core[@]}" "$mirvane" "$work/$corpus.txt"
  done
  run_one mixed.wrap "$mirvane" --wrap 50 "$work/mixed.txt"
  run_one mixed.one_line "$mirvane" "$work/one-line.txt"
  run_one latin.long_line "$mirvane" "$work/latin-line.txt"
  run_one arabic.long_line "$mirvane" "$work/arabic-line.txt"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
row() {
  local label=$1 name=$2 bytes=$3
  awk -v l="$label" -v s="${best_s[$name]}" -v k="${peak_kib[$name]}" -v b="$bytes" 'BEGIN {
    printf "%-36s %8.3f %10.1f %10.1f %10.2f\n", l, s, (s > 0 ? b / 1048576 / s : 0), k / 1024, k * 1024 / b }'
}
ratio() {
  awk -v l="$1" -v m="${best_s[$2]}" -v f="${best_s[$3]}" -v g="$4" 'BEGIN {
    if (m > 0) printf "  %-34s %6.1f (goal >= %s)\n", l, f / m, g; else printf "  %-34s too fast to time\n", l }'
}
processors=$(nproc)
echo "best of $runs runs; ${one_core[*]:+one core: ${one_core[*]}; }threads: $((processors < 8 ? processors : 8)) of $processors processors"
echo "load average before: $load_before; after: $load_after"
printf '%-36s %8s %10s %10s %10s\n' command seconds MiB/s "peak MiB" "peak/input"
declare -A one_core_goal=([mixed]=5 [real]=4 [latin]=20)
for corpus in mixed real latin; do
  bytes=$(stat -c %s "$work/$corpus.txt")
  echo "-- $corpus: $(mib "$bytes") MiB, $(wc -l <"$work/$corpus.txt") lines"
  row "mirvane-convert" "$corpus.mirvane" "$bytes"
  row "mirvane-convert, one core" "$corpus.one_core" "$bytes"
  row "fribidi --nopad --nobreak" "$corpus.fribidi" "$bytes"
  if [[ $corpus == mixed ]]; then
    row "mirvane-convert --wrap 50" mixed.wrap "$bytes"
    row "mirvane-convert, all as one line" mixed.one_line "$(stat -c %s "$work/one-line.txt")"
  fi
  ratio "ratio with threads:" "$corpus.mirvane" "$corpus.fribidi" "$([[ $corpus == mixed ]] && echo 10 || echo -)"
  ratio "ratio on one core:" "$corpus.one_core" "$corpus.fribidi" "${one_core_goal[$corpus]}"
done
echo "-- one line of $(mib "$long_bytes") MiB (peak/input goal <= 3)"
row "mirvane-convert, Latin only" latin.long_line "$(stat -c %s "$work/latin-line.txt")"
row "mirvane-convert, visual-order Arabic" arabic.long_line "$(stat -c %s "$work/arabic-line.txt")"
awk -v m="${peak_kib[mixed.mirvane]}" -v o="${peak_kib[mixed.one_core]}" -v f="${peak_kib[mixed.fribidi]}" 'BEGIN {
  printf "peak memory on the mixed corpus: mirvane-convert %.1f MiB with threads (goal <= 8), %.1f MiB on one core (goal <= 4); fribidi %.1f MiB\n",
    m / 1024, o / 1024, f / 1024 }'
