// The preferences store's plain functions (no toolkit), so that tests and the
// fuzzer reach them: reading a setting from the tree read from the file, and
// showing a path in a box; and the values that stand for settings the file
// does not hold.
#pragma once

#include <cstddef>
#include <string>

class CvmlObject;

// The DATABASE_EDITOR and BROWSER commands (a "%s" in the browser's stands
// for the page's address) while the preferences name none.
const char* const DEFAULT_DATABASE_EDITOR = "ostreldb";
const char* const DEFAULT_BROWSER = "netscape %s";

// Longest path, in bytes, that the store's boxes show whole.
const size_t PREFERENCES_SHOWN_PATH = 120;

// The first direct child of `root` whose type word is `key`, or NULL (also
// for a root that is not a list).
CvmlObject* FindPreference(CvmlObject* root, const char* key);

// `text` as a decimal int (leading blanks and a sign allowed, "" is 0); false
// when anything follows the number or it is out of the int range.
bool ParsePreferenceInt(const char* text, int* value);

// The int stored under `key`, or `defaultValue` when the key is absent or its
// value does not parse.
int PreferenceInt(CvmlObject* root, const char* key, int defaultValue);

// `path` as a box shows it: one longer than `longest` bytes loses its middle
// to "...", so that the box keeps its buttons on the screen. Cuts fall between
// UTF-8 characters.
std::string ShownPath(const char* path, size_t longest = PREFERENCES_SHOWN_PATH);
