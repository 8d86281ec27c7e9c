// The file input module: reads the MPEG stream from a local file, or from
// standard input for the name "-". Accepts every name, so it is registered
// first and asked last.
#pragma once

#include "decoder.h"

// Fills slots probe to get_size of `table`. Returns 0.
int file_input_module_register(InputModule* table);
