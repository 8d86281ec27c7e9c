// The console: its 99-line history with and without the window, the level
// filter and the "Debug Level:" menu (real pointer), Clear, Close and what
// the window draws.
#include <gtest/gtest.h>

#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "globals.h"
#include "gui_fixture.h"
#include "help.h"
#include "help_topics.h"
#include "images.h"
#include "main_window.h"
#include "menu_panel.h"
#include "tree_view.h"

namespace {

std::vector<std::string> StoredTexts() {
    std::vector<std::string> texts;
    for (MyListLink* l = consoleLines.first; l; l = l->next)
        texts.push_back(MyList<ConsoleWindowLine>::Item(l)->text.Text());
    return texts;
}

// Black pixels in a rectangle of a widget's window.
int InkPixels(Widget w, int x, int y, int width, int height) {
    XImage* image = XGetImage(display, XtWindow(w), x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    int ink = 0;
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++)
            if (XGetPixel(image, i, j) == BlackPixelOfScreen(screen)) ink++;
    XDestroyImage(image);
    return ink;
}

Dimension WidgetWidth(Widget w) {
    Dimension width = 0;
    XtVaGetValues(w, XmNwidth, &width, nullptr);
    return width;
}

Dimension WidgetHeight(Widget w) {
    Dimension height = 0;
    XtVaGetValues(w, XmNheight, &height, nullptr);
    return height;
}

class ConsoleTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        UseEngine();
        ConnectWindows();
    }

    static ConsoleWindow* Window() { return static_cast<ConsoleWindow*>(consoleWindow); }

    // Opens the window as the Windows menu does and waits until it shows.
    ConsoleWindow* Open() {
        MenuPanel::ConsoleCallback(nullptr, nullptr, nullptr);
        EXPECT_NE(consoleWindow, nullptr);
        EXPECT_TRUE(WaitViewable(Window()->drawingArea));
        return Window();
    }

    Widget Child(const char* name) { return XtNameToWidget(consoleWindow->GetShell(), name); }

    Widget OptionMenu() { return Child("*option_menu"); }

    // Chooses a level in the window's "Debug Level:" menu with the pointer.
    void ChooseLevel(int level) {
        Widget pulldown = nullptr;
        XtVaGetValues(OptionMenu(), XmNsubMenuId, &pulldown, nullptr);
        std::string name = "button_" + std::to_string(level);
        Widget item = XtNameToWidget(pulldown, name.c_str());
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(ChooseMenuItem(XmOptionButtonGadget(OptionMenu()), item));
        PumpUntil([&] { return consoleDebugLevel == level; }, 2000);
    }

    // The next command must be one SET_DEBUG_LEVEL with `level`, and nothing after it.
    void ExpectOneSetDebugLevel(int level) {
        ControlMessage m;
        ASSERT_TRUE(engine->NextCommand(&m));
        EXPECT_EQ(m.code, CV_MSG_SET_DEBUG_LEVEL);
        EXPECT_EQ(m.debug_level.level, level);
        EXPECT_TRUE(engine->DrainCodes().empty());
    }
};

// The hundredth line drops the first, with the window closed and open.
TEST_F(ConsoleTest, HundredLinesLeaveNinetyNineFromTheSecond) {
    for (bool windowOpen : {false, true}) {
        SCOPED_TRACE(windowOpen ? "window open" : "window closed");
        ConsoleLinesInit();
        if (windowOpen) Open();
        for (int i = 1; i <= 100; i++) ConsolePrint(0, 0, ("line " + std::to_string(i)).c_str());
        std::vector<std::string> texts = StoredTexts();
        ASSERT_EQ(texts.size(), 99u);
        EXPECT_EQ(texts.front(), "line 2");
        EXPECT_EQ(texts.back(), "line 100");
        EXPECT_EQ(MyList<ConsoleWindowLine>::Item(consoleLines.first)->prefix, "0 ");
        if (windowOpen) {
            EXPECT_EQ(WidgetHeight(Window()->drawingArea), 99 * Window()->lineSpacing);
            consoleWindow->Close();
            PumpUntil([] { return consoleWindow == nullptr; });
        }
    }
}

// A line above the level is lost for good; every choice in the menu sends
// exactly one SET_DEBUG_LEVEL, also a choice of the level already set.
TEST_F(ConsoleTest, DebugLevelMenuFiltersLinesAndSetsTheEngineLevel) {
    Open();
    ConsolePrint(7, 4, "level four at zero");
    EXPECT_TRUE(StoredTexts().empty());

    ChooseLevel(3);
    EXPECT_EQ(consoleDebugLevel, 3);
    ExpectOneSetDebugLevel(3);
    ConsolePrint(7, 4, "level four at three");
    ConsolePrint(7, 3, "level three at three");
    EXPECT_EQ(StoredTexts(), std::vector<std::string>{"level three at three"});
    EXPECT_EQ(MyList<ConsoleWindowLine>::Item(consoleLines.first)->prefix, "3 ");
    EXPECT_EQ(MyList<ConsoleWindowLine>::Item(consoleLines.first)->source, 7);

    ChooseLevel(4);
    ExpectOneSetDebugLevel(4);
    EXPECT_EQ(StoredTexts(), std::vector<std::string>{"level three at three"});

    ChooseLevel(4);
    ExpectOneSetDebugLevel(4);
}

// Lines printed while the window is closed are drawn when it opens again, and
// the menu shows the level chosen last; Close clears the slot.
TEST_F(ConsoleTest, LinesPrintedWhileClosedAppearOnOpening) {
    Open();
    ChooseLevel(2);
    ExpectOneSetDebugLevel(2);
    ClickWidget(Child("*Close"));
    ASSERT_TRUE(PumpUntil([] { return consoleWindow == nullptr; }));

    ConsolePrint(0, 0, "first while closed");
    ConsolePrint(0, 2, "second while closed");
    ConsolePrint(0, 1, "third while closed");
    ASSERT_EQ(StoredTexts().size(), 3u);

    ConsoleWindow* window = Open();
    int spacing = window->lineSpacing;
    EXPECT_EQ(spacing, fixedFont->ascent + fixedFont->descent + 1);
    EXPECT_EQ(WidgetHeight(window->drawingArea), 3 * spacing);
    EXPECT_EQ(WidgetWidth(window->drawingArea), consoleWidth);
    ASSERT_TRUE(PumpUntil([&] { return InkPixels(window->drawingArea, 0, 2 * spacing, consoleWidth, spacing) > 0; }));
    for (int row = 0; row < 3; row++) {
        // The prefix left of the text column, the text right of it.
        EXPECT_GT(InkPixels(window->drawingArea, 0, row * spacing, consoleTextX, spacing), 0) << row;
        EXPECT_GT(InkPixels(window->drawingArea, consoleTextX, row * spacing, consoleWidth - consoleTextX, spacing), 0)
            << row;
    }

    Widget shown = nullptr;
    Widget pulldown = nullptr;
    XtVaGetValues(OptionMenu(), XmNsubMenuId, &pulldown, XmNmenuHistory, &shown, nullptr);
    EXPECT_EQ(shown, XtNameToWidget(pulldown, "button_2"));
}

// After Clear the area is white and one row high; the next line is drawn at the top.
TEST_F(ConsoleTest, ClearLeavesOneWhiteRow) {
    ConsoleWindow* window = Open();
    for (int i = 0; i < 5; i++) ConsolePrint(0, 0, "some text to clear");
    Widget clip = XtParent(window->drawingArea);
    ASSERT_TRUE(PumpUntil([&] { return InkPixels(clip, 0, 0, 50, 5 * window->lineSpacing) > 0; }));

    ClickWidget(Child("*Clear"));
    ASSERT_TRUE(PumpUntil([] { return consoleLines.Count() == 0; }));
    EXPECT_EQ(consoleWidth, 1);
    EXPECT_EQ(WidgetWidth(window->drawingArea), 1);
    EXPECT_EQ(WidgetHeight(window->drawingArea), window->lineSpacing);
    EXPECT_TRUE(PumpUntil([&] { return InkPixels(clip, 0, 0, 100, 5 * window->lineSpacing) == 0; }));
    EXPECT_EQ(PixelAt(clip, 50, 2 * window->lineSpacing), WhitePixelOfScreen(screen));

    ConsolePrint(0, 0, "after clear");
    EXPECT_TRUE(PumpUntil([&] { return InkPixels(window->drawingArea, 0, 0, consoleWidth, window->lineSpacing) > 0; }));
    EXPECT_EQ(WidgetHeight(window->drawingArea), window->lineSpacing);
}

// When the widest line is dropped the area shrinks to the widest remaining one.
TEST_F(ConsoleTest, AreaShrinksWhenTheWidestLineIsDropped) {
    ConsoleWindow* window = Open();
    ConsolePrint(0, 0, std::string(120, 'w').c_str());
    int wide = consoleWidth;
    EXPECT_EQ(wide, XTextWidth(fixedFont, std::string(120, 'w').c_str(), 120) + consoleTextX);
    for (int i = 0; i < 98; i++) ConsolePrint(0, 0, "narrow");
    EXPECT_EQ(consoleWidth, wide);
    ConsolePrint(0, 0, "narrower");  // the hundredth: the wide line goes
    int narrow = XTextWidth(fixedFont, "narrower", 8) + consoleTextX;
    EXPECT_EQ(consoleWidth, narrow);
    EXPECT_EQ(WidgetWidth(window->drawingArea), narrow);
}

// A new line scrolls the area so that the last line is in view.
TEST_F(ConsoleTest, NewLinesScrollIntoView) {
    ConsoleWindow* window = Open();
    for (int i = 0; i < 60; i++) ConsolePrint(0, 0, ("line " + std::to_string(i)).c_str());
    PumpIdle();
    int value, slider, increment, page, maximum;
    XmScrollBarGetValues(window->scrollBar, &value, &slider, &increment, &page);
    XtVaGetValues(window->scrollBar, XmNmaximum, &maximum, nullptr);
    EXPECT_LT(slider, 60 * window->lineSpacing);
    EXPECT_EQ(value + slider, maximum);
}

// With "-debug" every message, sent or received, is a line; the engine's
// debug notifications keep their source and level and pass the level filter.
TEST_F(ConsoleTest, EngineMessagesReachTheConsole) {
    debugMessages = true;
    engine->Connect();
    Open();
    ChooseLevel(1);
    ExpectOneSetDebugLevel(1);
    engine->Notify(CV_MSG_NOTIFY_PONG, 7);
    engine->Notify(CV_MSG_NOTIFY_DEBUG, 3, 1, "kept at level one");
    engine->Notify(CV_MSG_NOTIFY_DEBUG, 3, 2, "dropped at level two");
    ASSERT_TRUE(PumpUntil([] { return consoleLines.Count() == 5; }));
    PumpFor(100);
    std::vector<std::string> texts = StoredTexts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "MSG command set debug level [1]");
    EXPECT_EQ(texts[1].rfind("MSG notify pong", 0), 0u) << texts[1];
    EXPECT_EQ(texts[2].rfind("MSG notify debug", 0), 0u) << texts[2];
    EXPECT_EQ(texts[3], "kept at level one");
    EXPECT_EQ(texts[4].rfind("MSG notify debug", 0), 0u) << texts[4];
    const ConsoleWindowLine* kept = MyList<ConsoleWindowLine>::Item(consoleLines.first->next->next->next);
    EXPECT_EQ(kept->source, 3);
    EXPECT_EQ(kept->prefix, "1 ");
}

// A line of any length is stored whole; the area stops at the largest size X can draw.
TEST_F(ConsoleTest, OverlongLineIsStoredWhole) {
    ConsoleWindow* window = Open();
    std::string huge(200000, 'x');
    ConsolePrint(0, 0, huge.c_str());
    ConsolePrint(0, 0, nullptr);
    PumpIdle();
    ASSERT_EQ(StoredTexts().size(), 2u);
    EXPECT_EQ(StoredTexts()[0].size(), huge.size());
    EXPECT_EQ(StoredTexts()[1], "");
    EXPECT_EQ(WidgetWidth(window->drawingArea), 32767);
    EXPECT_GT(InkPixels(window->drawingArea, consoleTextX, 0, 40, window->lineSpacing), 0);
}

TEST_F(ConsoleTest, HelpOpensTheConsoleEntry) {
    RegisterHelpTopics();
    Open();
    Widget help = Child("*Help");
    ASSERT_NE(help, nullptr);
    ClickWidget(help);
    ASSERT_TRUE(PumpUntil([] { return helpWindow != nullptr; }));
    TreeItem* selected = static_cast<HelpWindow*>(helpWindow)->tree->GetSelectedItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_STREQ(selected->text, "Console");
    EXPECT_NE(consoleWindow, nullptr);
}

}  // namespace
