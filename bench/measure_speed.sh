#!/bin/bash
# Counts the instructions (valgrind --tool=callgrind) that ostrel-decode and
# mpg123 spend decoding the same three minutes of joint-stereo MPEG audio made
# from a rich synthetic signal (noise, a sweep, a square wave and plucked
# strings under a tremolo), and prints the ratios: Layer III at 128 kbit/s
# made with lame, or Layer II at 192 kbit/s made with twolame.
#
# usage: bench/measure_speed.sh [OSTREL_DECODE [layer3|layer2]]
#        (defaults: build/bench/ostrel-decode, layer3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
decoder=${1:-$root/build/bench/ostrel-decode}
layer=${2:-layer3}
case $layer in
layer3) encoder=lame stream=rich.mp3 ;;
layer2) encoder=twolame stream=rich.mp2 ;;
*) echo "measure_speed: unknown layer $layer (layer3 or layer2)"; exit 1 ;;
esac
for tool in sox $encoder mpg123 valgrind; do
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
if [ "$layer" = layer3 ]; then
    lame --quiet -b 128 -m j "$work/rich.wav" "$work/$stream"
else
    twolame --quiet -b 192 -m j "$work/rich.wav" "$work/$stream"
fi

# Instructions of one command, as callgrind counts them.
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

ours=$(count "$decoder" "$work/$stream" raw:/dev/null)
echo "ostrel-decode                 $ours instructions"
for cpu in generic $(mpg123 --list-cpu 2>&1 | sed -n 's/^Builtin decoders: //p' | tr ' ' '\n' | grep -v '^generic'); do
    theirs=$(count mpg123 --cpu "$cpu" -q -s "$work/$stream")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')
    printf "mpg123 --cpu %-16s %s instructions, ostrel-decode / mpg123 = %s\n" "$cpu" "$theirs" "$ratio"
done
