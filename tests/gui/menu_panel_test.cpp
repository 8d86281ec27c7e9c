// The menu bar in the real main window, driven by the real pointer and
// keyboard: the menus and their items, the file dialogs and URL prompts
// feeding the playlist, "Save options", "Console..." and the accelerators.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <Xm/CascadeB.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <X11/Xatom.h>
#include <Xm/Xm.h>
#include <ctype.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "box_text.h"
#include "about.h"
#include "console.h"
#include "dialogs.h"
#include "engine_test_util.h"
#include "globals.h"
#include "gui_fixture.h"
#include "help.h"
#include "help_topics.h"
#include "led_panel.h"
#include "menu_panel.h"
#include "main_window.h"
#include "panel_stack.h"
#include "playlist_panel.h"
#include "preferences.h"
#include "test_home.h"
#include "preferences_window.h"
#include "tree_view.h"

namespace {

// Replaces the text of a field with real keys: a click, Ctrl+/ (select all),
// typing over the selection. (Home and End in a selection box's field walk
// its list instead.)
void TypeInto(Widget field, const std::string& text) {
    ClickWidget(field);
    PressKey("slash", {"Control_L"});
    TypeText(text.c_str());
}

// Moves a dialog's shell off the main window (there is no window manager to place it).
void MoveAside(Widget shell) {
    XMoveWindow(display, XtWindow(shell), 450, 350);
    PumpIdle();
}

// The player's main window as start-up builds it, shown (the preferences
// store must exist). Returns once the first ConfigureNotify has finished
// start-up.
bool ShowMainWindow() {
    CreateMainWindow();
    XtManageChild(playerMainWindow);
    XtRealizeWidget(topLevel);
    if (!WaitViewable(menuPanel->menuBar)) return false;
    // A window manager's placement, which sends the first ConfigureNotify.
    XMoveWindow(display, XtWindow(topLevel), 10, 10);
    return PumpUntil([] { return menuPanel->info->height > 0; });
}

class MenuPanelTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        UsePreferences();
        UseEngine(true);
        ASSERT_TRUE(ShowMainWindow());
    }

    Widget Cascade(const char* menu) { return XtNameToWidget(menuPanel->menuBar, menu); }

    Widget Pulldown(const char* menu) {
        Widget pulldown = nullptr;
        XtVaGetValues(Cascade(menu), XmNsubMenuId, &pulldown, nullptr);
        return pulldown;
    }

    // By name among the pulldown's children (XtNameToWidget reads the dots of "Open..." as separators).
    Widget Item(const char* menu, const char* item) {
        WidgetList children;
        Cardinal count;
        XtVaGetValues(Pulldown(menu), XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; i++)
            if (std::string(XtName(children[i])) == item) return children[i];
        return nullptr;
    }

    // Chooses an item of a menu-bar menu with the pointer.
    void Choose(const char* menu, const char* item) {
        Widget w = Item(menu, item);
        ASSERT_NE(w, nullptr) << item;
        ASSERT_TRUE(ChooseMenuItem(Cascade(menu), w)) << menu << " / " << item;
        PumpIdle();
    }

    // A shown file dialog of the menu panel: waits for it, checks its name
    // (phrased as its title) and buttons, and moves it aside.
    Widget ShownFileBox(FileDialog* dialog, const char* name, const char* ok, const char* cancel) {
        EXPECT_NE(dialog, nullptr) << name;
        if (dialog == nullptr) return nullptr;
        Widget shell = XtParent(dialog->dialog);
        EXPECT_TRUE(WaitViewable(shell)) << name;
        EXPECT_STREQ(XtName(dialog->dialog), name);
        EXPECT_EQ(LabelText(XmFileSelectionBoxGetChild(dialog->dialog, XmDIALOG_OK_BUTTON)), ok);
        EXPECT_EQ(LabelText(XmFileSelectionBoxGetChild(dialog->dialog, XmDIALOG_CANCEL_BUTTON)), cancel);
        MoveAside(shell);
        return dialog->dialog;
    }

    // Types `path` into a file dialog's selection field and presses its OK button.
    void ChooseFile(Widget box, const std::string& path) {
        TypeInto(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT), path);
        ClickWidget(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON));
        PumpIdle();
    }

    // Answers a URL prompt of the menu (its shell is named by its title) with real keys.
    void AnswerPrompt(const char* title, const std::string& text) {
        Widget shell = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            shell = XtNameToWidget(menuPanel->menuBar, title);
            return shell != nullptr && WidgetViewable(shell);
        })) << title;
        Widget box = XtNameToWidget(shell, "select");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(LabelText(XmSelectionBoxGetChild(box, XmDIALOG_SELECTION_LABEL)), "Enter URL:");
        TypeInto(XmSelectionBoxGetChild(box, XmDIALOG_TEXT), text);
        PressKey("Return");
        EXPECT_TRUE(PumpUntil([&] { return XtNameToWidget(menuPanel->menuBar, title) == nullptr; })) << title;
    }

    // A directory of fixtures: two audio file names and one other file.
    std::string MakeMusicDir() {
        std::string dir = home->path + "/music";
        mkdir(dir.c_str(), 0700);
        for (const char* name : {"a.mp3", "b.mp2", "notes.txt"}) write_text_file(dir + "/" + name, "");
        return dir;
    }
};

std::vector<std::string> ListItems(Widget box) {
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(box, XmNfileListItems, &items, XmNfileListItemCount, &count, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        char* text = nullptr;
        if (XmStringGetLtoR(items[i], (char*)XmFONTLIST_DEFAULT_TAG, &text) && text) {
            std::string path = text;
            names.push_back(path.substr(path.rfind('/') + 1));
        }
        XtFree(text);
    }
    return names;
}

struct MenuContents {
    const char* menu;
    char mnemonic;
    std::vector<std::string> items;  // managed children in order ("separator" for separators)
};

// Every menu opens under the pointer and holds its items, in order, with
// their labels, and the two accelerators show their texts.
TEST_F(MenuPanelTest, MenusHoldTheirItems) {
    const MenuContents menus[] = {
        {"File", 'F', {"Open File...", "Open URL...", "Open PlayList...", "separator", "Exit"}},
        {"PlayList", 'L', {"Add File...", "Add URL...", "Open...", "Save", "Save As...", "Clear"}},
        {"Panels", 'P', {"Menu", "Audio control", "Playlist", "Radio", "Infos", "Track"}},
        {"Windows", 'W', {"Database...", "Preferences...", "Console...", "separator", "Save options"}},
        {"Help", 'H', {"Help Browser...", "Menu Help...", "separator", "About..."}},
    };
    std::vector<std::string> bar;
    WidgetList children;
    Cardinal count;
    XtVaGetValues(menuPanel->menuBar, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++) bar.push_back(XtName(children[i]));
    EXPECT_EQ(bar, (std::vector<std::string>{"File", "PlayList", "Panels", "Windows", "Help"}));

    for (const MenuContents& m : menus) {
        SCOPED_TRACE(m.menu);
        KeySym mnemonic = 0;
        XtVaGetValues(Cascade(m.menu), XmNmnemonic, &mnemonic, nullptr);
        EXPECT_EQ(mnemonic, (KeySym)m.mnemonic);
        EXPECT_EQ(LabelText(Cascade(m.menu)), m.menu);

        Widget pulldown = Pulldown(m.menu);
        ClickWidget(Cascade(m.menu));
        ASSERT_TRUE(WaitViewable(pulldown));
        std::vector<std::string> items;
        XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; i++) {
            if (!XtIsManaged(children[i])) continue;
            items.push_back(XtName(children[i]));
            if (items.back() != "separator") {
                EXPECT_EQ(LabelText(children[i]), items.back());
            }
        }
        EXPECT_EQ(items, m.items);
        PressKey("Escape");
        EXPECT_TRUE(PumpUntil([&] { return !WidgetViewable(pulldown); }));

        // The keyboard opens the same menu by Alt and its mnemonic.
        char key[2] = {(char)tolower(m.mnemonic), 0};
        PressKey(key, {"Alt_L"});
        EXPECT_TRUE(WaitViewable(pulldown));
        PressKey("Escape");
        EXPECT_TRUE(PumpUntil([&] { return !WidgetViewable(pulldown); }));
    }
    EXPECT_EQ(TextResource(Item("File", "Exit"), XmNacceleratorText), "Alt+Q");
    EXPECT_EQ(TextResource(Item("Windows", "Database..."), XmNacceleratorText), "Alt+D");

    // "Help" sits at the right end of the bar.
    Widget help = nullptr;
    XtVaGetValues(menuPanel->menuBar, XmNmenuHelpWidget, &help, nullptr);
    EXPECT_EQ(help, Cascade("Help"));
    Position helpX = 0, windowsX = 0;
    Dimension helpWidth = 0, barWidth = 0;
    XtVaGetValues(help, XmNx, &helpX, XmNwidth, &helpWidth, nullptr);
    XtVaGetValues(Cascade("Windows"), XmNx, &windowsX, nullptr);
    XtVaGetValues(menuPanel->menuBar, XmNwidth, &barWidth, nullptr);
    EXPECT_GT(helpX, windowsX);
    EXPECT_GT(helpX + helpWidth, barWidth - 20);
}

// "Console..." chosen twice opens one window; after it is closed the next
// choice opens a new one.
TEST_F(MenuPanelTest, ConsoleOpensOneWindow) {
    Choose("Windows", "Console...");
    ASSERT_TRUE(PumpUntil([] { return consoleWindow != nullptr; }));
    ConsoleWindow* first = static_cast<ConsoleWindow*>(consoleWindow);
    ASSERT_TRUE(WaitViewable(first->drawingArea));
    // Out of the way of the menu bar (there is no window manager to place it).
    XMoveWindow(display, XtWindow(first->GetShell()), 600, 500);
    PumpIdle();
    Choose("Windows", "Console...");
    PumpIdle();
    EXPECT_EQ(consoleWindow, first);
    int shells = 0;
    for (Cardinal i = 0; i < topLevel->core.num_popups; i++)
        if (std::string(XtName(topLevel->core.popup_list[i])) == "Ostrel Console") shells++;
    EXPECT_EQ(shells, 1);

    first->Close();
    ASSERT_TRUE(PumpUntil([] { return consoleWindow == nullptr; }));
    Choose("Windows", "Console...");
    EXPECT_TRUE(PumpUntil([] { return consoleWindow != nullptr; }));
}

// The panel toggles of the Panels menu show and hide panels.
TEST_F(MenuPanelTest, PanelsMenuHidesAPanel) {
    ASSERT_TRUE(PumpUntil([] { return panelStack->GetVisibleMask() == 0x3f; }));
    Choose("Panels", "Radio");
    EXPECT_TRUE(PumpUntil([] { return panelStack->GetVisibleMask() == 0x37; }));
}

// "Open File..." replaces the playlist with the typed file and hides; shown
// again it is the same dialog, in the directory it was left in.
TEST_F(MenuPanelTest, OpenFileReplacesThePlaylist) {
    std::string music = MakeMusicDir();
    ASSERT_EQ(chdir(music.c_str()), 0);
    playlistPanel->Add((char*)(music + "/b.mp2").c_str());

    Choose("File", "Open File...");
    FileDialog* dialog = menuPanel->openFileDialog;
    Widget box = ShownFileBox(dialog, "Choose a file", "Open", "Cancel");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ListItems(box), (std::vector<std::string>{"a.mp3", "b.mp2"}));
    Widget help = XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON);
    EXPECT_TRUE(help != nullptr && XtIsManaged(help));
    ChooseFile(box, music + "/a.mp3");
    EXPECT_TRUE(PumpUntil([&] { return PlaylistLocations() == std::vector<std::string>{music + "/a.mp3"}; }));
    EXPECT_TRUE(PumpUntil([&] { return !WidgetViewable(XtParent(box)); }));

    ASSERT_EQ(chdir(home->path.c_str()), 0);
    Choose("File", "Open File...");
    EXPECT_EQ(menuPanel->openFileDialog, dialog);
    ASSERT_TRUE(WaitViewable(XtParent(box)));
    EXPECT_EQ(ListItems(box), (std::vector<std::string>{"a.mp3", "b.mp2"}));
    ClickWidget(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    EXPECT_TRUE(PumpUntil([&] { return !WidgetViewable(XtParent(box)); }));
    EXPECT_EQ(PlaylistLocations(), std::vector<std::string>{music + "/a.mp3"});

}

// "Add File..." appends every file chosen while it stays open; "Close" hides
// it. The playlist panel's " Add " shows the same dialog.
TEST_F(MenuPanelTest, AddFileAppendsUntilClosed) {
    std::string music = MakeMusicDir();
    ASSERT_EQ(chdir(music.c_str()), 0);
    playlistPanel->Add((char*)(music + "/b.mp2").c_str());

    Choose("PlayList", "Add File...");
    Widget box = ShownFileBox(menuPanel->addFileDialog, "Add a file to the PlayList", "Append", "Close");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ListItems(box), (std::vector<std::string>{"a.mp3", "b.mp2"}));
    ChooseFile(box, music + "/a.mp3");
    ChooseFile(box, music + "/b.mp2");
    EXPECT_TRUE(PumpUntil([&] {
        return PlaylistLocations() == std::vector<std::string>{music + "/b.mp2", music + "/a.mp3", music + "/b.mp2"};
    }));
    EXPECT_TRUE(WidgetViewable(XtParent(box)));

    ClickWidget(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    EXPECT_TRUE(PumpUntil([&] { return !WidgetViewable(XtParent(box)); }));
    EXPECT_EQ(PlaylistLocations().size(), 3u);

    Widget add = XtNameToWidget(mainForm, "*button_form. Add ");
    ASSERT_NE(add, nullptr);
    ClickWidget(add);
    ASSERT_TRUE(WaitViewable(XtParent(box)));
    ChooseFile(box, music + "/a.mp3");
    EXPECT_TRUE(PumpUntil([&] { return PlaylistLocations().size() == 4u; }));
    EXPECT_EQ(PlaylistLocations().back(), music + "/a.mp3");
    EXPECT_EQ(PlaylistLocations().front(), music + "/b.mp2");
}

// Save with no name yet asks for one; the list saved, cleared and opened
// again is the same; Save then writes to the name it has. "Open..." and
// "Open PlayList..." share one dialog.
TEST_F(MenuPanelTest, PlaylistSaveClearOpenRoundTrip) {
    std::string music = MakeMusicDir();
    ASSERT_EQ(chdir(home->path.c_str()), 0);
    for (const char* name : {"a.mp3", "b.mp2"}) playlistPanel->Add((char*)(music + "/" + name).c_str());
    std::vector<std::string> saved = PlaylistLocations();
    ASSERT_EQ(saved.size(), 2u);
    std::string list = home->path + "/list.pls";

    Choose("PlayList", "Save");
    Widget saveBox = ShownFileBox(menuPanel->saveAsDialog, "Choose a filename", "Save", "Cancel");
    ASSERT_NE(saveBox, nullptr);
    Widget saveHelp = XmFileSelectionBoxGetChild(saveBox, XmDIALOG_HELP_BUTTON);
    EXPECT_TRUE(saveHelp == nullptr || !XtIsManaged(saveHelp));
    ChooseFile(saveBox, list);
    ASSERT_TRUE(PumpUntil([&] { return read_text_file(list) == music + "/a.mp3\n" + music + "/b.mp2\n"; }))
        << read_text_file(list);
    EXPECT_TRUE(PumpUntil([&] { return !WidgetViewable(XtParent(saveBox)); }));

    Choose("PlayList", "Clear");
    EXPECT_TRUE(PumpUntil([] { return PlaylistLocations().empty(); }));

    Choose("File", "Open PlayList...");
    FileDialog* openList = menuPanel->openPlayListDialog;
    Widget openBox = ShownFileBox(openList, "Choose a file", "Open", "Cancel");
    ASSERT_NE(openBox, nullptr);
    EXPECT_EQ(ListItems(openBox), std::vector<std::string>{"list.pls"});
    ChooseFile(openBox, list);
    EXPECT_TRUE(PumpUntil([&] { return PlaylistLocations() == saved; }));
    EXPECT_TRUE(PumpUntil([&] { return !WidgetViewable(XtParent(openBox)); }));

    Choose("PlayList", "Open...");
    EXPECT_EQ(menuPanel->openPlayListDialog, openList);
    EXPECT_TRUE(WaitViewable(XtParent(openBox)));
    ClickWidget(XmFileSelectionBoxGetChild(openBox, XmDIALOG_CANCEL_BUTTON));
    EXPECT_TRUE(PumpUntil([&] { return !WidgetViewable(XtParent(openBox)); }));

    playlistPanel->Add((char*)(music + "/a.mp3").c_str());
    Choose("PlayList", "Save");
    std::string three = music + "/a.mp3\n" + music + "/b.mp2\n" + music + "/a.mp3\n";
    EXPECT_TRUE(PumpUntil([&] { return read_text_file(list) == three; })) << read_text_file(list);
    EXPECT_FALSE(WidgetViewable(XtParent(saveBox)));
}

// Every way of replacing or extending the playlist leaves it, and what
// plays, as it was when its input adds nothing, and a box says which input
// could not be added.
TEST_F(MenuPanelTest, InputsThatAddNothingKeepThePlaylistAndSayWhich) {
    std::string music = MakeMusicDir();
    ASSERT_EQ(chdir(music.c_str()), 0);
    for (const char* name : {"a.mp3", "b.mp2"}) playlistPanel->Add((char*)(music + "/" + name).c_str());
    const std::vector<std::string> kept = PlaylistLocations();
    std::string missing = music + "/missing.mp3";
    std::string list = music + "/gone.pls";
    write_text_file(list, missing + "\n" + music + "/missing.mp2\n");
    std::string missingAlbum = "ALBUM { LOCATION \"" + music + "/missing.cvm\" }";
    std::string longMissing = music + "/" + std::string(300, 'x') + ".mp3";
    auto drop = [&](Widget site) {
        DragSource source(missingAlbum, {"CORVANE_ALBUM"});
        EXPECT_TRUE(source.DragTo(site, 100, 10)) << source.said;
    };
    const struct {
        const char* what;
        std::function<void()> act;
        std::string box;
    } cases[] = {
        {"Open File... of a missing file",
         [&] {
             Choose("File", "Open File...");
             ChooseFile(menuPanel->openFileDialog->dialog, missing);
         },
         "Could not add \"" + missing + "\"."},
        {"Open PlayList... of a list of missing files",
         [&] {
             Choose("File", "Open PlayList...");
             ChooseFile(menuPanel->openPlayListDialog->dialog, list);
         },
         "Could not add \"" + list + "\"."},
        {"Open URL... of a text that is no URL",
         [&] {
             Choose("File", "Open URL...");
             AnswerPrompt("Open a URL", "nowhere");
         },
         "Could not add \"nowhere\"."},
        {"Add URL... of a text that is no URL",
         [&] {
             Choose("PlayList", "Add URL...");
             AnswerPrompt("Add a URL to the playlist", "nowhere");
         },
         "Could not add \"nowhere\"."},
        {"a drop on the LED display", [&] { drop(ledPanel->drawingArea); }, "Error in drop value."},
        {"a drop on the tree", [&] { drop(playlistPanel->tree->drawingArea); }, "Error in drop value."},
        {"a database text",
         [&] {
             Display* editor = XOpenDisplay(nullptr);
             ASSERT_NE(editor, nullptr);
             XChangeProperty(editor, XtWindow(topLevel), XInternAtom(editor, "_OSTRELDB_TO_OSTREL", False),
                             XA_STRING, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(missingAlbum.data()),
                             static_cast<int>(missingAlbum.size()));
             XCloseDisplay(editor);
         },
         "Error in ostreldb value."},
        {"the \" Add \" button's Append of a long missing name (the box shows both ends)",
         [&] {
             ClickWidget(XtNameToWidget(topLevel, "*button_form. Add "));
             ASSERT_TRUE(PumpUntil([] { return menuPanel->addFileDialog != nullptr; }));
             ChooseFile(ShownFileBox(menuPanel->addFileDialog, "Add a file to the PlayList", "Append", "Close"),
                        longMissing);
         },
         "Could not add \"" + longMissing.substr(0, 58) + "..." + longMissing.substr(longMissing.size() - 58) +
             "\"."},
    };
    engine->DrainCodes();
    for (const auto& c : cases) {
        c.act();
        EXPECT_TRUE(PumpUntil([&] {
            std::vector<std::string> shown = ShownMessageBoxes();
            return std::find(shown.begin(), shown.end(), c.box) != shown.end();
        })) << c.what << "; boxes shown: " << ::testing::PrintToString(ShownMessageBoxes(true));
        EXPECT_TRUE(AnswerMessageBox(c.box)) << c.what;
        EXPECT_EQ(PlaylistLocations(), kept) << c.what;
        EXPECT_STREQ(ledPanel->title.Text(), "a.mp3") << c.what;
        EXPECT_EQ(engine->DrainCodes(), std::vector<int>()) << c.what << ": the engine was told to change";
    }
}

// Waits until the one box shown is `message` titled `title`, and answers it.
void AnswerTheOneBox(const char* title, const std::string& message) {
    ASSERT_TRUE(PumpUntil([&] { return ShownMessageBoxes() == std::vector<std::string>{message}; }))
        << (ShownMessageBoxes().empty() ? "no box" : ShownMessageBoxes()[0]);
    std::string shownTitle;
    MessageBoxText(&shownTitle);
    EXPECT_EQ(shownTitle, title);
    ASSERT_TRUE(AnswerMessageBox(message));
    EXPECT_TRUE(PumpUntil([] { return ShownMessageBoxes().empty(); }));
}

// A save that fails shows the system's reason and keeps the name the list had;
// entries a list file cannot hold are named in a box, shown as they read.
TEST_F(MenuPanelTest, SaveShowsWhyItFailedAndWhatItLeftOut) {
    std::string music = MakeMusicDir();
    std::string broken = music + "/two\nlines.mp3";
    write_text_file(broken, "");
    for (const std::string& name : {music + "/a.mp3", broken}) playlistPanel->Add((char*)name.c_str());
    std::string list = home->path + "/list.pls";
    write_text_file(list, "");
    playlistPanel->fileName = list.c_str();

    struct Case {
        std::string path;
        std::string reason;
    } failures[] = {
        {home->path + "/missing/list.pls", "No such file or directory"},
        {music + "/a.mp3/list.pls", "Not a directory"},
    };
    for (const Case& c : failures) {
        Choose("PlayList", "Save As...");
        Widget box = ShownFileBox(menuPanel->saveAsDialog, "Choose a filename", "Save", "Cancel");
        ASSERT_NE(box, nullptr);
        ChooseFile(box, c.path);
        AnswerTheOneBox("Ostrel Error", "Cannot save the playlist to " + c.path + ": " + c.reason);
        EXPECT_STREQ(playlistPanel->fileName.Text(), list.c_str());
    }

    Choose("PlayList", "Save");
    EXPECT_TRUE(PumpUntil([&] { return read_text_file(list) == music + "/a.mp3\n"; })) << read_text_file(list);
    std::string message = "Warning: the playlist was saved to " + list +
                          " without these entries, which a playlist file cannot hold (a name with a line break,"
                          " or longer than 1023 bytes):\n" + music + "/two\\nlines.mp3";
    AnswerTheOneBox("Ostrel", BoundedBoxText(message.c_str(), nullptr));
}

// The text typed into "Open URL..." replaces the playlist; "Add URL..." appends.
TEST_F(MenuPanelTest, UrlPromptsFeedThePlaylist) {
    std::string music = MakeMusicDir();
    playlistPanel->Add((char*)(music + "/a.mp3").c_str());

    Choose("File", "Open URL...");
    AnswerPrompt("Open a URL", "http://127.0.0.1:8000/stream.mp3");
    EXPECT_EQ(PlaylistLocations(), std::vector<std::string>{"http://127.0.0.1:8000/stream.mp3"});

    Choose("PlayList", "Add URL...");
    AnswerPrompt("Add a URL to the playlist", "ftp://127.0.0.1/pub/song.mp2");
    EXPECT_EQ(PlaylistLocations(),
              (std::vector<std::string>{"http://127.0.0.1:8000/stream.mp3", "ftp://127.0.0.1/pub/song.mp2"}));
}

// "Save options" writes the panel mask to the preferences file even when
// OPTIONS does not ask for saving on exit.
TEST_F(MenuPanelTest, SaveOptionsWritesThePreferencesFile) {
    preferences->SetOptions(0x30);
    std::string file = preferences->FilePath().Text();
    ASSERT_NE(access(file.c_str(), F_OK), 0);

    Choose("Panels", "Radio");
    ASSERT_TRUE(PumpUntil([] { return panelStack->GetVisibleMask() == 0x37; }));
    Choose("Windows", "Save options");
    ASSERT_TRUE(PumpUntil([&] { return access(file.c_str(), F_OK) == 0; }));

    Preferences reread;
    EXPECT_EQ(reread.GetPanels(-1), 0x37);
    EXPECT_EQ(reread.GetOptions(), 0x30);
}

// Without a preferences directory (the user declined it), "Save options"
// says that nothing can be saved.
TEST_F(MenuPanelTest, SaveOptionsWithoutTheDirectorySaysNothingCanBeSaved) {
    preferences->dirUsable = false;
    Choose("Windows", "Save options");
    std::string expected = "Nothing can be saved: the preferences directory (" + std::string(preferences->dir.Text()) +
                           ") was not created.";
    ASSERT_TRUE(PumpUntil([] { return !ShownMessageBoxes().empty(); }));
    EXPECT_EQ(ShownMessageBoxes(), std::vector<std::string>{expected});
    EXPECT_NE(access(preferences->FilePath().Text(), F_OK), 0);
}

// Alt+D starts the database editor, from anywhere in the main window.
TEST_F(MenuPanelTest, AltDStartsTheDatabaseEditor) {
    std::string started = home->path + "/editor-started";
    preferences->SetString("DATABASE_EDITOR", ("touch " + started).c_str(), "ostreldb");
    Widget trackFrame = MyList<PanelInfo>::Item(panelStack->panels.last)->frame;
    int x, y;
    WidgetRootPosition(trackFrame, 5, 5, &x, &y);
    MovePointer(x, y);
    PressKey("d", {"Alt_L"});
    EXPECT_TRUE(PumpUntil([&] { return access(started.c_str(), F_OK) == 0; }));
}

// "About..." opens the About window once.
TEST_F(MenuPanelTest, AboutOpensTheAboutWindow) {
    Choose("Help", "About...");
    ASSERT_TRUE(PumpUntil([] { return aboutWindow != nullptr; }));
    MWindow* first = aboutWindow;
    XMoveWindow(display, XtWindow(first->GetShell()), 600, 500);
    PumpIdle();
    Choose("Help", "About...");
    EXPECT_EQ(aboutWindow, first);
}

// The entry the open help window shows selected; "" for none.
std::string HelpSelection() {
    TreeItem* item = static_cast<HelpWindow*>(helpWindow)->tree->GetSelectedItem();
    return item != nullptr ? item->text : "";
}

// The Help menu's items and the Help buttons of the file dialogs open the
// help window at their entries; "Preferences..." opens the preferences window.
TEST_F(MenuPanelTest, HelpItemsAndDialogHelpButtonsOpenTheirEntries) {
    RegisterHelpTopics();
    const struct {
        const char* menu;
        const char* item;
        FileDialog* MenuPanel::*dialog;  // NULL: the item itself opens the help window
        const char* entry;
    } cases[] = {
        {"Help", "Help Browser...", nullptr, ""},
        {"Help", "Menu Help...", nullptr, "Menu"},
        {"PlayList", "Add File...", &MenuPanel::addFileDialog, "Add File"},
        {"File", "Open File...", &MenuPanel::openFileDialog, "Open File"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Choose(c.menu, c.item);
        Widget box = nullptr;
        if (c.dialog != nullptr) {
            ASSERT_TRUE(PumpUntil([&] { return menuPanel->*c.dialog != nullptr; }));
            box = (menuPanel->*c.dialog)->dialog;
            ASSERT_TRUE(WaitViewable(XtParent(box)));
            MoveAside(XtParent(box));
            ClickWidget(XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON));
        }
        ASSERT_TRUE(PumpUntil([] { return helpWindow != nullptr; }));
        ASSERT_TRUE(WaitViewable(helpWindow->GetShell()));
        EXPECT_EQ(HelpSelection(), c.entry);
        helpWindow->Close();
        ASSERT_TRUE(PumpUntil([] { return helpWindow == nullptr; }));
        if (box != nullptr) ClickWidget(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    }
    Choose("Windows", "Preferences...");
    EXPECT_TRUE(PumpUntil([] { return preferencesWindow != nullptr; }));
}

// Alt+Q ends the program with status 0 from anywhere in the main window,
// after telling the engine to exit.
TEST(MenuPanelQuit, AltQQuitsWithStatusZero) {
    // The child is forked (not the test run again), so that it shares the
    // pipes of this engine, whose far end then reads what the child sent.
    GTEST_FLAG_SET(death_test_style, "fast");
    ScriptedEngine engine;
    TestHome home;
    home.Enter();
    auto pressAltQ = [&engine] {
        if (!GuiInit()) exit(3);
        engine.Connect();
        StartPreferences();
        if (!ShowMainWindow()) exit(4);
        Widget driverFrame = MyList<PanelInfo>::Item(panelStack->panels.first->next)->frame;
        int x, y;
        WidgetRootPosition(driverFrame, 5, 5, &x, &y);
        MovePointer(x, y);
        PressKey("q", {"Alt_L"});
        PumpFor(5000);
        exit(5);
    };
    EXPECT_EXIT(pressAltQ(), ::testing::ExitedWithCode(0), "");
    ControlMessage m;
    int got;
    do got = control_message_get(engine.engine, &m);
    while (got == 1 && m.code != CV_MSG_COMMAND_EXIT);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(m.code, CV_MSG_COMMAND_EXIT);
}

}  // namespace
