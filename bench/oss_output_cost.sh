#!/bin/bash
# What playing costs on the sound output path: ostrel-decode and mpg123 -o oss
# play the same 20 s of 128 kbit/s Layer III to /dev/dsp through PulseAudio's
# OSS emulation (a private server whose pipe sink is read to /dev/null). For
# each it prints the CPU time of a plain run and the system calls of a run
# under strace -f -c (all threads, the emulation's included).
#
# usage: bench/oss_output_cost.sh [OSTREL_DECODE]   (default: build/bench/ostrel-decode)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
decoder=${1:-$root/build/bench/ostrel-decode}
preload=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/pulseaudio/libpulsedsp.so
for tool in sox lame mpg123 pulseaudio pactl strace /usr/bin/time; do
    command -v $tool >/dev/null || { echo "oss_output_cost: $tool is missing (scripts/install-deps)"; exit 1; }
done
[ -x "$decoder" ] || { echo "oss_output_cost: $decoder not built"; exit 1; }
[ -f "$preload" ] || { echo "oss_output_cost: $preload is missing (pulseaudio-utils)"; exit 1; }

work=$(mktemp -d)
server=""
reader=""
cleanup() {
    [ -n "$reader" ] && kill "$reader" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 20 sine 440 sine 660 vol 0.5 2>/dev/null | lame --quiet -t --cbr -b 128 - "$work/tone.mp3"

export XDG_RUNTIME_DIR=$work/run PULSE_SERVER=unix:$work/run/native
mkdir -m 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/native" \
    -L "module-pipe-sink sink_name=out file=$XDG_RUNTIME_DIR/sink.fifo format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes" \
    >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
cat "$XDG_RUNTIME_DIR/sink.fifo" >/dev/null &
reader=$!

# measure NAME COMMAND...: CPU seconds of a plain run, then the counts of the
# calls that matter here under strace.
measure() {
    local name=$1; shift
    /usr/bin/time -o "$work/time" -f "%U %S %e" env LD_PRELOAD="$preload" "$@" >/dev/null 2>&1
    local cpu
    cpu=$(tail -1 "$work/time")
    strace -f -c -o "$work/calls" env LD_PRELOAD="$preload" "$@" >/dev/null 2>&1
    awk -v name="$name" -v cpu="$cpu" '
        BEGIN { split(cpu, t, " ") }
        $NF ~ /^(ioctl|futex|poll|write)$/ { n[$NF] = $4 }
        END { printf "%-14s cpu %.2f s (user %.2f, sys %.2f, wall %.1f s)  ioctl %d  futex %d  poll %d  write %d\n",
                     name, t[1] + t[2], t[1], t[2], t[3], n["ioctl"], n["futex"], n["poll"], n["write"] }' "$work/calls"
}
measure ostrel-decode "$decoder" "$work/tone.mp3" /dev/dsp
measure "mpg123 -o oss" mpg123 -q -o oss "$work/tone.mp3"
