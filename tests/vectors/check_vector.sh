#!/bin/bash
# check_vector.sh DECODER VECTORS_DIR STREAM MODE [CHANNELS]
#   MODE full:    decodes STREAM.bit to raw PCM and requires ISO/IEC 11172-4 full
#                 accuracy against STREAM.pcm (RMS < 0.2887 LSB, max error <= 2 LSB).
#   MODE survive: decodes STREAM.bit (damaged or outside the decoder's scope) and
#                 requires a normal end: no crash, no sanitizer report, no error exit.
# Exits 77 (skipped) when VECTORS_DIR is absent.
set -u
decoder=$1 dir=$2 stream=$3 mode=$4 channels=${5:-2}
if [ ! -d "$dir" ]; then
    echo "SKIPPED: conformance vectors not found at $dir (they live beside the repository in ../shared/vectors)"
    exit 77
fi
out=$(mktemp --suffix=.pcm)
trap 'rm -f "$out"' EXIT
"$decoder" "$dir/$stream.bit" "raw:$out" || { echo "ostrel-decode failed on $stream (status $?)"; exit 1; }
[ "$mode" = survive ] && { echo "$stream: decoded $(stat -c %s "$out") bytes"; exit 0; }
/usr/bin/python3 "$dir/../tools/pcm_compare.py" -c "$channels" "$out" "$dir/$stream.pcm"
