// The player's version text: "-v" prints it, the About window shows it.
#pragma once

const char* const versionText = "Ostrel MPEG layer I,II,III Motif Player Version 1.0b";
