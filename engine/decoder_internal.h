// Helpers shared by the decoder's own source files.
#pragma once

#include "decoder.h"

// Reports "internal error" with `detail` through the debug callback (level 0,
// source 0) and returns CV_ERROR_INTERNAL.
int decoder_internal_error(Decoder* decoder, const char* detail);
