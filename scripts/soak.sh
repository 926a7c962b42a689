#!/usr/bin/env bash
# Soak run: the analyzer measuring continuously and the recorder recording, each against
# its own instrument-sim with dropped, corrupted, truncated and padded replies and an
# unplug every few minutes. Prints what each program took and turned away, its resident
# memory at the start and the end, and its files' sizes against what they hold.
set -uo pipefail

usage() {
    cat <<'EOF'
Usage: scripts/soak.sh [--build DIR] [--unplug-every S] [--keep] [MINUTES]

Runs for MINUTES (default 30), not part of the tests:
  - power-analyzer measure --seconds ... --stats on the instrument's USB port (COM7
    through PA_PORT_MAP), against instrument-sim --drop-every 23 --corrupt-every 31
    --truncate-every 47 --pad-every 59 --unplug-after S --unplug-for 3;
  - modbus-recorder record --seconds ... --stats, four channels in Bus Mode every
    0.25 s, against instrument-sim --bus with its own faults and unplugs. An unplug
    ends a recording ("Communication failure, recording stop!"); the script starts
    a new one (a new file) once the port is back, as a user would.
At the end it prints, for each program: measurements or samples taken, replies
accepted against the frames the simulator sent unharmed, replies rejected by kind
against the faults the simulator injected, time-outs, resends, reconnects, VmRSS at
the start (15 s in) and at the end, and each output file's size against the size its
contents need; then whether the goals were met (every unharmed reply accepted,
memory growth under 1 MB, no file larger than needed).

  --build DIR         build folder with bin/power-analyzer, bin/modbus-recorder and
                      bin/instrument-sim (default: build); the programs are copied
                      into the work folder first, so the build may change meanwhile
  --unplug-every S    seconds between unplugs (default 240)
  --keep              keep the work folder (/tmp/pa-soak-*) with the logs
  -h, --help          show this text

Progress goes to stderr, one line a minute; the summary to stdout. Ctrl-C stops both
programs (each keeps what it has) and prints the summary so far. Exit status: 0 the
goals were met, 1 one was missed or a program failed to start, 2 wrong arguments.
EOF
}

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
minutes=30
unplug_every=240
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help) usage; exit 0 ;;
    --build) [ $# -ge 2 ] || { echo "soak.sh: --build needs a folder" >&2; exit 2; }; build="$2"; shift ;;
    --unplug-every)
        [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "soak.sh: --unplug-every needs seconds" >&2; exit 2; }
        unplug_every="$2"; shift ;;
    --keep) keep=1 ;;
    -*) echo "soak.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *)
        [[ "$1" =~ ^[1-9][0-9]*$ ]] || { echo "soak.sh: MINUTES must be a whole number, not $1" >&2; exit 2; }
        minutes="$1" ;;
    esac
    shift
done

for p in power-analyzer modbus-recorder instrument-sim; do
    [ -x "$build/bin/$p" ] || { echo "soak.sh: $build/bin/$p is missing; build it first" >&2; exit 1; }
done

work="$(mktemp -d /tmp/pa-soak-XXXXXX)"
mkdir -p "$work/bin"
for p in power-analyzer modbus-recorder instrument-sim; do cp "$build/bin/$p" "$work/bin/"; done
seconds=$((minutes * 60))
pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    wait 2>/dev/null
    if [ "$keep" = 1 ]; then echo "soak.sh: logs kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

stopping=0
on_interrupt() {
    stopping=1
    echo "soak.sh: interrupted; stopping the programs" >&2
    [ -f "$work/analyzer.pid" ] && kill -INT "$(cat "$work/analyzer.pid")" 2>/dev/null
    [ -f "$work/recorder.pid" ] && kill -INT "$(cat "$work/recorder.pid")" 2>/dev/null
    touch "$work/stop"
}
trap on_interrupt INT TERM

wait_for() { # wait_for PATH SECONDS
    local n=0
    while [ ! -e "$1" ] && [ $n -lt $(($2 * 10)) ]; do sleep 0.1; n=$((n + 1)); done
    [ -e "$1" ]
}

# --- the simulators -------------------------------------------------------------------
"$work/bin/instrument-sim" --link "$work/instrument" --log "$work/instrument.log" \
    --drop-every 23 --corrupt-every 31 --truncate-every 47 --pad-every 59 \
    --unplug-after "$unplug_every" --unplug-for 3 >"$work/instrument.out" 2>&1 &
pids+=($!)
"$work/bin/instrument-sim" --bus --slaves 1-4 --link "$work/bus" --log "$work/bus.log" \
    --drop-every 29 --corrupt-every 37 --truncate-every 53 --pad-every 61 \
    --unplug-after "$((unplug_every + 30))" --unplug-for 3 >"$work/bus.out" 2>&1 &
pids+=($!)
wait_for "$work/instrument" 10 && wait_for "$work/bus" 10 || { echo "soak.sh: the simulators did not start" >&2; exit 1; }

# --- the analyzer ------------------------------------------------------------------------
PA_PORT_MAP="7=$work/instrument@USB\\VID_0483&PID_5753\\SOAK" \
    "$work/bin/power-analyzer" measure --port 7 --seconds "$seconds" --out "$work/measurement.kqm3" \
    --stats >"$work/analyzer.out" 2>"$work/analyzer.err" &
analyzer=$!
pids+=($analyzer)
echo "$analyzer" >"$work/analyzer.pid"

# --- the recorder: a new recording after each one an unplug ended -------------------------
cat >"$work/recorder.ini" <<'EOF'
[Switch]
ChA=1
ChB=1
ChC=1
ChD=1
[SlaveAddress]
ChA=1
ChB=2
ChC=3
ChD=4
[RegisterAddress]
ChA=0
ChB=2
ChC=3
ChD=7
[SampleStep]
Time=0
[SaveStep]
Time=0
[Mode]
Mode=1
[CommBaudrate]
Baudrate=12
EOF
start=$(date +%s)
end=$((start + seconds))
(
    trap '' INT
    n=0
    while [ ! -e "$work/stop" ]; do
        left=$((end - $(date +%s)))
        [ $left -lt 10 ] && break
        wait_for "$work/bus" 30 || continue
        n=$((n + 1))
        "$work/bin/modbus-recorder" record --port "$work/bus" --baud 115200 --settings "$work/recorder.ini" \
            --out "$work/recording-$n.kqb" --seconds "$left" --stats \
            >"$work/recorder-$n.out" 2>"$work/recorder-$n.err" &
        echo $! >"$work/recorder.pid"
        echo "$! $(date +%s)" >>"$work/recorder.pids"
        wait $!
        echo "$n $?" >>"$work/recorder.runs"
        sleep 1
    done
) &
pids+=($!)

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# --- waiting, with memory samples ------------------------------------------------------
analyzer_rss_start="" recorder_rss_start="" analyzer_rss_end="" recorder_rss_end=""
recorder_growth_max=0
declare -A recorder_first_rss
last_report=$start
while kill -0 "$analyzer" 2>/dev/null || { [ $(date +%s) -lt $end ] && [ "$stopping" = 0 ]; }; do
    sleep 5
    now=$(date +%s)
    a=$(rss "$analyzer")
    [ -n "$a" ] && analyzer_rss_end=$a
    [ -z "$analyzer_rss_start" ] && [ $((now - start)) -ge 15 ] && analyzer_rss_start=$a
    if [ -f "$work/recorder.pid" ]; then
        rp=$(cat "$work/recorder.pid")
        r=$(rss "$rp")
        if [ -n "$r" ]; then
            recorder_rss_end=$r
            [ -z "${recorder_first_rss[$rp]:-}" ] && [ $((now - $(awk -v p="$rp" '$1 == p { print $2 }' "$work/recorder.pids"))) -ge 15 ] &&
                recorder_first_rss[$rp]=$r
            [ -z "$recorder_rss_start" ] && [ -n "${recorder_first_rss[$rp]:-}" ] && recorder_rss_start=$r
            if [ -n "${recorder_first_rss[$rp]:-}" ] && [ $((r - recorder_first_rss[$rp])) -gt $recorder_growth_max ]; then
                recorder_growth_max=$((r - recorder_first_rss[$rp]))
            fi
        fi
    fi
    if [ $((now - last_report)) -ge 60 ]; then
        last_report=$now
        echo "soak.sh: $(((now - start) / 60)) of $minutes min; $(grep -c '^[0-9]' "$work/analyzer.out") measurements;" \
            "analyzer VmRSS ${a:-?} kB, recorder VmRSS ${r:-?} kB" >&2
    fi
    [ "$stopping" = 1 ] && ! kill -0 "$analyzer" 2>/dev/null && break
done
wait "$analyzer"
analyzer_status=$?
# Let the last recording end and save.
while [ -f "$work/recorder.pid" ] && kill -0 "$(cat "$work/recorder.pid")" 2>/dev/null; do sleep 1; done
sleep 1

# --- the summary -----------------------------------------------------------------------
stat_of() { # stat_of FILE CAPTION
    awk -F': ' -v c="$2" '$1 == c { sum += $2 } END { print sum + 0 }' "$1"
}
sim_counts() { # sim_counts LOG -> "unharmed dropped corrupted truncated padded cut unplugs"
    awk '
        / tx cut off after / { cut++; next }
        / unplugged from / { unplugs++; next }
        / tx [0-9]+ bytes/ {
            if ($0 ~ /dropped \(fault/) dropped++
            else if ($0 ~ /bit flipped/) corrupted++
            else if ($0 ~ /cut to half/) truncated++
            else if ($0 ~ /two bytes added/) padded++
            else unharmed++
        }
        END { printf "%d %d %d %d %d %d %d\n", unharmed, dropped, corrupted, truncated, padded, cut, unplugs }' "$1"
}
ok=1
report_program() { # report_program RUNS STATS_FILE SIM_LOG
    local runs="$1" stats="$2"
    read -r unharmed dropped corrupted truncated padded cut unplugs < <(sim_counts "$3")
    local accepted crc short long malformed exceptions timeouts resends
    accepted=$(stat_of "$stats" "Replies accepted")
    crc=$(stat_of "$stats" "CRC failures")
    short=$(stat_of "$stats" "Replies too short")
    long=$(stat_of "$stats" "Replies too long")
    malformed=$(stat_of "$stats" "Malformed replies")
    exceptions=$(stat_of "$stats" "Modbus exceptions")
    timeouts=$(stat_of "$stats" "Time-outs")
    resends=$(stat_of "$stats" "Resends")
    local lost=$((unharmed - cut - accepted))
    echo "  requests sent:       $(stat_of "$stats" "Requests sent")"
    echo "  replies accepted:    $accepted of $unharmed the simulator sent unharmed ($cut cut off by an unplug): $lost not taken"
    echo "                       (a run that stops may leave its last reply on the way: $runs run(s))"
    echo "  replies rejected:    $((crc + short + long + malformed + exceptions)) (CRC $crc, too short $short, too long $long, malformed $malformed, exceptions $exceptions)"
    echo "  simulator faults:    dropped $dropped, corrupted $corrupted, truncated $truncated, padded $padded, unplugged $unplugs times"
    echo "  time-outs, resends:  $timeouts, $resends"
    [ "$lost" -gt "$runs" ] && ok=0
}

echo "Soak run: $minutes min, an unplug every $unplug_every s"
echo
echo "power-analyzer measure (exit status $analyzer_status)"
echo "  measurements taken:  $(grep -c '^[0-9]' "$work/analyzer.out")"
report_program 1 "$work/analyzer.out" "$work/instrument.log"
echo "  reconnects:          $(stat_of "$work/analyzer.out" "Reconnects")"
echo "  VmRSS:               start ${analyzer_rss_start:-?} kB, end ${analyzer_rss_end:-?} kB," \
    "growth $((${analyzer_rss_end:-0} - ${analyzer_rss_start:-0})) kB"
[ $((${analyzer_rss_end:-0} - ${analyzer_rss_start:-0})) -ge 1024 ] && ok=0
size=$(stat -c %s "$work/measurement.kqm3" 2>/dev/null || echo 0)
echo "  measurement.kqm3:    $size bytes, its record needs 7676"
[ "$size" -gt 7676 ] && ok=0
[ "$analyzer_status" -ne 0 ] && ok=0

echo
runs=$(wc -l <"$work/recorder.runs" 2>/dev/null || echo 0)
cat "$work"/recorder-*.out 2>/dev/null >"$work/recorder-all.out"
echo "modbus-recorder record ($runs recordings; exit statuses: $(awk '{ printf "%s ", $2 }' "$work/recorder.runs" 2>/dev/null))"
echo "  samples taken:       $(cat "$work"/recorder-*.err 2>/dev/null | awk '/ samples in / { sub(/.*record: (interrupted; )?/, ""); s += $1 } END { print s + 0 }')"
report_program "$runs" "$work/recorder-all.out" "$work/bus.log"
echo "  reconnects:          $((runs > 0 ? runs - 1 : 0)) (a new recording after each unplug)"
echo "  VmRSS:               start ${recorder_rss_start:-?} kB (first recording), end ${recorder_rss_end:-?} kB" \
    "(last recording); largest growth within one recording $recorder_growth_max kB"
[ "$recorder_growth_max" -ge 1024 ] && ok=0
block=58408
for f in "$work"/recording-*.kqb; do
    [ -e "$f" ] || continue
    n=${f##*recording-}
    n=${n%.kqb}
    samples=$(awk '/ samples in / { sub(/.*record: (interrupted; )?/, ""); print $1 }' "$work/recorder-$n.err")
    samples=${samples:-0}
    need=$(((samples / 1000 + 1) * block))
    size=$(stat -c %s "$f")
    echo "  $(basename "$f"):     $size bytes for $samples samples; they need $need ($((need / block)) blocks of $block)"
    [ "$size" -gt "$need" ] && ok=0
done

echo
if [ "$ok" = 1 ]; then
    echo "Goals met: every reply sent unharmed was accepted (but for a last one on its way when a run stopped)," \
        "memory grew less than 1 MB, no file is larger than needed."
    exit 0
fi
echo "A goal was missed (see above)."
exit 1
