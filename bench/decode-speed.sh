#!/bin/bash
# decode-speed.sh [BUILD_DIR] [SECONDS]
# Counts the instructions (callgrind) that ostrel-decode and the peer decoder
# mpg123 (generic C code) spend on the same 192 kbit/s joint-stereo Layer II
# file, made with sox and twolame from a synthetic signal, and prints both
# and their ratio. Needs valgrind, sox, twolame and mpg123.
set -euo pipefail
build=${1:-build}
seconds=${2:-180}
decoder=$build/bench/ostrel-decode
[ -x "$decoder" ] || { echo "no $decoder (build first)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pink noise under a chord of slowly swept tones: every subband busy.
sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth "$seconds" pinknoise vol 0.3 \
    synth "$seconds" sine mix 440-880 2>/dev/null
twolame --quiet -b 192 -m j "$work/in.wav" "$work/in.mp2"

count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*I *refs: *//p' | tr -d ,
}
ours=$(count "$decoder" "$work/in.mp2" "raw:/dev/null")
peer=$(count mpg123 --cpu generic -q -s "$work/in.mp2")
echo "file: $(stat -c %s "$work/in.mp2") bytes, $seconds s, Layer II 192 kbit/s joint stereo 44.1 kHz"
echo "ostrel-decode:          $ours instructions"
echo "mpg123 --cpu generic:   $peer instructions"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio ostrel/mpg123:    %.3f\n", a / b }'
