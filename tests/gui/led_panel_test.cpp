// The LED display read back from the screen: what each setter draws, at the
// places the layout gives for the initial width of 350 pixels (elapsed colon
// 83, total colon 207, state icon 260, stream information 281), and drops
// from a drag source of our own driven by real pointer input.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "globals.h"
#include "gui_fixture.h"
#include "images.h"
#include "led_panel.h"
#include "main_window.h"
#include "playlist_panel.h"

namespace {

const unsigned long kBlack = 0x000000, kWhite = 0xffffff, kRed = 0xff0000;
const unsigned long kUnlitSegment = 0x500000;  // digits' dark segments
const unsigned long kDim = 0x800000;           // labels' and icons' dark parts

// Where each of the seven segments (a to g: top, upper right, lower right,
// bottom, lower left, upper left, middle) of a digit image can be read.
struct DigitFamily {
    int x[7], y[7];
    unsigned long unlit;
};
const DigitFamily big = {{12, 20, 20, 12, 3, 3, 12}, {2, 8, 22, 28, 22, 8, 15}, kUnlitSegment};
const DigitFamily medium = {{8, 13, 13, 8, 2, 2, 8}, {2, 5, 15, 18, 15, 5, 10}, kUnlitSegment};
const DigitFamily small = {{2, 4, 4, 2, 0, 0, 2}, {0, 2, 6, 8, 6, 2, 4}, kBlack};
const char* const litSegments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};

// Top-left corners of the images at width 350 (digits 31, 21 and 9 pixels high).
const int elapsedX[4] = {23, 51, 91, 119}, elapsedY = LedImageTop(LED_ELAPSED_ROW, 31);
const int totalX[4] = {167, 185, 213, 231}, totalY = LedImageTop(LED_TOTAL_ROW, 21);
const int kbpsX[3] = {281, 289, 297}, kbpsY = LedImageTop(LED_KBPS_ROW, 9);
const int khzX[2] = {289, 297}, khzY = LedImageTop(LED_KHZ_ROW, 9);
const int modeX = 171, modeY = 8;
const int stateX = 260, stateY = 12;

class LedPanelTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        panel = UsePanel(ledPanel);  // after the images exist, as at start-up
        panel->Create(topLevel);
    }

    // Maps the panel and waits for its first full drawing.
    void Show() {
        XtRealizeWidget(topLevel);
        ASSERT_TRUE(WaitViewable(panel->drawingArea));
        ASSERT_TRUE(PumpUntil([this] { return Pixel(83, 20) == kRed; })) << "the elapsed colon was not drawn";
    }

    unsigned long Pixel(int x, int y) { return PixelAt(panel->drawingArea, x, y); }

    // The digit whose lit segments show at (x, y); -1 when the segments match
    // no digit, -2 when one of them is neither lit nor unlit.
    int DigitAt(int x, int y, const DigitFamily& family) {
        std::string lit;
        for (int s = 0; s < 7; s++) {
            unsigned long p = Pixel(x + family.x[s], y + family.y[s]);
            if (p == kRed)
                lit += static_cast<char>('a' + s);
            else if (p != family.unlit)
                return -2;
        }
        for (int d = 0; d < 10; d++)
            if (lit == litSegments[d]) return d;
        return -1;
    }

    // The four digits of a time: elapsed (big) or total (medium).
    std::vector<int> TimeDigits(bool elapsed) {
        std::vector<int> digits;
        for (int i = 0; i < 4; i++)
            digits.push_back(elapsed ? DigitAt(elapsedX[i], elapsedY, big) : DigitAt(totalX[i], totalY, medium));
        return digits;
    }

    // How many pixels of the rectangle have the given value.
    int CountPixels(int x, int y, int w, int h, unsigned long value) {
        XImage* image = XGetImage(display, XtWindow(panel->drawingArea), x, y, w, h, AllPlanes, ZPixmap);
        if (image == nullptr) return -1;
        int count = 0;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) count += XGetPixel(image, i, j) == value;
        XDestroyImage(image);
        return count;
    }

    std::string ShellTitle() {
        char* name = nullptr;
        std::string title;
        if (XFetchName(display, XtWindow(topLevel), &name) && name) title = name;
        if (name) XFree(name);
        return title;
    }

    LedPanel* panel = nullptr;
};

TEST_F(LedPanelTest, ImagesHaveTheirSizes) {
    struct Case {
        const char* name;
        ImageSize size;
        unsigned width, height;
    } cases[] = {
        {"treeCurrentIcon", treeCurrentIconSize, 16, 16}, {"treePlayedIcon", treePlayedIconSize, 16, 16},
        {"aboutLogo", aboutLogoSize, 276, 112},           {"bigDigits", bigDigitsSize, 24, 31},
        {"bigColon", bigColonSize, 9, 21},                {"mediumDigits", mediumDigitsSize, 16, 21},
        {"mediumColon", mediumColonSize, 9, 21},          {"smallDigits", smallDigitsSize, 5, 9},
        {"khzLabel", khzLabelSize, 15, 9},                {"kbpsLabel", kbpsLabelSize, 19, 11},
        {"stereoLabel", stereoLabelSize, 73, 9},          {"monoLabel", monoLabelSize, 73, 9},
        {"stateIcons", stateIconsSize, 10, 27},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.size.width, c.width) << c.name;
        EXPECT_EQ(c.size.height, c.height) << c.name;
    }
    EXPECT_EQ(panel->minimumWidth, 255);
    EXPECT_EQ(lineHeight, fixedFont->ascent + fixedFont->descent + 4);
    Dimension width = 0, height = 0;
    XtVaGetValues(panel->drawingArea, XmNwidth, &width, XmNheight, &height, nullptr);
    EXPECT_EQ(width, 350);
    EXPECT_EQ(height, lineHeight + 44);
}

TEST_F(LedPanelTest, TimesShowMinutesAndSeconds) {
    Show();
    EXPECT_EQ(TimeDigits(true), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(TimeDigits(false), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(Pixel(207, totalY + 6), kRed) << "total colon";

    const unsigned char hms[3] = {1, 2, 34};
    panel->SetTime(hms, 3725);
    EXPECT_EQ(TimeDigits(true), std::vector<int>({6, 2, 3, 4}));
    EXPECT_EQ(TimeDigits(false), std::vector<int>({6, 2, 0, 5}));

    const unsigned char hundred[3] = {1, 40, 0};
    panel->SetTime(hundred, 6000);
    EXPECT_EQ(TimeDigits(true), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(TimeDigits(false), std::vector<int>({0, 0, 0, 0}));
}

TEST_F(LedPanelTest, StreamInformationAndMode) {
    Show();
    struct Case {
        unsigned frequency, bitrate;
        int mode;
        std::vector<int> digits;  // kHz tens and units, kbps hundreds (-1: blank), tens and units
        bool mono;
    } cases[] = {
        {44100, 128, 0, {4, 4, 1, 2, 8}, false},
        {22050, 64, 3, {2, 2, -1, 6, 4}, true},  // 128 to 64 blanks the hundreds
        {8000, 1411, 1, {0, 8, 4, 1, 1}, false},
    };
    for (const Case& c : cases) {
        panel->SetStreamInfo(c.frequency, c.bitrate, c.mode);
        std::vector<int> digits;
        for (int x : khzX) digits.push_back(DigitAt(x, khzY, small));
        for (int x : kbpsX) digits.push_back(DigitAt(x, kbpsY, small));
        EXPECT_EQ(digits, c.digits) << c.frequency << " " << c.bitrate;
        if (c.digits[2] < 0) {
            EXPECT_EQ(CountPixels(kbpsX[0], kbpsY, 5, 9, kBlack), 45) << c.bitrate;
        }
        EXPECT_EQ(Pixel(modeX, modeY), c.mono ? kRed : kDim) << "MONO, mode " << c.mode;
        EXPECT_EQ(Pixel(modeX + 39, modeY), c.mono ? kDim : kRed) << "STEREO, mode " << c.mode;
    }
}

TEST_F(LedPanelTest, StateIconLightsTriangleOrPauseSign) {
    Show();
    // A pixel of the play triangle, its neighbour, and one of the pause sign.
    auto icon = [this] {
        return std::vector<unsigned long>{Pixel(stateX + 4, stateY + 6), Pixel(stateX + 5, stateY + 6),
                                          Pixel(stateX + 2, stateY + 20)};
    };
    EXPECT_EQ(icon(), std::vector<unsigned long>({kDim, kDim, kDim})) << "stopped at first";
    struct Case {
        int state;
        std::vector<unsigned long> pixels;
    } cases[] = {
        {LED_PLAYING, {kRed, kRed, kDim}},
        {LED_PAUSED, {kDim, kDim, kRed}},
        {LED_SEEKING, {kRed, kDim, kRed}},  // a checker of both
        {LED_STOPPED, {kDim, kDim, kDim}},
    };
    for (const Case& c : cases) {
        panel->SetState(c.state);
        EXPECT_EQ(icon(), c.pixels) << c.state;
    }

    // The stored state again draws nothing: paint over the icon and look.
    GC gc = XCreateGC(display, XtWindow(panel->drawingArea), 0, nullptr);
    XSetForeground(display, gc, WhitePixelOfScreen(screen));
    XFillRectangle(display, XtWindow(panel->drawingArea), gc, stateX, stateY, 10, 27);
    XFreeGC(display, gc);
    panel->SetState(LED_STOPPED);
    EXPECT_EQ(CountPixels(stateX, stateY, 10, 27, kWhite), 270);
    panel->SetState(LED_PLAYING);
    EXPECT_EQ(CountPixels(stateX, stateY, 10, 27, kWhite), 0);
}

TEST_F(LedPanelTest, TitleRowAndShellTitle) {
    panel->SetTitle(MyString("early"));  // before the window exists: the window shows it from the start
    Show();
    EXPECT_EQ(ShellTitle(), "Ostrel - early");
    const int rowY = 44, textWidth = XTextWidth(fixedFont, "early", 5);
    EXPECT_GT(CountPixels(5, rowY, textWidth, lineHeight, kWhite), 0) << "drawn by the first expose";

    panel->SetTitle(MyString("-"));
    EXPECT_STREQ(panel->title.Text(), "Standard Input");
    EXPECT_EQ(ShellTitle(), "Ostrel - Standard Input");
    const int width = XTextWidth(fixedFont, "Standard Input", 14);
    EXPECT_GT(CountPixels(5, rowY, width, lineHeight, kWhite), 0);
    EXPECT_EQ(CountPixels(0, rowY, 5, lineHeight, kWhite), 0) << "the text starts at x 5";
    EXPECT_EQ(CountPixels(5 + width, rowY, 350 - 5 - width, lineHeight, kWhite), 0);

    panel->SetTitle(MyString());
    EXPECT_EQ(ShellTitle(), "Ostrel");
    EXPECT_EQ(CountPixels(0, rowY, 350, lineHeight, kBlack), 350 * lineHeight);
}

TEST_F(LedPanelTest, ExposeAndResizeRedrawFromTheStoredValues) {
    Show();
    const unsigned char hms[3] = {0, 12, 34};
    panel->SetTime(hms, 754);
    panel->SetStreamInfo(32000, 256, 0);
    panel->SetState(LED_PLAYING);
    panel->SetTitle(MyString("Song"));

    XClearArea(display, XtWindow(panel->drawingArea), 0, 0, 0, 0, True);
    ASSERT_TRUE(PumpUntil([this] { return Pixel(83, 20) == kRed; }));
    EXPECT_EQ(TimeDigits(true), std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(TimeDigits(false), std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(DigitAt(kbpsX[0], kbpsY, small), 2);
    EXPECT_EQ(DigitAt(khzX[0], khzY, small), 3);
    EXPECT_EQ(Pixel(stateX + 4, stateY + 6), kRed);
    EXPECT_GT(CountPixels(5, 44, 40, lineHeight, kWhite), 0);

    // Width 450: q = 48, elapsed colon 108, state icon 329, stream information 356.
    XtVaSetValues(topLevel, XmNwidth, 450, nullptr);
    ASSERT_TRUE(PumpUntil([this] { return panel->width == 450 && Pixel(108, 20) == kRed; })) << panel->width;
    EXPECT_EQ(DigitAt(48, elapsedY, big), 1);
    EXPECT_EQ(DigitAt(144, elapsedY, big), 4);
    EXPECT_EQ(Pixel(329 + 4, stateY + 6), kRed);
    EXPECT_EQ(DigitAt(356, kbpsY, small), 2);
}

TEST_F(LedPanelTest, InvalidStateEndsTheProgram) {
    EXPECT_EXIT(panel->SetState(4), testing::ExitedWithCode(1), "\\[LED_PANEL\\] Invalid State\\.\n");
    EXPECT_EXIT(panel->SetState(-1), testing::ExitedWithCode(1), "\\[LED_PANEL\\] Invalid State\\.\n");
}

// An album file of two tracks in a folder of its own, and a playlist that
// holds one stream before the drop.
class LedDropTest : public LedPanelTest {
protected:
    void SetUp() override {
        LedPanelTest::SetUp();
        if (IsSkipped()) return;
        UsePanel(playlistPanel);  // not created: the drop's destination only
        ConnectPanels();
        playlistPanel->playlist.AddUrl(before);
        Show();
    }

    const char* const before = "http://host/before.mp3";
    AlbumFile albumFile;
    const std::string& dir = albumFile.dir;
    const std::string& album = albumFile.path;
};

TEST_F(LedDropTest, AlbumReplacesThePlaylist) {
    DragSource source("ALBUM { LOCATION \"" + album + "\" }", {"CORVANE_ALBUM"});
    ASSERT_TRUE(source.DragTo(panel->drawingArea, 100, 30)) << source.said;
    EXPECT_NE(source.said.find("drop success"), std::string::npos) << source.said;
    EXPECT_EQ(PlaylistLocations(), std::vector<std::string>({dir + "/1.mp3", dir + "/2.mp3"}));
}

TEST_F(LedDropTest, TitleIsOnlyPrinted) {
    const std::string text = "TRACK { CONTENT \"" + dir + "/1.mp3\" }";
    DragSource source(text, {"STRING", "CORVANE_TITLE"});
    testing::internal::CaptureStdout();
    bool dragged = source.DragTo(panel->drawingArea, 200, 50);
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dragged) << source.said;
    EXPECT_NE(source.said.find("drop success"), std::string::npos) << source.said;
    EXPECT_EQ(printed, "I received " + std::to_string(text.size()) + " bytes:\n" + text + "\n");
    EXPECT_EQ(PlaylistLocations(), std::vector<std::string>({before}));
}

TEST_F(LedDropTest, UnusableAlbumTextKeepsThePlaylistAndShowsTheError) {
    DragSource source("ALBUM { LOCATION ", {"CORVANE_ALBUM"});
    ASSERT_TRUE(source.DragTo(panel->drawingArea, 100, 30)) << source.said;
    EXPECT_EQ(PlaylistLocations(), std::vector<std::string>({before}));
    std::string title;
    EXPECT_EQ(MessageBoxText(&title), "Error in drop value.");
    EXPECT_EQ(title, "Ostrel");
}

TEST_F(LedDropTest, OtherTargetsAreRefused) {
    DragSource source("ALBUM { LOCATION \"" + album + "\" }", {"STRING"});
    ASSERT_TRUE(source.DragTo(panel->drawingArea, 100, 30)) << source.said;
    EXPECT_NE(source.said.find("drop failure"), std::string::npos) << source.said;
    EXPECT_EQ(PlaylistLocations(), std::vector<std::string>({before}));
}

}  // namespace
