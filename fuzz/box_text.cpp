// Shapes arbitrary bytes (up to the first NUL) as a message box shows them
// and checks the bounds: no line longer than a box's, no more lines than a
// box shows, and the text kept whole when nothing was left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "box_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string message(reinterpret_cast<const char*>(data), size);
    message.resize(message.find('\0') == std::string::npos ? size : message.find('\0'));
    bool cut = false;
    std::string shown = BoundedBoxText(message.c_str(), &cut);
    size_t lines = 1, length = 0;
    std::string letters, original;  // the texts without their line breaks and blanks
    for (char c : shown) {
        if (c == '\n') {
            lines++;
            length = 0;
            continue;
        }
        if (++length > BOX_LINE_MAX) abort();
        if (c != ' ') letters += c;
    }
    if (lines > BOX_LINES_MAX) abort();
    for (char c : message)
        if (c != '\n' && c != ' ') original += c;
    if (!cut && letters != original) abort();
    return 0;
}
