#!/usr/bin/env bash
# The speed of t2_drift on the world draw list against its goals, from one run of this script:
#   - whole runs: the median wall time of RUNS processes (default 10) and their peak resident
#     memory (the largest of the runs);
#   - the in-process run: build/bin/t2_drift_profile runs the drift once, cold, as t2_drift does,
#     timing it as a whole and by stage; this is repeated in PROFILES processes (default 5) and
#     the process whose run is the median gives the run and its stage table;
#   - the honest floor: the bare work of a run (3 simdjson parses of the draw list, 6 pugixml
#     parses, one hb_shape call per row), each component warmed up once untimed, then timed over
#     7 repetitions, median per component; the median over the PROFILES processes;
#   - the ratio of the two medians, and the median of the ratios that each process has of its own
#     run and floor;
#   - stage by stage, in the median run's process: each stage against the part of that process's
#     floor that does its bare work, and the stages that no part of the floor does;
#   - beside the floor, not in it: the painter's bare hinting work (each glyph of the kept rows
#     loaded hinted once per ppem, on one FreeType size per scale), timed like the floor, and the
#     ratio that the run would have to a floor that took it in.
# Usage: bench/t2_drift_run.sh [RUNS] [PROFILES]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
profiles=${2:-5}
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target t2_drift t2_drift_profile >/dev/null

ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s }'; }
median() { sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# Whole runs. The wall time is taken around the bare process with the shell's microsecond clock
# (/usr/bin/time only has hundredths of a second, and its own start would count as well); each
# timed run is followed by one under /usr/bin/time, which gives the peak memory.
walls=()
peak_kb=0
for _ in $(seq "$runs"); do
  start=$EPOCHREALTIME
  build/bin/t2_drift >/dev/null
  end=$EPOCHREALTIME
  walls+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) * 1000 }')")
  /usr/bin/time -f '%M' -o build/t2_drift_peak_kb.txt build/bin/t2_drift >/dev/null
  kb=$(tail -n 1 build/t2_drift_peak_kb.txt)
  [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
done
wall=$(printf '%s\n' "${walls[@]}" | median)
peak_mb=$(awk -v kb="$peak_kb" 'BEGIN { print kb / 1024 }')

# In-process runs and floors, one file of "name milliseconds" lines per process.
outputs=()
for i in $(seq "$profiles"); do
  out=build/t2_drift_profile.$i.txt
  build/bin/t2_drift_profile >"$out"
  outputs+=("$out")
done
value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
# The output whose value of $1 is the median one (the lower middle for an even count).
median_output() {
  for out in "${outputs[@]}"; do echo "$(value "$out" "$1") $out"; done | sort -g |
    awk '{ a[NR] = $2 } END { print a[int((NR + 1) / 2)] }'
}
run_out=$(median_output run)
floor_out=$(median_output floor)
run=$(value "$run_out" run)
floor=$(value "$floor_out" floor)

verdict() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN { ok = op == "<" ? v < g : v <= g; print ok ? "met" : "not met" }'; }
ratio=$(awk -v r="$run" -v f="$floor" 'BEGIN { printf "%.2f", r / f }')

echo "t2_drift, $runs whole runs: median wall $(ms "$wall") ms (goal < 200: $(verdict "$wall" 200 "<")), peak memory $(ms "$peak_mb") MB (goal < 32: $(verdict "$peak_mb" 32 "<"))"
echo "in-process run, once and cold in each of $profiles processes, the median process: $(ms "$run") ms"
printf '  %-34s %8s ms\n' \
  "reading draw lists and labels" "$(ms "$(value "$run_out" stage.labels)")" \
  "painter layout" "$(ms "$(value "$run_out" stage.layout)")" \
  "writing documents" "$(ms "$(value "$run_out" stage.write)")" \
  "SVG read-back" "$(ms "$(value "$run_out" stage.read_back)")" \
  "measuring" "$(ms "$(value "$run_out" stage.measure)")"
echo "honest floor, warm (median of 7 after an untimed warm-up), the median of $profiles processes: $(ms "$floor") ms"
printf '  %-34s %8s ms\n' \
  "3 simdjson DOM parses of $(value "$floor_out" json.megabytes) MB" "$(ms "$(value "$floor_out" floor.json)")" \
  "$(value "$floor_out" documents) pugixml parses" "$(ms "$(value "$floor_out" floor.xml)")" \
  "$(value "$floor_out" rows) hb_shape calls" "$(ms "$(value "$floor_out" floor.shaping)")"
echo "run / floor: $ratio (goal <= 1.3: $(verdict "$ratio" 1.3 "<="))"
# The same ratio taken within each process, whose run and floor are timed seconds apart: on a
# machine whose speed drifts, the two medians above can come from processes that ran at
# different speeds.
own_ratios=$(for out in "${outputs[@]}"; do awk -v r="$(value "$out" run)" -v f="$(value "$out" floor)" 'BEGIN { print r / f }'; done | median)
echo "  the median of each process's own run / floor: $(awk -v v="$own_ratios" 'BEGIN { printf "%.2f", v }')"
hinting=$(value "$floor_out" hinting)
echo "not in the floor: the painter's hinted glyph loads, warm, in the same process: $(ms "$hinting") ms ($(value "$floor_out" hinting.loads) loads at $(value "$floor_out" hinting.ppems) ppems)"
echo "  run / (floor + hinted loads): $(awk -v r="$run" -v f="$floor" -v h="$hinting" 'BEGIN { printf "%.2f", r / (f + h) }')"
# Stage by stage, within the process whose run is the median: the reading of the draw lists
# against the simdjson parses, the read-back against the pugixml parses and the shaping, and the
# stages for which the floor has no part (layout, writing, measuring) against the whole floor.
stage() { value "$run_out" "stage.$1"; }
part() { value "$run_out" "floor.$1"; }
echo "by stage, in the median run's process, against its own floor:"
printf '  %-38s %s\n' \
  "reading / simdjson parses" "$(awk -v a="$(stage labels)" -v b="$(part json)" 'BEGIN { printf "%.2f", a / b }')" \
  "read-back / (pugixml + hb_shape)" "$(awk -v a="$(stage read_back)" -v b="$(part xml)" -v c="$(part shaping)" 'BEGIN { printf "%.2f", a / (b + c) }')" \
  "layout + writing + measuring / floor" "$(awk -v a="$(stage layout)" -v b="$(stage write)" -v c="$(stage measure)" -v f="$(value "$run_out" floor)" 'BEGIN { printf "%.2f", (a + b + c) / f }')"
