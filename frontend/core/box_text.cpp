/*
 * Bounds text for a message box. Each newline-separated line is wrapped into pieces of at most
 * BOX_LINE_MAX bytes, cut at the last blank when there is one and otherwise outside a UTF-8
 * sequence. Once more than BOX_LINES_MAX lines exist the list ends with "...", which *cut reports.
 */
#include "box_text.h"

#include <cstring>
#include <vector>

namespace {

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Splits the line [begin, end) into pieces of at most BOX_LINE_MAX bytes.
// Stops once there are more lines than a box shows.
void WrapLine(const char* begin, const char* end, std::vector<std::string>* lines) {
    while (static_cast<size_t>(end - begin) > BOX_LINE_MAX && lines->size() <= BOX_LINES_MAX) {
        const char* limit = begin + BOX_LINE_MAX;
        const char* cut = limit;
        while (cut > begin && *cut != ' ') cut--;
        if (cut > begin) {
            lines->emplace_back(begin, cut);
            begin = cut + 1;  // the blank becomes the line break
            continue;
        }
        cut = limit;
        while (cut > begin + 1 && IsContinuation(*cut)) cut--;
        lines->emplace_back(begin, cut);
        begin = cut;
    }
    lines->emplace_back(begin, end);
}

}  // namespace

std::string BoundedBoxText(const char* message, bool* cut) {
    std::vector<std::string> lines;
    const char* begin = message;
    while (lines.size() <= BOX_LINES_MAX) {
        const char* end = strchr(begin, '\n');
        WrapLine(begin, end != nullptr ? end : begin + strlen(begin), &lines);
        if (end == nullptr) break;
        begin = end + 1;
    }
    bool tooMany = lines.size() > BOX_LINES_MAX;
    if (tooMany) {
        // E.g. were BOX_LINES_MAX 10 with 11 lines collected, 9 would stay and "..." becomes the
        // tenth.
        lines.resize(BOX_LINES_MAX - 1);
        lines.emplace_back("...");
    }
    if (cut != nullptr) *cut = tooMany;
    std::string text;
    for (size_t i = 0; i < lines.size(); i++) text += (i > 0 ? "\n" : "") + lines[i];
    return text;
}
