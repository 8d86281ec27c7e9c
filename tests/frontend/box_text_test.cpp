// What a message box shows of a text of any size: lines wrapped to the
// box's width, no more lines than a screen holds.
#include "box_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; i++) text += (i > 0 ? "\n" : "") + line + std::to_string(i);
    return text;
}

TEST(BoundedBoxText, WrapsLongLinesAndKeepsTheFirstLines) {
    const std::string word(60, 'w');
    const struct {
        const char* what;
        std::string message, shown;
        bool cut;
    } cases[] = {
        {"short lines stay", "Could not add \"a\".\nand 2 more.", "Could not add \"a\".\nand 2 more.", false},
        {"a line of the bound stays", std::string(BOX_LINE_MAX, 'x'), std::string(BOX_LINE_MAX, 'x'), false},
        {"wrapped at the last blank within the bound", word + " " + word + " " + word,
         word + " " + word + "\n" + word, false},
        {"no blank: cut at the bound", std::string(BOX_LINE_MAX + 10, 'x'),
         std::string(BOX_LINE_MAX, 'x') + "\n" + std::string(10, 'x'), false},
        {"as many lines as a box shows", Lines(BOX_LINES_MAX, "line "), Lines(BOX_LINES_MAX, "line "), false},
        {"one more: the last shown says there is more", Lines(BOX_LINES_MAX + 1, "line "),
         Lines(BOX_LINES_MAX - 1, "line ") + "\n...", true},
    };
    for (const auto& c : cases) {
        // The flag starts opposite to the expected answer, so the check passes only if
        // BoundedBoxText actually writes it.
        bool cut = !c.cut;
        std::string shown = BoundedBoxText(c.message.c_str(), &cut);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
    }
}

TEST(BoundedBoxText, EveryLineIsWithinTheBoundAndWholeCharacters) {
    std::string text = "x";
    // One ASCII byte followed by two-byte UTF-8 sequences, so a cut made purely by byte count
    // would land inside a character.
    for (size_t i = 0; i < BOX_LINE_MAX; i++) text += "\xc3\xa9";
    // A null flag pointer is accepted. The added newline lets the loop below pick up the last line
    // as well.
    std::string shown = BoundedBoxText(text.c_str(), nullptr) + "\n", joined;
    for (size_t start = 0, end; (end = shown.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = shown.substr(start, end - start);
        EXPECT_LE(line.size(), BOX_LINE_MAX);
        // A first byte of the form 10xxxxxx would be a continuation byte, meaning the wrap split a
        // character.
        EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80) << "a character was split";
        joined += line;
    }
    // This text has no blanks, so wrapping only inserts newlines; joining the lines must give back
    // the input unchanged.
    EXPECT_EQ(joined, text);
}

// 100,000 bytes on one line, or in thousands of lines: a box's worth.
TEST(BoundedBoxText, AHugeTextGivesABoxful) {
    for (const std::string& text : {std::string(100000, 'x'), std::string(100000, '\n')}) {
        bool cut = false;
        std::string shown = BoundedBoxText(text.c_str(), &cut);
        EXPECT_TRUE(cut);
        EXPECT_LE(shown.size(), BOX_LINES_MAX * (BOX_LINE_MAX + 1));
        // Exactly BOX_LINES_MAX - 1 newlines means exactly BOX_LINES_MAX lines, whether the input
        // was one huge line or nothing but line breaks.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), static_cast<long>(BOX_LINES_MAX - 1));
    }
}

}  // namespace
