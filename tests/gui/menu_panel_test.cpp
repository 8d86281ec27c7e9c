// The menu bar in the real main window, driven by the real pointer and
// keyboard: the menus and their items, the file dialogs and URL prompts
// feeding the playlist, "Save options", "Console..." and the accelerators.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <Xm/CascadeB.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "globals.h"
#include "gui_harness.h"
#include "menu_panel.h"
#include "panel_stack.h"
#include "preferences.h"

namespace {

std::string LabelOf(Widget w) {
    XmString label = nullptr;
    XtVaGetValues(w, XmNlabelString, &label, nullptr);
    char* text = nullptr;
    std::string result;
    if (label && XmStringGetLtoR(label, (char*)XmFONTLIST_DEFAULT_TAG, &text) && text) result = text;
    XtFree(text);
    XmStringFree(label);
    return result;
}

std::string AcceleratorTextOf(Widget w) {
    XmString label = nullptr;
    XtVaGetValues(w, XmNacceleratorText, &label, nullptr);
    char* text = nullptr;
    std::string result;
    if (label && XmStringGetLtoR(label, (char*)XmFONTLIST_DEFAULT_TAG, &text) && text) result = text;
    XtFree(text);
    XmStringFree(label);
    return result;
}

// A fresh $HOME with the preferences directory, so the store asks nothing.
std::string MakeHome() {
    char dir[] = "/tmp/ostrel-menu-XXXXXX";
    if (mkdtemp(dir) == nullptr) return "";
    setenv("HOME", dir, 1);
    std::string home = dir;
    mkdir((home + "/.corvane").c_str(), 0700);
    return home;
}

// The player's main window as start-up builds it, shown under a window
// manager (whose placement sends the ConfigureNotify that finishes start-up),
// with the preferences store in a temporary home.
void ShowMainWindow() {
    StartWindowManager();
    preferences = new Preferences();
    currentOptions = preferences->GetOptions();
    CreateMainWindow();
    XtManageChild(playerMainWindow);
    XtRealizeWidget(topLevel);
}

class MenuPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiInit()) GTEST_SKIP() << "no X display";
        home = MakeHome();
        ASSERT_FALSE(home.empty());
        engine = std::make_unique<ScriptedEngine>();
        engine->Connect();
        ShowMainWindow();
        ASSERT_TRUE(WaitViewable(menuPanel->menuBar));
        // The first ConfigureNotify has recorded the panels' heights.
        ASSERT_TRUE(PumpUntil([] { return menuPanel->info->height > 0; }));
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

    std::string home;
    std::unique_ptr<ScriptedEngine> engine;
};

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
        EXPECT_EQ(LabelOf(Cascade(m.menu)), m.menu);

        Widget pulldown = Pulldown(m.menu);
        ClickWidget(Cascade(m.menu));
        ASSERT_TRUE(WaitViewable(pulldown));
        std::vector<std::string> items;
        XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; i++) {
            if (!XtIsManaged(children[i])) continue;
            items.push_back(XtName(children[i]));
            if (items.back() != "separator") {
                EXPECT_EQ(LabelOf(children[i]), items.back());
            }
        }
        EXPECT_EQ(items, m.items);
        PressKey("Escape");
        EXPECT_TRUE(PumpUntil([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(display, XtWindow(pulldown), &a) && a.map_state != IsViewable;
        }));
    }
    EXPECT_EQ(AcceleratorTextOf(Item("File", "Exit")), "Alt+Q");
    EXPECT_EQ(AcceleratorTextOf(Item("Windows", "Database...")), "Alt+D");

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
    ConsoleWindow* first = consoleWindow;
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

// Alt+Q ends the program with status 0 from anywhere in the main window,
// after telling the engine to exit.
TEST(MenuPanelQuit, AltQQuitsWithStatusZero) {
    ScriptedEngine engine;  // its pipes outlive the child that quits
    auto pressAltQ = [&engine] {
        if (!GuiInit() || MakeHome().empty()) exit(3);
        engine.Connect();
        ShowMainWindow();
        if (!WaitViewable(menuPanel->menuBar)) exit(4);
        Widget playlistFrame = MyList<PanelInfo>::Item(panelStack->panels.first->next->next)->frame;
        int x, y;
        WidgetRootPosition(playlistFrame, 5, 5, &x, &y);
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
