#!/bin/bash
# Counts the instructions (valgrind --tool=callgrind) that ostrel-decode and
# mpg123 spend decoding the same three minutes of 128 kbit/s joint-stereo
# Layer III, made with lame from a rich synthetic signal (noise, a sweep, a
# square wave and plucked strings under a tremolo), and prints the ratios.
#
# usage: bench/measure_speed.sh [OSTREL_DECODE]   (default: build/bench/ostrel-decode)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
decoder=${1:-$root/build/bench/ostrel-decode}
for tool in sox lame mpg123 valgrind; do
    command -v $tool >/dev/null || { echo "measure_speed: $tool is missing (scripts/install-deps)"; exit 1; }
done
[ -x "$decoder" ] || { echo "measure_speed: $decoder not built"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=180
sox -n -r 44100 -c 2 "$work/noise.wav" synth $seconds pinknoise brownnoise gain -8
sox -n -r 44100 -c 2 "$work/tones.wav" synth $seconds sine 100-12000 square 220 gain -10
sox -n -r 44100 -c 2 "$work/pluck.wav" synth 0.25 pluck A3 pluck E4 repeat $((seconds * 4 - 1))
sox -m "$work/noise.wav" "$work/tones.wav" "$work/pluck.wav" "$work/rich.wav" tremolo 2 60
lame --quiet -b 128 -m j "$work/rich.wav" "$work/rich.mp3"

# Instructions of one command, as callgrind counts them.
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

ours=$(count "$decoder" "$work/rich.mp3" raw:/dev/null)
echo "ostrel-decode                 $ours instructions"
for cpu in generic $(mpg123 --list-cpu 2>&1 | sed -n 's/^Builtin decoders: //p' | tr ' ' '\n' | grep -v '^generic'); do
    theirs=$(count mpg123 --cpu "$cpu" -q -s "$work/rich.mp3")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')
    printf "mpg123 --cpu %-16s %s instructions, ostrel-decode / mpg123 = %s\n" "$cpu" "$theirs" "$ratio"
done
