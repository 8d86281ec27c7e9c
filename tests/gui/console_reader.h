// The console of a real player program, read from outside as it draws it.
#pragma once

#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/Xlib.h>

#include <string>

#include "player_process.h"

// Opens the window "Ostrel Console" of `program` (its main window `main`)
// from the Windows menu, makes it tall enough to show every line and counts
// the lines that begin with `text`, as drawn there; -1 (with `why`) when
// they cannot be read.
int ConsoleLinesBeginning(PlayerProcess& program, Window main, const char* text, std::string* why);
