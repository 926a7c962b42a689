#!/usr/bin/env bash
# Soak run: the analyzer measuring continuously and the recorder recording, each against
# its own instrument-sim with dropped, corrupted, truncated and padded replies and an
# unplug every few minutes; the recorder's also fragments replies, answers as the wrong
# slave, has a slave that answers only with exceptions and switches a meter off for a
# while now and then. Prints what each program took and turned away, its resident
# memory at the start and the end, its files' sizes against what they hold, and for the
# recorder the longest time its link went without a request while it was recording and
# whether every sample it recorded is NaN or a value its slave served recently enough.
set -uo pipefail

usage() {
    cat <<EOF
Usage: scripts/soak.sh [--build DIR] [--unplug-every S] [--keep] [MINUTES]

Runs for MINUTES (default 30), not part of the tests:
  - power-analyzer measure --seconds ... --stats on the instrument's USB port (COM7
    through PA_PORT_MAP), against instrument-sim --drop-every 23 --corrupt-every 31
    --truncate-every 47 --pad-every 59 --unplug-after S --unplug-for 3;
  - modbus-recorder record --seconds ... --stats, five channels in Bus Mode every
    0.25 s (slaves 1 to 5), against instrument-sim --bus --slaves 1-5
    --drop-every 29 --corrupt-every 37 --truncate-every 53 --pad-every 61
    --fragment-every 41 --wrong-slave-every 43 --exception-slave 5, one
    --mute-slave window in each unplug period (slaves 1 to 4 by turns, a third of
    the way into the period, for $mute_seconds s or a third of the period if shorter)
    and --unplug-after S+30 --unplug-for 3. An unplug ends a recording
    ("Communication failure, recording stop!"); the script starts a new one (a new
    file) once the port is back, as a user would.
At the end it prints, for each program: measurements or samples taken, replies
accepted against the frames the simulator sent unharmed (an exception slave's
exceptions are not among them), replies rejected by kind against the faults the
simulator injected, time-outs, resends, reconnects, VmRSS at the start (15 s in) and
at the end, and each output file's size against the size its contents need; for the
recorder also the longest request gap: the longest time the simulator received no
request while a recording ran (from one request to the next, or from the last one
to the recording's end; a recording an unplug hit counted up to the unplug, as the
recorder's requests after it go to the unplugged port; time between recordings left
out), the longest time from an unplug to the end of the recording it hit, and,
for information, the longest time one slave went without a request; and the samples
of its files checked for stale values: each channel's value in each sample must be NaN
or a value the simulator served for that channel's slave and register no earlier than
the sample's time minus the recorder's old-value limit (1 s of slack for mapping the
recorder's clock to the simulator's log). Then whether the goals were met: every
unharmed reply accepted, memory growth under 1 MB, no file larger than needed, no
request gap longer than $failure_seconds s (the recorder sends a request at least every
second while it samples), and no sample recorded from a value older than the limit
unless it is NaN.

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
# The longest time the recorder's link may go without a request while it records: it
# sends a request at least every second while sampling (a time-out after 1 s moves the
# poll on), so 2 s leaves a second for scheduling on a busy machine. The stall goal
# measures the gaps between requests the simulator received.
failure_seconds=2
# How long a muted meter stays off: longer than the failure time, so a recorder that
# gives up the whole recording for one silent meter shows it.
mute_seconds=20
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
# One meter switched off in each unplug period (plugged-in time plus 3 s away), a third
# of the way into it, slaves 1 to 4 by turns.
bus_period=$((unplug_every + 30 + 3))
mute_at=$(((bus_period - 3) / 3))
mute_for=$((mute_at < mute_seconds ? mute_at : mute_seconds))
mutes=()
for ((k = 0; k * bus_period + mute_at < seconds; k++)); do
    mutes+=(--mute-slave "$((k % 4 + 1)):$((k * bus_period + mute_at)):$mute_for")
done
# Request times in the bus log count from the simulator's start, near this moment.
bus_t0=$(date +%s.%N)
"$work/bin/instrument-sim" --bus --slaves 1-5 --link "$work/bus" --log "$work/bus.log" \
    --drop-every 29 --corrupt-every 37 --truncate-every 53 --pad-every 61 \
    --fragment-every 41 --wrong-slave-every 43 --exception-slave 5 "${mutes[@]}" \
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
ChE=1
[SlaveAddress]
ChA=1
ChB=2
ChC=3
ChD=4
ChE=5
[RegisterAddress]
ChA=0
ChB=2
ChC=3
ChD=7
ChE=1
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
        began=$(date +%s.%N)
        "$work/bin/modbus-recorder" record --port "$work/bus" --baud 115200 --settings "$work/recorder.ini" \
            --out "$work/recording-$n.kqb" --seconds "$left" --stats \
            >"$work/recorder-$n.out" 2>"$work/recorder-$n.err" &
        echo $! >"$work/recorder.pid"
        echo "$! $(date +%s)" >>"$work/recorder.pids"
        wait $!
        status=$?
        echo "$n $began $(date +%s.%N)" >>"$work/recorder.times"
        echo "$n $status" >>"$work/recorder.runs"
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
sim_counts() { # sim_counts LOG -> "unharmed dropped corrupted truncated padded fragmented wrong exceptions muted cut unplugs"
    # A frame's line fault is what the client meets, also on an exception slave's exception.
    awk '
        / tx cut off after / { cut++; next }
        / unplugged from / { unplugs++; next }
        / muted: no answer \(fault/ { muted++; next }
        / tx [0-9]+ bytes/ {
            if ($0 ~ /dropped \(fault/) dropped++
            else if ($0 ~ /bit flipped/) corrupted++
            else if ($0 ~ /cut to half/) truncated++
            else if ($0 ~ /two bytes added/) padded++
            else if ($0 ~ /cut to its first/) fragmented++
            else if ($0 ~ /sent as slave/) wrong++
            else if ($0 ~ /exception 2 in place/) exceptions++
            else unharmed++
        }
        END {
            printf "%d %d %d %d %d %d %d %d %d %d %d\n", unharmed, dropped, corrupted, truncated, padded, fragmented,
                wrong, exceptions, muted, cut, unplugs
        }' "$1"
}
# request_gaps LOG TIMES T0 -> "longest at slave_longest slave unplug_to_end": the longest time
# the simulator received no request while a recording ran, the log time it began, the same
# for one slave, and the longest time from an unplug to the end of the recording it hit.
# TIMES holds "n began ended" per recording (seconds since 1970), T0 the moment the
# simulator started. A gap runs from one request to the next, or from the last request to
# the recording's end (from its start when it got none); time unplugged is left out, and
# the time between recordings is in no gap. A recording an unplug hits is measured up to
# the unplug: the recorder does not reopen the port, so its requests after it go to the
# unplugged one, which the simulator no longer reads, until the recording stops.
request_gaps() {
    awk -v times="$2" -v t0="$3" '
        function hex(s) { return (index(H, substr(s, 1, 1)) - 1) * 16 + index(H, substr(s, 2, 1)) - 1 }
        function stamp(line, t) { t = line; sub(/^\[ */, "", t); sub(/\].*/, "", t); return t + 0 }
        function away(a, b, j, s, lo, hi) { # time unplugged between a and b
            s = 0
            for (j = 1; j <= nu; j++) {
                lo = a > u[j] ? a : u[j]
                hi = b < back[j] ? b : back[j]
                if (hi > lo) s += hi - lo
            }
            return s
        }
        BEGIN {
            H = "0123456789ABCDEF"
            while ((getline line < times) > 0)
                if (split(line, f, " ") == 3) { nw++; ws[nw] = f[2] - t0; we[nw] = f[3] - t0 }
        }
        { last = stamp($0) }
        /\] rx / { nr++; rt[nr] = last; rs[nr] = hex(substr($0, index($0, "] rx ") + 5, 2)); next }
        /\] unplugged from / { nu++; u[nu] = last; back[nu] = 1e18; next }
        /\] plugged in again as / { back[nu] = last; next }
        END {
            worst = 0; at = 0; sworst = 0; sid = 0; tail = 0
            for (w = 1; w <= nw; w++) {
                for (j = 1; j <= nu; j++)
                    if (u[j] > ws[w] && u[j] < we[w]) {
                        if (we[w] - u[j] > tail) tail = we[w] - u[j]
                        we[w] = u[j]
                        break
                    }
                prev = -1
                split("", seen)
                for (r = 1; r <= nr; r++) {
                    t = rt[r]
                    if (t < ws[w] || t > we[w]) continue
                    if (prev >= 0 && (g = t - prev - away(prev, t)) > worst) { worst = g; at = prev }
                    s = rs[r]
                    if ((s in seen) && (g = t - seen[s] - away(seen[s], t)) > sworst) { sworst = g; sid = s }
                    seen[s] = t
                    prev = t
                }
                from = prev >= 0 ? prev : ws[w]
                if ((g = we[w] - from - away(from, we[w])) > worst) { worst = g; at = from }
                for (s in seen)
                    if ((g = we[w] - seen[s] - away(seen[s], we[w])) > sworst) { sworst = g; sid = s }
            }
            printf "%.2f %.1f %.2f %d %.1f\n", worst, at, sworst, sid, tail
        }' "$1"
}
# stale_check LOG INI T0 FILE... : every sample of every recording holds, for each
# switched-on channel, NaN or a value the simulator served for that channel's slave and
# register at a log time no earlier than the sample's time minus the recorder's old-value
# limit (and no later than the sample's time). The served values are those of the
# simulator's rx lines ("[register]=value", printed with 9 significant digits, so exact
# as float32) whose reply went out: not muted, not dropped, not an exception in place of
# it. A sample's time (days since 1899-12-30, local time) maps to the log's clock as
# seconds since T0, the moment just before the simulator started, like the recordings'
# start and end times; 1 s of slack on both sides covers that mapping (the simulator's
# clock starts a little after T0) and the time a reply takes to arrive. Prints samples
# checked, NaN samples and violations; fails on any violation.
stale_check() {
    python3 - "$@" <<'PY'
import bisect, configparser, datetime, math, struct, sys

log, ini, t0, files = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4:]
SLACK = 1.0
BLOCK, SAMPLES, CHANNELS = 58408, 1000, 12
TIMES_AT, COUNT_AT = 48000, 58404  # offsets in a block: Values[12][1000] float32 first

cfg = configparser.ConfigParser()
cfg.read(ini)
bus = cfg.getint("Mode", "Mode", fallback=1) == 1
channels = []  # (index, slave, holding register)
for k in range(CHANNELS):
    name = "Ch" + chr(ord("A") + k)
    if cfg.getint("Switch", name, fallback=0) == 1:
        channels.append((k, cfg.getint("SlaveAddress", name), 100 + 2 * cfg.getint("RegisterAddress", name)))
# The recorder's old-value limit (TForm1::OldValueLimitMs): twice a poll cycle of
# requests (each switched-on channel in Bus Mode, one block in Single Slave Mode), each
# 50 ms until sent + the reply's bytes (5 + 4 in Bus Mode, 5 + 256 in Single Slave Mode)
# and 8 of the request at 10 bits a byte + 3 ticks of 100 ms, then 4 x 1000 ms of
# resends; rounded up to a whole ms.
baud = 115200  # the recorder's --baud
requests = max(1, len(channels)) if bus else 1
reply_bytes = 9 if bus else 261
limit = math.ceil(2 * requests * (50 + (8 + reply_bytes) * 10 * 1000 / baud + 300) + 4000) / 1000.0

served = {}  # (slave, register) -> {value: [log times]}
pending = None
with open(log, errors="replace") as f:
    for line in f:
        if "] rx " in line:
            pending = None
            note = line.split(" : ", 1)[1] if " : " in line else ""
            if note.startswith("slave ") and " registers " in note:
                t = float(line[1:line.index("]")])
                slave = int(note.split()[1])
                vals = []
                for part in note.split(":", 1)[1].split():
                    if part.startswith("[") and "]=" in part:
                        reg, v = part[1:].split("]=")
                        vals.append((int(reg), struct.unpack("<f", struct.pack("<f", float(v)))[0]))
                pending = (t, slave, vals)
        elif "muted: no answer" in line:
            pending = None
        elif "] tx " in line and pending is not None:
            if "dropped (fault" not in line and "exception 2 in place" not in line:
                t, slave, vals = pending
                for reg, v in vals:
                    served.setdefault((slave, reg), {}).setdefault(v, []).append(t)
            pending = None
for d in served.values():
    for ts in d.values():
        ts.sort()

checked = nans = stale = unknown = 0
oldest = 0.0  # the largest age of a value recorded (from its latest serving before the sample)
examples = []
epoch = datetime.datetime(1899, 12, 30)
for path in files:
    with open(path, "rb") as f:
        data = f.read()
    blocks = len(data) // BLOCK
    if blocks == 0:
        continue
    count = struct.unpack_from("<i", data, (blocks - 1) * BLOCK + COUNT_AT)[0]
    count = max(0, min(count, blocks * SAMPLES))
    for i in range(count):
        b, j = divmod(i, SAMPLES)
        base = b * BLOCK
        days = struct.unpack_from("<d", data, base + TIMES_AT + 8 * j)[0]
        at = (epoch + datetime.timedelta(days=days)).timestamp() - t0  # naive: local time
        for k, slave, reg in channels:
            v = struct.unpack_from("<f", data, base + (k * SAMPLES + j) * 4)[0]
            checked += 1
            if math.isnan(v):
                nans += 1
                continue
            ts = served.get((slave if bus else channels[0][1], reg), {}).get(v)
            if not ts:
                unknown += 1
                why = "never served"
            else:
                n = bisect.bisect_right(ts, at + SLACK)
                if n > 0:
                    oldest = max(oldest, at - ts[n - 1])
                if n > 0 and ts[n - 1] >= at - limit - SLACK:
                    continue
                stale += 1
                why = "last served at %.3f s" % ts[n - 1] if n > 0 else "served only later"
            if len(examples) < 5:
                examples.append("%s sample %d (%.3f s in the log) channel %s: %.9g, %s" % (
                    path.rsplit("/", 1)[-1], i, at, chr(ord("A") + k), v, why))

distinct = sum(len(d) for d in served.values())
times = sum(len(ts) for d in served.values() for ts in d.values())
print("  stale values:        %d channel samples checked, %d NaN, %d violations (%d older than %.3f s + %.0f s"
      % (checked, nans, stale + unknown, stale, limit, SLACK))
print("                       slack, %d never served); the simulator served %d values of the recorded"
      % (unknown, times))
print("                       registers, %d of them distinct; the oldest value recorded was %.2f s old"
      % (distinct, oldest))
for e in examples:
    print("    " + e)
sys.exit(1 if stale + unknown else 0)
PY
}
ok=1
report_program() { # report_program RUNS STATS_FILE SIM_LOG
    local runs="$1" stats="$2"
    read -r unharmed dropped corrupted truncated padded fragmented wrong refused muted cut unplugs < <(sim_counts "$3")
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
    if [ $((fragmented + wrong + refused + muted)) -gt 0 ]; then
        echo "                       fragmented $fragmented, wrong slave $wrong, exceptions $refused," \
            "requests a muted slave left unanswered $muted"
    fi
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
read -r gap gap_at slave_gap slave_gap_id unplug_tail < <(request_gaps "$work/bus.log" "$work/recorder.times" "$bus_t0")
echo "  longest request gap: $gap s while recording, from $gap_at s in the simulator's log" \
    "(at most $failure_seconds s; a recording counted up to an unplug that hit it)"
echo "  an unplug ended its recording after at most $unplug_tail s (the recorder gives up each channel in turn)"
echo "  longest a slave went unasked while recording: $slave_gap s (slave $slave_gap_id)"
awk -v g="$gap" -v f="$failure_seconds" 'BEGIN { exit !(g > f) }' && ok=0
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

stale_check "$work/bus.log" "$work/recorder.ini" "$bus_t0" "$work"/recording-*.kqb || ok=0

echo
if [ "$ok" = 1 ]; then
    echo "Goals met: every reply sent unharmed was accepted (but for a last one on its way when a run stopped)," \
        "memory grew less than 1 MB, no file is larger than needed, the recorder's link never went" \
        "$failure_seconds s without a request while it recorded, and no sample holds a value older" \
        "than the recorder's limit unless it is NaN."
    exit 0
fi
echo "A goal was missed (see above)."
exit 1
