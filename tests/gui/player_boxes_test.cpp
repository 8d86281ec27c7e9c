// The real player program under a window manager, watched from outside: the
// boxes it shows about its inputs (which windows, how wide, stacked where)
// and what it plays.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../engine/engine_test_util.h"
#include "editres_client.h"
#include "globals.h"
#include "gui_harness.h"
#include "player_process.h"
#include "remote_control.h"

namespace {

// The child of the root that holds `window`: its window manager's frame.
Window FrameOf(Window window) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
}

// Where `window`'s frame stands among the root's children, bottom first (-1: not there).
int StackingPlace(Window window) {
    Window frame = FrameOf(window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int place = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        for (unsigned int i = 0; i < count; i++)
            if (children[i] == frame) place = static_cast<int>(i);
    if (children) XFree(children);
    return place;
}

int Width(Window window) {
    XWindowAttributes a;
    return XGetWindowAttributes(display, window, &a) ? a.width : -1;
}

class PlayerInputBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiInit()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(StartWindowManager()) << "openbox is needed";  // as on a desktop
        std::string why;
        if (!make_mp3(folder.path("good.mp3"), 20.0, 44100, 2, 128, &why)) GTEST_SKIP() << why;
    }

    // A new folder path of exactly `length` bytes under the test's folder,
    // made of names short enough for the file system, its folders made.
    std::string DeepPath(size_t length, const std::string& leaf) {
        const size_t folderLength = length - 1 - leaf.size();
        std::string path = folder.root();
        while (path.size() < folderLength) {
            size_t rest = folderLength - path.size();  // each folder adds "/" and its name
            size_t name = std::min<size_t>(200, rest - 1);
            if (rest - 1 - name == 1) name--;  // one byte left would be a "/" without a name
            path += "/" + std::string(name, 'd');
            mkdir(path.c_str(), 0700);
        }
        return path + "/" + leaf;
    }

    // A real track at a path of exactly `length` bytes.
    std::string TrackAtLength(size_t length) {
        std::string path = DeepPath(length, "t.mp3");
        std::filesystem::copy_file(folder.path("good.mp3"), path);
        return path;
    }

    // Starts `player` with `args` and sound, and waits until it takes remote
    // commands: its main window (the one with the version property) then is
    // in `main`.
    void Start(PlayerProcess& player, const std::vector<std::string>& args) {
        if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
        ASSERT_TRUE(player.Start(args, {}, 30000)) << player.why();
        ASSERT_TRUE(PumpUntil([&] { return RemoteFindWindow(&main); }, 30000));
    }

    TempDir folder;
    Window main = 0;
};

// Every input of the command line that adds nothing is named in one box, over
// the main window and narrower than the screen, and the inputs that add
// still play; a name too long to open says so in a box over the window too.
TEST_F(PlayerInputBoxes, StartUpInputsThatCannotBeAddedOrOpenedAreNamedAboveTheWindow) {
    const int screenWidth = WidthOfScreen(DefaultScreenOfDisplay(display));
    const struct {
        std::vector<std::string> args;
        const char* box;    // the box's title
        const char* title;  // the main window's
    } cases[] = {
        {{folder.path("good.mp3"), "/nowhere/zz.mp3"}, "Ostrel", "Ostrel - good.mp3"},
        {{"/dev/zero"}, "Ostrel", "Ostrel"},
        {{TrackAtLength(1185)}, "Ostrel", "Ostrel"},
        {{TrackAtLength(1020)}, "Ostrel Error", "Ostrel - t.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back().substr(0, 40) + " (" + std::to_string(c.args.back().size()) + " bytes)");
        PlayerProcess player;
        Start(player, c.args);
        if (HasFatalFailure() || IsSkipped()) return;
        Window box = FindBoxByTitle(display, c.box);
        EXPECT_NE(box, 0u) << "no box";
        if (box == 0) continue;
        EXPECT_TRUE(PumpUntil([&] { return WindowName(display, main) == c.title; })) << WindowName(display, main);
        EXPECT_GT(StackingPlace(box), StackingPlace(main)) << "the box is under the main window";
        EXPECT_LT(Width(box), screenWidth);
    }
}

// A box that names long locations is no wider than one that names a location
// of the length a box shows whole, however many it names.
TEST_F(PlayerInputBoxes, ABoxNamingLongLocationsIsNoWiderThanOneShownWhole) {
    PlayerProcess player;
    Start(player, {});
    if (HasFatalFailure() || IsSkipped()) return;
    const std::vector<std::vector<std::string>> names = {
        {DeepPath(120, "missing.mp3")},
        {DeepPath(1185, "missing.mp3")},
        {DeepPath(1185, "missing1.mp3"), DeepPath(1185, "missing2.mp3"), DeepPath(1185, "missing3.mp3")},
    };
    std::vector<int> widths;
    for (const auto& words : names) {
        std::string out, err;
        ASSERT_EQ(PlayerProcess::RunToEnd(words, player.home(), &out, &err), 0) << err;
        Window box = FindBoxByTitle(display, "Ostrel", 10000);
        ASSERT_NE(box, 0u) << words.size() << " names of " << words[0].size() << " bytes: no box";
        widths.push_back(Width(box));
        // Answered before the next: while it is up, the next would only be counted.
        XSetInputFocus(display, box, RevertToParent, CurrentTime);
        XSync(display, False);
        PressKey("Return");
        ASSERT_TRUE(PumpUntil([] { return FindBoxByTitle(display, "Ostrel", 0) == 0; }));
    }
    EXPECT_LE(widths[1], widths[0]) << "one long name";
    EXPECT_LE(widths[2], widths[0]) << "three long names";
}

// A box about hundreds of inputs, or about 100,000 random bytes written as
// the command, fits well within the screen, so that its OK can be reached,
// and is answered with it.
TEST_F(PlayerInputBoxes, ABoxAboutHundredsOfInputsFitsOnTheScreen) {
    PlayerProcess player;
    Start(player, {});
    if (HasFatalFailure() || IsSkipped()) return;
    const int screenHeight = HeightOfScreen(DefaultScreenOfDisplay(display));
    std::vector<std::string> names = {"-add"};
    for (int i = 0; i < 300; i++) names.push_back("/nowhere/" + std::to_string(i) + ".mp3");
    std::string noise(100000, '\0');
    unsigned seed = 28;
    for (char& c : noise) c = static_cast<char>(rand_r(&seed));
    for (const char* what : {"300 names", "100000 random bytes"}) {
        SCOPED_TRACE(what);
        if (what[0] == '3') {
            std::string out, err;
            ASSERT_EQ(PlayerProcess::RunToEnd(names, player.home(), &out, &err), 0) << err;
        } else {
            XChangeProperty(display, main, XInternAtom(display, "_OSTREL_COMMAND", False), XA_STRING, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(noise.data()),
                            static_cast<int>(noise.size()));
            XFlush(display);
        }
        Window box = FindBoxByTitle(display, "Ostrel", 10000);
        ASSERT_NE(box, 0u) << "no box";
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display, FrameOf(box), &a));
        EXPECT_LE(a.height, screenHeight / 2);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.y + a.height, screenHeight);
        XSetInputFocus(display, box, RevertToParent, CurrentTime);
        XSync(display, False);
        PressKey("Return");
        ASSERT_TRUE(PumpUntil([] { return FindBoxByTitle(display, "Ostrel", 0) == 0; }));
    }
}

}  // namespace
