// What a message box shows of a text that may come from outside (names,
// remote commands, datagrams, engine reports, file contents): no more lines
// and no longer lines than a box can show on any screen, so that its OK
// button stays within reach.
#pragma once

#include <cstddef>
#include <string>

// A box that names inputs names at most this many, then says how many more.
const size_t BOX_NAMES_SHOWN = 10;
// A line longer than this many bytes is wrapped.
const size_t BOX_LINE_MAX = 140;
// A box shows at most this many lines; the last of them says that the rest
// were left out.
const size_t BOX_LINES_MAX = 24;

// `message` as a box shows it: each line longer than BOX_LINE_MAX bytes
// wrapped after its last blank within the bound (or at the bound, never
// inside a UTF-8 character), and, when that makes more than BOX_LINES_MAX
// lines, the first BOX_LINES_MAX - 1 of them and the line "...". `cut`
// (may be NULL) is set to whether lines were left out.
std::string BoundedBoxText(const char* message, bool* cut);
