#!/usr/bin/env bash
# Times whole t2_explore runs with all three browsers (the world draw list, scales 1, 4, 8, modes
# free, pinned, glyphs, the embedded Roboto): wall time, the peak memory of the whole process tree
# (every process of the run's session, browsers and their helpers included, sampled from /proc
# every 100 ms: the sum of their RSS, and of their PSS, which counts a page shared by several
# processes once), and from the run's --timings log each engine's start, its first font load,
# each document (load and measure) and its close. With several programs (an earlier build beside
# this one), they run in turns so that they meet the same machine load, and each one's drift.json
# is compared with the first's (cmp).
# Usage: bench/t2_explore_browsers.sh [RUNS] [PROGRAM...]   (default: 1 run of build/bin/t2_explore)
# BROWSERS=chromium,firefox (the default: all three) times those engines alone.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1}
shift || true
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j 2 --target t2_explore >/dev/null
  programs=(build/bin/t2_explore)
fi
browsers=${BROWSERS:-chromium,firefox,webkit}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# sample.py ERRORS COMMAND...: runs the command in a session of its own, its standard error into
# the file ERRORS; prints "{wall s} {peak RSS KB} {peak PSS KB} {peak processes} {exit status}".
# The sampler is the subreaper of the run, so a process whose parent quits stays in view (it
# keeps the session too).
cat >"$work/sample.py" <<'PY'
import ctypes, os, subprocess, sys, time
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
start = time.monotonic()
with open(sys.argv[1], 'w') as errors:
    child = subprocess.Popen(sys.argv[2:], start_new_session=True, stdout=subprocess.DEVNULL, stderr=errors)
peak = [0, 0, 0]
def sample():
    rss = pss = n = 0
    for d in os.listdir('/proc'):
        if not d.isdigit():
            continue
        try:
            with open(f'/proc/{d}/stat') as f:
                stat = f.read()
            if int(stat[stat.rindex(')') + 2:].split()[3]) != child.pid:  # its session
                continue
            with open(f'/proc/{d}/smaps_rollup') as f:
                for line in f:
                    if line.startswith('Rss:'):
                        rss += int(line.split()[1])
                    elif line.startswith('Pss:'):
                        pss += int(line.split()[1])
            n += 1
        except (OSError, ValueError, IndexError):
            pass
    return rss, pss, n
while child.poll() is None:
    peak = [max(a, b) for a, b in zip(peak, sample())]
    time.sleep(0.1)
print(f"{time.monotonic() - start:.2f} {peak[0]} {peak[1]} {peak[2]} {child.returncode}")
PY

# The --timings log in figures: per engine its start, first font load, documents and close.
steps() {
  awk '
    { t = $1; $1 = ""; sub(/^ /, ""); e = substr($0, 1, index($0, ": ") - 1); what = substr($0, index($0, ": ") + 2) }
    what == "starting" { begin[e] = t; order[++n] = e; next }
    what == "loading its font" { started[e] = t; next }
    what == "ready" { ready[e] = t; next }
    what ~ /^loading the fonts of / { next }
    what ~ /^loading / && !(e in first) { first[e] = t }
    what ~ /^loading / { doc = substr(what, 9); load[e, doc] = t; next }
    what ~ /^measuring / { doc = substr(what, 11); measuring[e, doc] = t; next }
    what ~ /^measured / { doc = substr(what, 10); docs[e] = docs[e] sprintf(" %s %.1f+%.1f", doc, measuring[e, doc] - load[e, doc], t - measuring[e, doc]); last[e] = t; next }
    what == "closed" { closed[e] = t }
    END {
      for (i = 1; i <= n; i++) {
        e = order[i]
        printf "  %s: starting at %.1f s, started in %.1f s, its font loaded in %.1f s, first document at %.1f s;\n", e, begin[e], started[e] - begin[e], ready[e] - started[e], first[e]
        printf "    documents (load + measure s):%s", docs[e]
        if (e in closed) printf "; closed at %.1f s", closed[e]
        printf "\n"
      }
    }' "$1"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$runs"); do
  for i in "${!programs[@]}"; do
    # The world list named, so that every program's drift.json names the same file.
    read -r wall rss pss procs status < <(python3 "$work/sample.py" "$work/err$i.txt" "${programs[$i]}" \
      --drawlist tools/tessellation-bench/drawlist_world.json --samples --browsers "$browsers" \
      --timings "$work/timings$i.txt" --out "$work/out$i")
    if [ "$status" != 0 ]; then
      echo "${programs[$i]} failed (exit status $status):"; cat "$work/err$i.txt"; exit 1
    fi
    same=""
    if [ "$i" -gt 0 ]; then
      if cmp -s "$work/out0/drift.json" "$work/out$i/drift.json"; then same=", drift.json same as ${programs[0]}'s"
      else same=", drift.json DIFFERS from ${programs[0]}'s"; fi
    fi
    echo "run $r ${programs[$i]}: wall $wall s, peak memory of the process tree: RSS $((rss / 1024)) MB," \
      "PSS $((pss / 1024)) MB, $procs processes at most$same (load average $(cut -d' ' -f1 /proc/loadavg))"
    steps "$work/timings$i.txt"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
