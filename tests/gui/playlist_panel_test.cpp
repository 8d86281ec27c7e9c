// The playlist panel on a real X server: real pointer input on its buttons,
// toggles and tree rows, the tree rows and icons it keeps for the model's
// events, and the exact engine commands that reach a scripted engine.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <Xm/Frame.h>
#include <Xm/ToggleB.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine_link.h"
#include "globals.h"
#include "gui_fixture.h"
#include "led_panel.h"
#include "playlist_panel.h"

namespace {

// A command as the test compares it: its code and, where it has one, its name.
typedef std::pair<int, std::string> Command;

const char* const kUrls[] = {"http://a/1.mp3", "http://a/2.mp3", "http://b/3.mp3"};

class PlaylistPanelTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        UseEngine();
        guiPlayerState = GUI_STOPPED;
        pendingInputName = "";
        UsePanel(ledPanel);  // not created: it only stores the title
        XtVaSetValues(topLevel, XmNwidth, 500, XmNheight, 300, nullptr);
        Widget frame = XtVaCreateManagedWidget("driver_frame", xmFrameWidgetClass, topLevel, nullptr);
        panel = UsePanel(playlistPanel);
        panel->Create(frame);
        XtRealizeWidget(topLevel);
        ASSERT_TRUE(WaitViewable(panel->tree->drawingArea));
        PumpIdle();
        XFontStruct* font = XLoadQueryFont(display, "fixed");
        ASSERT_NE(font, nullptr);
        rowHeight = font->ascent + font->descent + 4;
        XFreeFont(display, font);
    }

    // Adds the three URLs (two hosts: two groups) and reads what that sent.
    std::vector<Command> AddThree() {
        for (const char* url : kUrls) EXPECT_EQ(panel->Add(const_cast<char*>(url)), 1);
        return Commands();
    }

    // Every command sent so far, waiting a little for stragglers.
    std::vector<Command> Commands() {
        std::vector<Command> commands;
        ControlMessage m;
        while (engine->NextCommand(&m, 200)) {
            bool named = m.code == CV_MSG_COMMAND_INPUT_OPEN || m.code == CV_MSG_SET_INPUT_NAME;
            commands.push_back({m.code, named ? m.name.name : ""});
        }
        return commands;
    }

    // The row whose text is `text`, over all rows in order.
    TreeItem* Row(const char* text) {
        for (TreeItem* item = panel->tree->GetFirstItem(); item; item = panel->tree->GetNextItem(item))
            if (std::string(panel->tree->GetItemText(item)) == text) return item;
        return nullptr;
    }
    std::vector<std::string> RowTexts() {
        std::vector<std::string> texts;
        for (TreeItem* item = panel->tree->GetFirstItem(); item; item = panel->tree->GetNextItem(item))
            texts.push_back(panel->tree->GetItemText(item));
        return texts;
    }

    // A real click on a row (every row open, none scrolled away); a single
    // click, unless it comes at once after another on the same row.
    void ClickRow(TreeItem* row) {
        int index = 0;
        for (TreeItem* item = panel->tree->GetFirstItem(); item != row; item = panel->tree->GetNextItem(item))
            index++;
        ClickWidget(panel->tree->drawingArea, 1, 60, index * rowHeight + rowHeight / 2);
    }
    void SingleClickRow(TreeItem* row) {
        // Presses on the tree within 199 ms of the last single one make a double click.
        PumpFor(250);
        ClickRow(row);
    }
    void DoubleClickRow(TreeItem* row) {
        SingleClickRow(row);
        ClickRow(row);
    }

    Widget Button(const char* name) {
        Widget w = XtNameToWidget(topLevel, (std::string("*button_form.") + name).c_str());
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    PlaylistPanel* panel = nullptr;
    int rowHeight = 0;
};

TEST_F(PlaylistPanelTest, GroupsAndElementsBecomeRows) {
    AddThree();
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"http://a", "1.mp3", "2.mp3", "http://b", "3.mp3"}));
    TreeItem* group = Row("http://a");
    EXPECT_TRUE(panel->tree->IsItemOpen(group));
    EXPECT_EQ(panel->tree->GetItemData(group), panel->playlist.firstGroup);
    EXPECT_EQ(panel->tree->GetItemIcon(Row("1.mp3")), 0);  // current
    EXPECT_EQ(panel->tree->GetItemIcon(Row("2.mp3")), -1);
    EXPECT_EQ(panel->tree->GetItemData(Row("3.mp3")), panel->playlist.lastGroup->firstElement);
}

TEST_F(PlaylistPanelTest, StandardInputIsShownByName) {
    ASSERT_EQ(panel->Add(const_cast<char*>("-")), 1);
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"system", "Standard Input"}));
    EXPECT_EQ(Commands(), (std::vector<Command>{{CV_MSG_COMMAND_INPUT_OPEN, "-"}}));
    EXPECT_STREQ(ledPanel->title.Text(), "Standard Input");
}

// CurrentChanged by case: what is sent, the GUI player state and the
// location kept for the engine's READY afterwards.
TEST_F(PlaylistPanelTest, CurrentChangedCommandsTheEngine) {
    struct Case {
        const char* name;
        int stateBefore;
        std::function<void(PlaylistPanel*)> action;
        std::vector<Command> sent;
        int stateAfter;
        const char* pending;
        const char* title;
    } cases[] = {
        {"the list became empty", GUI_PLAYING, [](PlaylistPanel* p) { p->Clear(); }, {{CV_MSG_COMMAND_STOP, ""}},
         GUI_STOPPED, "", ""},
        {"past the end without loop", GUI_PLAYING,
         [](PlaylistPanel* p) {
             for (int i = 0; i < 3; i++) p->Next();
         },
         {{CV_MSG_COMMAND_INPUT_OPEN, "http://a/2.mp3"},
          {CV_MSG_COMMAND_INPUT_OPEN, "http://b/3.mp3"},
          {CV_MSG_COMMAND_STOP, ""},
          {CV_MSG_COMMAND_INPUT_CLOSE, ""},
          {CV_MSG_SET_INPUT_NAME, "http://a/1.mp3"}},
         GUI_STOPPED, "", "http://a/1.mp3"},
        {"engine ready", GUI_PAUSED, [](PlaylistPanel* p) { p->Next(); },
         {{CV_MSG_COMMAND_INPUT_OPEN, "http://a/2.mp3"}}, GUI_PAUSED, "", "http://a/2.mp3"},
        {"engine not ready", GUI_NOT_READY, [](PlaylistPanel* p) { p->Next(); }, {}, GUI_NOT_READY,
         "http://a/2.mp3", "http://a/2.mp3"},
        // The list emptied before READY leaves nothing to open on READY.
        {"emptied before ready", GUI_NOT_READY, [](PlaylistPanel* p) { p->Clear(); }, {{CV_MSG_COMMAND_STOP, ""}},
         GUI_STOPPED, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guiPlayerState = c.stateBefore;
        pendingInputName = "";
        panel->Clear();
        guiPlayerState = c.stateBefore;
        for (const char* url : kUrls) panel->Add(const_cast<char*>(url));
        if (c.stateBefore == GUI_PLAYING) SendToEngine(CV_MSG_COMMAND_PLAY);  // as the state says
        Commands();
        c.action(panel);
        EXPECT_EQ(Commands(), c.sent);
        EXPECT_EQ(guiPlayerState, c.stateAfter);
        EXPECT_STREQ(pendingInputName.Text(), c.pending);
        EXPECT_STREQ(ledPanel->title.Text(), c.title);
    }
}

// Before READY the first input waits in pendingInputName, later ones replace it.
TEST_F(PlaylistPanelTest, LocationsWaitForTheEngine) {
    guiPlayerState = GUI_NOT_READY;
    EXPECT_TRUE(AddThree().empty());
    EXPECT_STREQ(pendingInputName.Text(), "http://a/1.mp3");
    panel->Next();
    EXPECT_STREQ(pendingInputName.Text(), "http://a/2.mp3");
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(panel->tree->GetItemIcon(Row("1.mp3")), 1);
    EXPECT_EQ(panel->tree->GetItemIcon(Row("2.mp3")), 0);
}

TEST_F(PlaylistPanelTest, NextAtTheEndOfAListWithoutLoopStopsOnTheFirst) {
    AddThree();
    panel->Next();
    panel->Next();
    Commands();
    guiPlayerState = GUI_PLAYING;
    ClickWidget(Button("Next"));
    EXPECT_EQ(Commands(), (std::vector<Command>{{CV_MSG_COMMAND_STOP, ""},
                                                {CV_MSG_COMMAND_INPUT_CLOSE, ""},
                                                {CV_MSG_SET_INPUT_NAME, "http://a/1.mp3"}}));
    EXPECT_EQ(guiPlayerState, GUI_STOPPED);
    EXPECT_EQ(panel->tree->GetItemIcon(Row("1.mp3")), 0);
    EXPECT_EQ(panel->tree->GetItemIcon(Row("3.mp3")), -1);  // a new round: nothing played
    EXPECT_STREQ(ledPanel->title.Text(), "http://a/1.mp3");
}

TEST_F(PlaylistPanelTest, PrevAndNextButtonsWalkTheList) {
    AddThree();
    ClickWidget(Button("Next"));
    ClickWidget(Button("Next"));
    ClickWidget(Button("Prev"));
    EXPECT_EQ(Commands(), (std::vector<Command>{{CV_MSG_COMMAND_INPUT_OPEN, "http://a/2.mp3"},
                                                {CV_MSG_COMMAND_INPUT_OPEN, "http://b/3.mp3"},
                                                {CV_MSG_COMMAND_INPUT_OPEN, "http://a/1.mp3"}}));
}

TEST_F(PlaylistPanelTest, LoopAndRandomTogglesReachTheModel) {
    AddThree();
    Widget loop = Button("Loop");
    Widget random = Button("Random");
    EXPECT_FALSE(XmToggleButtonGetState(loop));
    EXPECT_FALSE(XmToggleButtonGetState(random));

    ClickWidget(loop);
    EXPECT_EQ(panel->playlist.loop, 1);
    ClickWidget(random);
    EXPECT_EQ(panel->playlist.random, 1);
    ClickWidget(random);
    EXPECT_EQ(panel->playlist.random, 0);

    // With loop the end of the list goes on with the first element.
    panel->Next();
    panel->Next();
    Commands();
    panel->Next();
    EXPECT_EQ(Commands(), (std::vector<Command>{{CV_MSG_COMMAND_INPUT_OPEN, "http://a/1.mp3"}}));

    ClickWidget(loop);
    EXPECT_EQ(panel->playlist.loop, 0);
}

TEST_F(PlaylistPanelTest, DelWithoutSelectionDoesNothing) {
    AddThree();
    ClickWidget(Button(" Del "));
    EXPECT_EQ(RowTexts().size(), 5u);
    EXPECT_NE(panel->playlist.lastGroup->firstElement, nullptr);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PlaylistPanelTest, DelRemovesTheSelectedRow) {
    AddThree();
    SingleClickRow(Row("http://b"));
    ASSERT_EQ(panel->tree->GetSelectedItem(), Row("http://b"));
    ClickWidget(Button(" Del "));
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"http://a", "1.mp3", "2.mp3"}));
    EXPECT_EQ(panel->playlist.firstGroup, panel->playlist.lastGroup);

    SingleClickRow(Row("2.mp3"));
    ClickWidget(Button(" Del "));
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"http://a", "1.mp3"}));
    EXPECT_TRUE(Commands().empty());  // the current element stayed
}

TEST_F(PlaylistPanelTest, ClearEmptiesListAndTreeAndStops) {
    AddThree();
    ClickWidget(Button(" Clear "));
    EXPECT_EQ(Commands(), (std::vector<Command>{{CV_MSG_COMMAND_STOP, ""}}));
    EXPECT_EQ(panel->tree->GetFirstItem(), nullptr);
    EXPECT_EQ(panel->playlist.firstGroup, nullptr);
    EXPECT_EQ(guiPlayerState, GUI_STOPPED);
}

TEST_F(PlaylistPanelTest, DoubleClickOnARowMakesItCurrent) {
    AddThree();
    DoubleClickRow(Row("http://b"));
    EXPECT_EQ(Commands(), (std::vector<Command>{{CV_MSG_COMMAND_INPUT_OPEN, "http://b/3.mp3"}}));
    EXPECT_EQ(panel->tree->GetItemIcon(Row("3.mp3")), 0);

    DoubleClickRow(Row("2.mp3"));
    EXPECT_EQ(Commands(), (std::vector<Command>{{CV_MSG_COMMAND_INPUT_OPEN, "http://a/2.mp3"}}));
}

TEST_F(PlaylistPanelTest, AnElementOfAnUnknownGroupEndsTheProgram) {
    PlayListGroupUrl group("http://c");
    PlayListElementUrl element(&group, "x.mp3", false);
    ElementAddedInfo info = {&group, nullptr, &element, "x.mp3", nullptr};
    EXPECT_EXIT(panel->OnPlayListEvent(ElementAdded, &info), ::testing::ExitedWithCode(1),
                "Tried to add a child of a non-existing father. No.");
}

TEST_F(PlaylistPanelTest, UnknownEventsAndStatesAreReportedAndIgnored) {
    AddThree();
    TreeItem* row = Row("2.mp3");
    PlayedChangedInfo played = {panel->playlist.firstGroup, Row("http://a"), panel->playlist.firstGroup->lastElement,
                                row, 7};
    testing::internal::CaptureStderr();
    panel->OnPlayListEvent(PlayedChanged, &played);
    panel->OnPlayListEvent(9, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[PlaylistPanel] Ignoring unknown state.\n[PlaylistPanel] Ignoring unknown message.\n");
    EXPECT_EQ(panel->tree->GetItemIcon(row), -1);
    played.state = 2;
    panel->OnPlayListEvent(PlayedChanged, &played);
    EXPECT_EQ(panel->tree->GetItemIcon(row), 1);
}

// Drops from a drag source of our own onto the tree, driven by real pointer
// input; an album file of two tracks waits in a folder of its own.
class PlaylistDropTest : public PlaylistPanelTest {
protected:
    void SetUp() override {
        PlaylistPanelTest::SetUp();
        if (IsSkipped()) return;
        AddThree();
    }

    AlbumFile albumFile;
    const std::string& dir = albumFile.dir;
    const std::string& album = albumFile.path;
};

// Unlike a drop on the LED display, a drop on the tree keeps the list and
// appends, titles included; the current element stays.
TEST_F(PlaylistDropTest, AlbumsAndTitlesAreAppended) {
    std::vector<std::string> expected(std::begin(kUrls), std::end(kUrls));
    {
        DragSource source("ALBUM { LOCATION \"" + album + "\" }", {"STRING", "CORVANE_ALBUM"});
        ASSERT_TRUE(source.DragTo(panel->tree->drawingArea, 100, 10)) << source.said;
        EXPECT_NE(source.said.find("drop success"), std::string::npos) << source.said;
    }
    expected.push_back(dir + "/1.mp3");
    expected.push_back(dir + "/2.mp3");
    EXPECT_EQ(PlaylistLocations(), expected);
    {
        DragSource source("TRACK { CONTENT \"http://c/4.mp3\" }", {"CORVANE_TITLE"});
        ASSERT_TRUE(source.DragTo(panel->tree->drawingArea, 100, 200)) << source.said;
        EXPECT_NE(source.said.find("drop success"), std::string::npos) << source.said;
    }
    expected.push_back("http://c/4.mp3");
    EXPECT_EQ(PlaylistLocations(), expected);
    EXPECT_EQ(RowTexts().size(), 10u);  // three groups, seven elements
    EXPECT_NE(Row("http://c"), nullptr);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(PlaylistDropTest, UnusableTextsAndOtherTargetsChangeNothing) {
    std::vector<std::string> before = PlaylistLocations();
    {
        DragSource source("TRACK { }", {"CORVANE_TITLE"});
        ASSERT_TRUE(source.DragTo(panel->tree->drawingArea, 100, 10)) << source.said;
    }
    EXPECT_EQ(PlaylistLocations(), before);
    {
        DragSource source("ALBUM { LOCATION \"" + album + "\" }", {"STRING"});
        ASSERT_TRUE(source.DragTo(panel->tree->drawingArea, 100, 10)) << source.said;
        EXPECT_NE(source.said.find("drop failure"), std::string::npos) << source.said;
    }
    EXPECT_EQ(PlaylistLocations(), before);
}

}  // namespace
