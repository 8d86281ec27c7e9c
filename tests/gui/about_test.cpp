// The About window: one at a time, its version rows, and "Open URL..."
// reaching the browser command.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/IntrinsicP.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

#include "about.h"
#include "controller.h"
#include "globals.h"
#include "gui_fixture.h"
#include "launch.h"
#include "launch_fixtures.h"
#include "preferences.h"
#include "version.h"

namespace {

// The fixture realizes topLevel, so the About shell popped up under it can be mapped and waited
// on.
class AboutTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Nothing is realized when the base set-up has skipped the test.
        if (IsSkipped()) return;
        XtRealizeWidget(topLevel);
    }

    // The open About shells under topLevel.
    static int AboutShells() {
        // Destroying a widget in Xt takes two phases, so a shell already being destroyed can still
        // sit in popup_list; being_destroyed keeps it out of the count.
        int count = 0;
        for (Cardinal i = 0; i < topLevel->core.num_popups; i++) {
            Widget shell = topLevel->core.popup_list[i];
            if (std::string(XtName(shell)) == "About Ostrel" && !shell->core.being_destroyed) count++;
        }
        return count;
    }

    // The children of the window's form, in creation order.
    static std::vector<Widget> FormChildren() {
        // "*form" finds the form at any depth below the shell.
        Widget form = XtNameToWidget(aboutWindow->GetShell(), "*form");
        WidgetList children = nullptr;
        Cardinal count = 0;
        // XmNchildren hands out the form's own child list, so it is copied into a vector before
        // anything can change it.
        XtVaGetValues(form, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        return std::vector<Widget>(children, children + count);
    }

    static Widget Child(const char* name) { return FindWidgetNamed(aboutWindow->GetShell(), name); }
};

}  // namespace

TEST_F(AboutTest, OneWindowAtATimeWithTheVersionRows) {
    ShowAbout();
    ASSERT_NE(aboutWindow, nullptr);
    MWindow* first = aboutWindow;
    ASSERT_TRUE(WaitViewable(aboutWindow->GetShell()));
    // A second call while the window is open reuses the same window and adds no shell.
    ShowAbout();
    EXPECT_EQ(aboutWindow, first);
    EXPECT_EQ(AboutShells(), 1);

    std::vector<std::string> children;
    for (Widget w : FormChildren()) children.push_back(XtName(w));
    // Only some of the eight children are checked by name; the others are merely counted.
    ASSERT_EQ(children.size(), 8u);
    EXPECT_EQ(children[0], "label");
    EXPECT_EQ(children[1], versionText);
    EXPECT_EQ(children[3], "Audio decoder code is Corvane Version 1.11");
    EXPECT_EQ(children[6], "Open URL...");
    EXPECT_EQ(children[7], "Close");

    ClickWidget(Child("Close"));
    // The pointer clears before the shell is finally destroyed, and that second step needs more
    // events, hence the second wait.
    ASSERT_TRUE(PumpUntil([] { return aboutWindow == nullptr; }));
    PumpUntil([] { return AboutShells() == 0; });
    EXPECT_EQ(AboutShells(), 0);
    // Once the earlier shell is gone, opening again builds a fresh window, again exactly one.
    ShowAbout();
    ASSERT_NE(aboutWindow, nullptr);
    EXPECT_TRUE(WaitViewable(aboutWindow->GetShell()));
    EXPECT_EQ(AboutShells(), 1);
}

// The %s in the BROWSER command stands for the URL, so the recorded command must get the web page
// as its only argument.
TEST_F(AboutTest, OpenUrlStartsTheBrowserCommandAndStaysOpen) {
    RecordingCommand command;
    command.UsePreferences();
    preferences->SetOptions(DEFAULT_OPTIONS | OPTION_NO_NETSCAPE);
    preferences->SetString("BROWSER", (command.path + " %s").c_str(), "netscape %s");
    ShowAbout();
    ASSERT_TRUE(WaitViewable(aboutWindow->GetShell()));
    ClickWidget(Child("Open URL..."));
    CommandRecord record;
    ASSERT_TRUE(command.Wait(&record));
    EXPECT_EQ(record.args, std::vector<std::string>{ostrelWebPage});
    // After the command ran, the events are drained to show the window stays open after the click.
    PumpIdle();
    EXPECT_NE(aboutWindow, nullptr);
}
