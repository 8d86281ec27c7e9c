#!/bin/bash
# check_vector.sh DECODER VECTORS_DIR STREAM MODE [CHANNELS]
#   MODE full:    decodes STREAM.bit to raw PCM and requires ISO/IEC 11172-4 full
#                 accuracy against STREAM.pcm (RMS < 0.2887 LSB, max error <= 2 LSB).
#   MODE survive: decodes STREAM.bit (damaged or outside the decoder's scope) and
#                 requires a normal end: no crash, no sanitizer report, and either
#                 success or the one-line refusal of a stream without a single
#                 decodable frame ("no MPEG audio found", status 1).
# Exits 77 (skipped) when VECTORS_DIR is absent.
set -u
decoder=$1 dir=$2 stream=$3 mode=$4 channels=${5:-2}
if [ ! -d "$dir" ]; then
    echo "SKIPPED: conformance vectors not found at $dir (they live beside the repository in ../shared/vectors)"
    exit 77
fi
out=$(mktemp --suffix=.pcm)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$decoder" "$dir/$stream.bit" "raw:$out" 2>"$err"
status=$?
if [ "$mode" = survive ] && [ $status -eq 1 ] && [ "$(wc -l <"$err")" -eq 1 ] \
   && grep -q "^ostrel-decode: .*: no MPEG audio found\$" "$err"; then
    echo "$stream: no MPEG audio found"
    exit 0
fi
cat "$err"
[ $status -eq 0 ] || { echo "ostrel-decode failed on $stream (status $status)"; exit 1; }
[ "$mode" = survive ] && { echo "$stream: decoded $(stat -c %s "$out") bytes"; exit 0; }
/usr/bin/python3 "$dir/../tools/pcm_compare.py" -c "$channels" "$out" "$dir/$stream.pcm"
