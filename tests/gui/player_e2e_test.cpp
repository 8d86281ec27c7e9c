// The real player program, started as a user starts it and driven only with
// the real pointer and keyboard: what it plays reaches a private sound
// server's pipe sink, and what it shows is read from outside (window titles,
// pixels, the preferences file, its exit status).
#include <gtest/gtest.h>  // before the X headers, which define None

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../audio/sound_server.h"
#include "globals.h"
#include "gui_harness.h"
#include "launch_fixtures.h"
#include "player_process.h"

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// A Layer III file made from a sox synthesis of `signal` (e.g. "sine 200-2000").
bool MakeStream(const std::string& path, double seconds, const std::string& signal) {
    std::string wav = path + ".wav";
    std::string command = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(seconds) + " " + signal +
                          " gain -6 >/dev/null 2>&1 && lame --quiet -b 128 '" + wav + "' '" + path +
                          "' >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// The engine's own decode of a file (16-bit stereo samples).
std::vector<int16_t> Decode(const std::string& path) {
    std::string raw = path + ".raw";
    std::string command = std::string(OSTREL_DECODE) + " '" + path + "' 'raw:" + raw + "' >/dev/null 2>&1";
    if (system(command.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Where `part` occurs in `whole` (both interleaved stereo), starting the
// search at frame `from`; -1 when it does not.
long FindFrames(const std::vector<int16_t>& whole, const std::vector<int16_t>& part, size_t from = 0) {
    if (part.empty() || whole.size() < part.size()) return -1;
    for (size_t f = from; (f + part.size() / 2) * 2 <= whole.size(); f++)
        if (memcmp(&whole[f * 2], part.data(), part.size() * 2) == 0) return (long)f;
    return -1;
}

std::vector<int16_t> Slice(const std::vector<int16_t>& samples, size_t frame, size_t frames) {
    if ((frame + frames) * 2 > samples.size()) return {};
    return std::vector<int16_t>(samples.begin() + frame * 2, samples.begin() + (frame + frames) * 2);
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PlayerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiInit()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(StartWindowManager()) << "openbox is needed";  // as on a desktop
        char pattern[] = "/tmp/ostrel-music-XXXXXX";
        music = mkdtemp(pattern);
    }
    void TearDown() override {
        if (!music.empty()) Shell("rm -rf '" + music + "'");
    }

    // Starts the player with sound; skips the test where no sound server runs.
    void StartPlayer(const std::vector<std::string>& args) {
        if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
        player.StartCapture();
        ASSERT_TRUE(player.Start(args)) << player.why();
    }

    // Plays a file, kills the engine process, and waits for the box that
    // reports its death: its window into *box.
    void PlayThenKillTheEngine(Window* box) {
        ASSERT_TRUE(MakeStream(music + "/only.mp3", 8, "sine 300")) << "sox and lame are needed";
        StartPlayer({music + "/only.mp3"});
        ASSERT_TRUE(PumpUntil([&] { return player.LedState() == 1; }, 10000)) << "the display never showed playing";
        std::string children = Shell("cat /proc/" + std::to_string(player.pid()) + "/task/*/children");
        int engine = atoi(children.c_str());
        ASSERT_GT(engine, 0);
        kill(engine, SIGKILL);
        *box = FindTopLevelByName(display, "Ostrel Error", 10000);
        ASSERT_NE(*box, 0u) << "no box about the engine's death";
    }

    // Real click on one of the player's toggle buttons, held down a moment as
    // by a hand: they miss some clicks whose release comes with the press.
    bool ClickToggle(const std::string& suffix) {
        Window w = player.WidgetWindow(suffix);
        if (w != 0) ClickWindow(w, 1, -1, -1, 50);
        return w != 0;
    }

    std::string music;
    PlayerProcess player;
};

TEST_F(PlayerEndToEnd, TwoCommandLineFilesPlayInOrderExactlyAsTheEngineDecodesThem) {
    std::string first = music + "/first.mp3", second = music + "/second.mp3";
    ASSERT_TRUE(MakeStream(first, 1.5, "sine 440")) << "sox and lame are needed";
    ASSERT_TRUE(MakeStream(second, 1.5, "sine 1000"));
    std::vector<int16_t> one = Decode(first), two = Decode(second);
    ASSERT_FALSE(one.empty());
    StartPlayer({first, second});
    PumpFor(5000);  // both play; the player then stops on the first again
    std::vector<int16_t> played = player.StopCapture();
    long start = first_sound(played);
    ASSERT_GE(start, 0) << "only silence reached the sink";
    long at = FindFrames(played, Slice(one, first_sound(one), one.size() / 2 - first_sound(one)), start);
    EXPECT_EQ(at, start) << "the first file was not played exactly";
    long next = FindFrames(played, Slice(two, first_sound(two), two.size() / 2 - first_sound(two)), at + 1);
    EXPECT_GE(next, at + (long)(one.size() / 2 - first_sound(one))) << "the second file was not played after it";
}

TEST_F(PlayerEndToEnd, PauseResumeStopAndBackToTheStart) {
    std::string song = music + "/sweep.mp3";
    ASSERT_TRUE(MakeStream(song, 12, "sine 200-4000")) << "sox and lame are needed";
    std::vector<int16_t> decoded = Decode(song);
    StartPlayer({song});
    ASSERT_TRUE(PumpUntil([&] { return player.LedState() == 1; }, 10000)) << "the display never showed playing";

    ASSERT_TRUE(player.Click(".track_form.Play "));  // pause
    EXPECT_TRUE(PumpUntil([&] { return player.LedState() == 0; }, 5000));
    ASSERT_TRUE(player.Click(".track_form.Play "));  // resume
    EXPECT_TRUE(PumpUntil([&] { return player.LedState() == 1; }, 5000));
    PumpFor(1500);
    ASSERT_TRUE(player.Click(".track_form.Start"));  // back to the start: the beginning plays again
    PumpFor(1500);
    ASSERT_TRUE(player.Click(".track_form.Stop"));
    EXPECT_TRUE(PumpUntil([&] { return player.LedState() == 3; }, 5000));
    std::vector<int16_t> played = player.StopCapture();

    long begin = first_sound(decoded);
    std::vector<int16_t> opening = Slice(decoded, begin + 4410, 4410);  // 0.1 s, a little after the start
    long once = FindFrames(played, opening);
    ASSERT_GE(once, 0) << "the start of the file never played";
    EXPECT_GE(FindFrames(played, opening, once + 1), 0) << "Start did not go back to the beginning";
}

TEST_F(PlayerEndToEnd, DraggingTheSliderSeeksIntoTheFile) {
    std::string song = music + "/sweep.mp3";
    ASSERT_TRUE(MakeStream(song, 20, "sine 100-8000")) << "sox and lame are needed";
    std::vector<int16_t> decoded = Decode(song);
    StartPlayer({song});
    ASSERT_TRUE(PumpUntil([&] { return player.LedState() == 1; }, 10000));
    Window bar = player.WidgetWindow(".time_slide_bar.Scrollbar");
    ASSERT_NE(bar, 0u);
    Window root, child;
    int x, y, rx, ry;
    unsigned width, height, border, depth;
    XGetGeometry(display, bar, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(display, bar, root, 3, height / 2, &rx, &ry, &child);
    MovePointer(rx, ry);
    PressButton(1);
    for (int step = 1; step <= 10; step++) MovePointer(rx + step * (width * 6 / 10) / 10, ry);
    ReleaseButton(1);
    PumpFor(5000);  // more than the sound server holds back
    std::vector<int16_t> played = player.StopCapture();
    // Sound from well past the first fifth of the file reached the sink after
    // the drag (the sound server holds back a varying amount under load).
    ASSERT_GT(played.size(), 44100u * 4);
    long furthest = -1;
    for (size_t back = 1; back <= 12; back++) {
        std::vector<int16_t> window = Slice(played, played.size() / 2 - back * 11025, 1152);
        furthest = std::max(furthest, FindFrames(decoded, window));
    }
    ASSERT_GE(furthest, 0) << "what played at the end is not the file's sound";
    EXPECT_GT(furthest, (long)(decoded.size() / 2 / 5));
}

TEST_F(PlayerEndToEnd, PlaylistButtonsWalkTheList) {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        ASSERT_TRUE(MakeStream(music + "/" + name, 20, "sine 300")) << "sox and lame are needed";  // none ends
    StartPlayer({music});
    // The first input became current before the window existed; the window
    // names it all the same.
    EXPECT_TRUE(player.WaitTitle("Ostrel - a.mp3")) << player.Title();
    ASSERT_TRUE(PumpUntil([&] { return player.LedState() == 1; }, 10000)) << "the display never showed playing";
    ASSERT_TRUE(player.Click(".button_form.Next"));
    EXPECT_TRUE(player.WaitTitle("Ostrel - b.mp3"));
    ASSERT_TRUE(player.Click(".button_form.Next"));
    EXPECT_TRUE(player.WaitTitle("Ostrel - c.mp3"));
    ASSERT_TRUE(player.Click(".button_form.Prev"));
    EXPECT_TRUE(player.WaitTitle("Ostrel - b.mp3"));
    ASSERT_TRUE(ClickToggle(".button_form.Loop"));
    ASSERT_TRUE(player.Click(".button_form.Next"));
    ASSERT_TRUE(player.WaitTitle("Ostrel - c.mp3"));
    ASSERT_TRUE(player.Click(".button_form.Next"));  // looping: from the last back to the first
    EXPECT_TRUE(player.WaitTitle("Ostrel - a.mp3"));
    // Random picks among the elements not yet played: after a and b only c
    // is left, where the list's order gives b.
    ASSERT_TRUE(player.Click(".button_form.Next"));
    ASSERT_TRUE(player.WaitTitle("Ostrel - b.mp3"));
    ASSERT_TRUE(player.Click(".button_form.Prev"));
    ASSERT_TRUE(player.WaitTitle("Ostrel - a.mp3"));
    ASSERT_TRUE(ClickToggle(".button_form.Random"));
    ASSERT_TRUE(player.Click(".button_form.Next"));
    ASSERT_TRUE(PumpUntil([&] { return player.Title() != "Ostrel - a.mp3"; }, 5000));
    EXPECT_EQ(player.Title(), "Ostrel - c.mp3");
    ASSERT_TRUE(player.Click(".button_form. Clear "));
    EXPECT_TRUE(player.WaitTitle("Ostrel"));
}

Window PostedMenu(int minHeight);

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Gives the keyboard focus to a window of the player (a dialog, a box); a
// window that went meanwhile is no error.
void Focus(Window w) {
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XSetInputFocus(display, w, RevertToParent, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
}

// Types `path` over the selection field of a file dialog that has the focus
// (Ctrl+/ selects the field's text) and presses its default button.
void ChooseInFileDialog(Window dialog, const std::string& path) {
    Focus(dialog);
    PressKey("slash", {"Control_L"});
    TypeText(path.c_str());
    PressKey("Return");
}

// "Open File..." of a file that cannot be added keeps the list and what
// plays, and says so; the playlist panel's " Add " appends.
TEST_F(PlayerEndToEnd, OpenFileOfAMissingFileKeepsWhatPlaysAndAddAppends) {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        ASSERT_TRUE(MakeStream(music + "/" + name, 20, "sine 300")) << "sox and lame are needed";
    StartPlayer({music + "/a.mp3", music + "/b.mp3"});
    ASSERT_TRUE(PumpUntil([&] { return player.LedState() == 1; }, 10000)) << "the display never showed playing";
    ASSERT_TRUE(player.Click(".button_form.Next"));
    ASSERT_TRUE(player.WaitTitle("Ostrel - b.mp3"));

    Focus(player.shell());
    PressKey("f", {"Alt_L"});  // the File menu, its first item armed: "Open File..."
    ASSERT_TRUE(PumpUntil([] { return PostedMenu(0) != 0; })) << "Alt+F posted no menu";
    PressKey("Return");
    Window open = FindTopLevelByName(display, "Choose a file");
    ASSERT_NE(open, 0u) << "\"Open File...\" showed no dialog";
    ChooseInFileDialog(open, music + "/missing.mp3");
    Window box = FindBoxByTitle(display, "Ostrel");
    EXPECT_NE(box, 0u) << "no box names the file";
    EXPECT_EQ(player.Title(), "Ostrel - b.mp3");
    // OK; the window manager may hand the focus back to the main window as the
    // file dialog goes, so the box gets it again until the key reaches it.
    bool answered = box == 0;
    for (int attempt = 0; attempt < 5 && !answered; attempt++) {
        Focus(box);
        PressKey("Return");
        answered = PumpUntil([] { return FindBoxByTitle(display, "Ostrel", 0) == 0; }, 1000);
    }
    EXPECT_TRUE(answered) << "the box stayed";
    EXPECT_TRUE(PumpUntil([&] { return player.LedState() == 1; })) << "playing stopped";

    ASSERT_TRUE(player.Click(".button_form. Add "));
    Window add = FindTopLevelByName(display, "Add a file to the PlayList");
    ASSERT_NE(add, 0u) << "\" Add \" showed no dialog to add with";
    ChooseInFileDialog(add, music + "/c.mp3");
    Focus(add);
    PressKey("Escape");  // "Close": the dialog stays open after an append
    ASSERT_TRUE(PumpUntil([&] { return FindTopLevelByName(display, "Add a file to the PlayList", 0) == 0; }));
    EXPECT_EQ(player.Title(), "Ostrel - b.mp3");
    ASSERT_TRUE(player.Click(".button_form.Next"));  // c.mp3 follows b.mp3 now
    EXPECT_TRUE(player.WaitTitle("Ostrel - c.mp3")) << player.Title();
    ASSERT_TRUE(player.Click(".button_form.Prev"));
    EXPECT_TRUE(player.WaitTitle("Ostrel - b.mp3")) << player.Title();
}

// Pixels of a band of rows of the playlist tree that are not its white background.
int TreeInk(Window tree, int firstRow, int rows) {
    const int rowHeight = 17;  // the font "fixed": ascent + descent + 4
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, tree, &a)) return -1;
    XImage* image = XGetImage(display, tree, 0, firstRow * rowHeight, a.width, rows * rowHeight, AllPlanes, ZPixmap);
    if (!image) return -1;
    int ink = 0;
    for (int y = 0; y < rows * rowHeight; y++)
        for (int x = 0; x < a.width; x++)
            if (XGetPixel(image, x, y) != 0xffffff) ink++;
    XDestroyImage(image);
    return ink;
}

TEST_F(PlayerEndToEnd, DelRemovesTheSelectedGroup) {
    ASSERT_TRUE(MakeStream(music + "/only.mp3", 4, "sine 300")) << "sox and lame are needed";
    StartPlayer({music});
    ASSERT_TRUE(PumpUntil([&] { return player.LedState() == 1; }, 10000)) << "the display never showed playing";
    Window tree = player.WidgetWindow(".scrolled_window.work_area.frame.drawing_area");
    ASSERT_NE(tree, 0u);
    EXPECT_GT(TreeInk(tree, 1, 1), 0) << "the element row is not drawn";
    ClickWindow(tree, 1, 30, 8);  // the group row, the first
    ASSERT_TRUE(player.Click(".button_form. Del "));
    EXPECT_TRUE(PumpUntil([&] { return TreeInk(tree, 1, 3) == 0; }, 5000)) << "rows remain below the first";
}

// The menu window that a popup or pulldown posted: a viewable
// override-redirect child of the root at least `minHeight` high; 0 when none is up.
Window PostedMenu(int minHeight) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    IgnoreXErrors trap(display);  // a window may go between the query and its look
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; i++) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.override_redirect &&
            a.width > 40 && a.height > minHeight)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// Vertical centres of the toggle indicators in a posted menu: runs of rows
// whose left margin holds something other than the menu's background.
std::vector<int> IndicatorRows(Window menu) {
    std::vector<int> centres;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, menu, &a)) return centres;
    XImage* image = XGetImage(display, menu, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return centres;
    unsigned long background = XGetPixel(image, a.width - 6, a.height / 2);
    int runStart = -1;
    for (int y = 4; y < a.height - 4; y++) {
        bool marked = false;
        for (int x = 5; x < 18 && !marked; x++) marked = XGetPixel(image, x, y) != background;
        if (marked && runStart < 0) runStart = y;
        if (!marked && runStart >= 0) {
            if (y - runStart >= 5) centres.push_back((runStart + y) / 2);
            runStart = -1;
        }
    }
    XDestroyImage(image);
    return centres;
}

TEST_F(PlayerEndToEnd, PopupHidesAPanelAndExitSavesTheMask) {
    ASSERT_TRUE(MakeStream(music + "/only.mp3", 4, "sine 300")) << "sox and lame are needed";
    StartPlayer({music + "/only.mp3"});
    Window led = player.WidgetWindow("driver_frame.drawing_area");
    ASSERT_NE(led, 0u);
    std::vector<const RemoteWidget*> frames;  // in creation order; the fourth is the radio panel's
    for (const RemoteWidget& w : player.widgets)
        if (w.name == "driver_frame") frames.push_back(&w);
    ASSERT_EQ(frames.size(), 6u);

    auto openPopup = [&]() -> Window {
        ClickWindow(led, 3, 20, 20);
        Window menu = 0;
        PumpUntil([&] { return (menu = PostedMenu(100)) != 0; }, 5000);
        PumpFor(XtGetMultiClickTime(display) + 100);  // an earlier click on an item is ignored
        return menu;
    };
    Window menu = openPopup();
    ASSERT_NE(menu, 0u) << "button 3 opened no popup";
    std::vector<int> rows = IndicatorRows(menu);
    ASSERT_EQ(rows.size(), 6u) << "the popup should hold one toggle per panel";
    ClickWindow(menu, 1, 40, rows[3]);  // "Radio"
    EXPECT_TRUE(PumpUntil(
        [&] {
            XWindowAttributes a;
            return XGetWindowAttributes(display, frames[3]->window, &a) && a.map_state == IsUnmapped;
        },
        5000))
        << "the Radio panel was not hidden";

    menu = openPopup();
    ASSERT_NE(menu, 0u);
    XWindowAttributes a;
    XGetWindowAttributes(display, menu, &a);
    ClickWindow(menu, 1, 40, a.height - 4 - (rows[5] - rows[4]) / 2);  // "Exit", the last item
    EXPECT_EQ(player.WaitExit(10000), 0);
    std::string saved = FileText(player.home() + "/.corvane/ostrel-preferences");
    EXPECT_NE(saved.find("PANELS \"55\""), std::string::npos) << saved;
}

bool Viewable(Window window) {
    XWindowAttributes a;
    return window != 0 && XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
}

// Chooses item `index` (0 the first) of the "PlayList" menu, which holds
// `playListItems` items and no separator, with the real pointer: a click on
// its cascade button, then one on the item (gadgets have no window: the item
// is found by its share of the posted pulldown's height).
const int playListItems = 6;
bool ChoosePlayListItem(PlayerProcess& player, int index) {
    if (!player.Click("MenuBar.PlayList")) return false;
    Window pulldown = 0;
    if (!PumpUntil([&] { return (pulldown = PostedMenu(100)) != 0; }, 5000)) return false;
    PumpFor(XtGetMultiClickTime(display) + 100);  // an earlier click on an item is ignored
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, pulldown, &a)) return false;
    ClickWindow(pulldown, 1, a.width / 2, a.height * (2 * index + 1) / (2 * playListItems));
    return PumpUntil([] { return PostedMenu(100) == 0; }, 5000);
}

// The window that has the keyboard focus.
Window FocusWindow() {
    Window focus = 0;
    int revert;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// Answers the player's file dialog named `name` with `path` with real keys:
// once the window manager has given the dialog the focus, Ctrl+/ selects the
// whole text of its field (which has the focus in the dialog), the path is
// typed over it, Return. (A click in the field first races the typing.)
bool AnswerFileDialog(PlayerProcess& player, const std::string& name, const std::string& path) {
    Window text = 0, shell = 0;
    if (!PumpUntil(
            [&] {
                if (!player.ReadWidgets()) return false;
                text = player.WidgetWindow(name + ".Text");
                shell = player.WidgetWindow(name + "_popup");
                return Viewable(text) && FocusWindow() == shell;
            },
            10000))
        return false;
    PressKey("slash", {"Control_L"});
    TypeText(path.c_str());
    PressKey("Return");
    // Until the window manager's frame is gone too, it may catch the next click.
    return PumpUntil([&] { return FindTopLevelByName(display, name.c_str(), 0) == 0; }, 5000);
}

// Presses Return in the shown box titled "Ostrel Error"; false when none came.
bool DismissErrorBox() {
    Window box = FindTopLevelByName(display, "Ostrel Error", 10000);
    if (box == 0) return false;
    XSetInputFocus(display, box, RevertToParent, CurrentTime);
    XSync(display, False);
    PressKey("Return");
    return PumpUntil([] { return FindTopLevelByName(display, "Ostrel Error", 0) == 0; }, 5000);
}

// "Save" writes the list to the file it was last opened from or saved to; a
// "Save As..." that fails says so in a box and leaves that name as it was.
TEST_F(PlayerEndToEnd, SaveWritesTheListItWasOpenedFromAndAFailedSaveAsKeepsTheName) {
    std::string a = music + "/a.mp3", b = music + "/b.mp3";
    ASSERT_TRUE(MakeStream(a, 1, "sine 300")) << "sox and lame are needed";
    ASSERT_TRUE(MakeStream(b, 1, "sine 500"));
    std::string saved = music + "/saved.pls", opened = music + "/b.pls";
    std::string openedText = "\n" + b + "\n\n";  // blank lines, which a save does not write back
    std::ofstream(opened) << openedText;
    StartPlayer({a});
    const int open = 2, save = 3, saveAs = 4;  // items of the "PlayList" menu

    ASSERT_TRUE(ChoosePlayListItem(player, saveAs));
    ASSERT_TRUE(AnswerFileDialog(player, "Choose a filename", saved));
    ASSERT_TRUE(PumpUntil([&] { return FileText(saved) == a + "\n"; })) << FileText(saved);

    ASSERT_TRUE(ChoosePlayListItem(player, open));
    ASSERT_TRUE(AnswerFileDialog(player, "Choose a file", opened));
    ASSERT_TRUE(player.WaitTitle("Ostrel - b.mp3"));
    ASSERT_TRUE(ChoosePlayListItem(player, save));
    EXPECT_TRUE(PumpUntil([&] { return FileText(opened) == b + "\n"; })) << "Save did not write the opened list";
    EXPECT_EQ(FileText(saved), a + "\n") << "Save wrote over the list saved before";

    ASSERT_TRUE(ChoosePlayListItem(player, saveAs));
    ASSERT_TRUE(AnswerFileDialog(player, "Choose a filename", music + "/missing/list.pls"));
    EXPECT_TRUE(DismissErrorBox()) << "a failed save showed no box";
    std::ofstream(opened) << openedText;
    ASSERT_TRUE(ChoosePlayListItem(player, save));
    EXPECT_TRUE(PumpUntil([&] { return FileText(opened) == b + "\n"; })) << "Save lost the name it had";
    EXPECT_EQ(FindTopLevelByName(display, "Ostrel Error", 0), 0u);
    struct stat st;
    EXPECT_NE(stat((music + "/missing").c_str(), &st), 0);
}

// A list saved by a player started in a folder names the files given there
// by their absolute names, without "." and ".." parts, so that it plays from
// any folder, also once the start-up folder is gone; a URL and "-" are saved
// as they were given.
TEST_F(PlayerEndToEnd, AListSavedFromTheStartUpFolderNamesItsFilesAbsolutely) {
    const std::string other = music + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    ASSERT_TRUE(MakeStream(music + "/first.mp3", 1, "sine 300")) << "sox and lame are needed";
    ASSERT_TRUE(MakeStream(other + "/second.mp3", 1, "sine 500"));
    const std::string url = "http://127.0.0.1:9/stream.mp3";
    const std::string saved = music + "/saved.pls";
    player.SetWorkingDirectory(other);
    StartPlayer({"../first.mp3", "./second.mp3", "-", url});
    ASSERT_TRUE(player.WaitTitle("Ostrel - first.mp3"));
    const int saveAs = 4;  // of the "PlayList" menu
    ASSERT_TRUE(ChoosePlayListItem(player, saveAs));
    ASSERT_TRUE(AnswerFileDialog(player, "Choose a filename", saved));
    const std::string expected = music + "/first.mp3\n" + other + "/second.mp3\n-\n" + url + "\n";
    EXPECT_TRUE(PumpUntil([&] { return FileText(saved) == expected; })) << FileText(saved);
}

TEST_F(PlayerEndToEnd, EngineDeathShowsTheBoxAndItsOkEndsWithOne) {
    Window box = 0;
    ASSERT_NO_FATAL_FAILURE(PlayThenKillTheEngine(&box));
    XSetInputFocus(display, box, RevertToParent, CurrentTime);
    XSync(display, False);
    PressKey("Return");
    EXPECT_EQ(player.WaitExit(10000), 1);
}

// After the engine died, a click on Stop or Mute and a remote "-stop" are
// dropped and the player stays with its box; the window manager's close of
// the box ends it as OK does.
TEST_F(PlayerEndToEnd, AfterTheEngineDiedCommandsAreDroppedUntilTheBoxIsClosed) {
    Window box = 0;
    ASSERT_NO_FATAL_FAILURE(PlayThenKillTheEngine(&box));

    ASSERT_TRUE(player.Click(".track_form.Stop"));
    ASSERT_TRUE(player.Click(".Mute"));
    std::string out, err;
    EXPECT_EQ(PlayerProcess::RunToEnd({"-stop"}, player.home(), &out, &err), 0) << err;
    EXPECT_TRUE(player.ReadWidgets()) << "the player no longer answers";
    EXPECT_TRUE(player.Running());

    CloseWindowFromWindowManager(box);
    EXPECT_EQ(player.WaitExit(10000), 1);
}

// Presses a key with the keyboard focus in `window`.
void KeyInto(Window window, const char* key, const std::vector<const char*>& modifiers = {}) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    PressKey(key, modifiers);
}

// The ways a user ends the player from its main window: File > Exit (Alt+Q),
// and the window manager's close (Alt+F4 under it, or its WM_DELETE_WINDOW
// request), which is the same exit.
struct ExitWay {
    const char* name;
    void (*exit)(Window shell);
};
const ExitWay exitWays[] = {
    {"File > Exit", [](Window shell) { KeyInto(shell, "q", {"Alt_L"}); }},
    {"Alt+F4", [](Window shell) { KeyInto(shell, "F4", {"Alt_L"}); }},
    {"WM_DELETE_WINDOW", [](Window shell) { CloseWindowFromWindowManager(shell); }},
};

TEST_F(PlayerEndToEnd, EveryExitSavesThePreferences) {
    std::string file = player.home() + "/.corvane/ostrel-preferences";
    if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
    for (const ExitWay& way : exitWays) {
        unlink(file.c_str());
        ASSERT_TRUE(player.Start({})) << player.why();
        way.exit(player.shell());
        EXPECT_EQ(player.WaitExit(10000), 0) << way.name;
        EXPECT_EQ(FileText(file), "PREFERENCES {\n}\n") << way.name << " did not save";
    }
}

// An exit whose save fails, here because a folder stands in the file's
// place: the box that says so is drawn, and the program ends, with status 0,
// only after its OK.
TEST_F(PlayerEndToEnd, ExitWhoseSaveFailsShowsTheBoxAndEndsAfterItsOk) {
    std::string file = player.home() + "/.corvane/ostrel-preferences";
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
    for (const ExitWay& way : exitWays) {
        ASSERT_TRUE(player.Start({})) << player.why();
        // A box of the same title that was there before (the radio's, where its
        // port is taken) is not the one looked for.
        std::vector<Window> before;
        for (Window w; (w = FindBoxByTitle(display, "Ostrel", 0, before)) != 0;) before.push_back(w);
        way.exit(player.shell());
        Window box = FindBoxByTitle(display, "Ostrel", 10000, before);
        ASSERT_NE(box, 0u) << way.name << ": no box about the failed save; exit status " << player.WaitExit(0);
        PumpFor(300);
        EXPECT_TRUE(player.Running()) << way.name << ": the program ended under its box";
        KeyInto(box, "Return");
        EXPECT_EQ(player.WaitExit(10000), 0) << way.name;
    }
    struct stat status;
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

// A preferences file that does not parse (as an older version wrote a
// BROWSER value holding quotes) is not lost to the save on exit: its text is
// kept beside it.
TEST_F(PlayerEndToEnd, AnUnreadablePreferencesFileIsKeptWhenExitSaves) {
    const std::string unread =
        "PREFERENCES {\n  PANELS \"55\"\n  BROWSER \"browser -remote \"openURL(%s)\"\"\n  OPTIONS \"51\"\n}\n";
    std::string file = player.home() + "/.corvane/ostrel-preferences";
    std::ofstream(file) << unread;
    if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
    ASSERT_TRUE(player.Start({})) << player.why();
    KeyInto(player.shell(), "q", {"Alt_L"});
    EXPECT_EQ(player.WaitExit(10000), 0);
    EXPECT_EQ(FileText(file + ".bad"), unread);
    EXPECT_EQ(FileText(file), "PREFERENCES {\n}\n");
}

// A preferences file that start-up does not read says why on standard
// error: one over the size limit that it is too large, a folder in the
// file's place that it could not be opened. The save on exit then leaves it
// as it is and says so in a box.
TEST_F(PlayerEndToEnd, APreferencesFileNotReadSaysWhyAndTheExitLeavesIt) {
    const std::string file = player.home() + "/.corvane/ostrel-preferences";
    const std::string head = "PREFERENCES {\n  PANELS \"5\"\n}\n";
    const off_t overLimit = (1 << 20) + 1;
    const struct {
        const char* name;
        bool folder;  // a folder in the file's place, else a file over the limit
        std::string warning;
        const char* notSaid;
    } cases[] = {
        {"over the size limit", false,
         "Warning: preferences file (" + file + ") is too large (more than 1048576 bytes); using the defaults.\n",
         "could not open"},
        {"a folder in its place", true, "Warning: could not open preferences file (" + file + ").\n", "too large"},
    };
    if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
    const std::string said = music + "/stderr.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shell("rm -rf '" + file + "'");
        if (c.folder) {
            ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
        } else {
            std::ofstream(file) << head;
            ASSERT_EQ(truncate(file.c_str(), overLimit), 0);
        }
        int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(err, 0);
        player.SetStandardError(err);
        ASSERT_TRUE(player.Start({})) << player.why();
        EXPECT_TRUE(PumpUntil([&] { return FileText(said).find(c.warning) != std::string::npos; })) << FileText(said);
        EXPECT_EQ(FileText(said).find(c.notSaid), std::string::npos) << FileText(said);

        std::vector<Window> before;  // boxes of the same title shown at start-up (the radio's)
        for (Window w; (w = FindBoxByTitle(display, "Ostrel", 0, before)) != 0;) before.push_back(w);
        KeyInto(player.shell(), "q", {"Alt_L"});
        Window box = FindBoxByTitle(display, "Ostrel", 10000, before);
        ASSERT_NE(box, 0u) << "no box about the save that was refused; exit status " << player.WaitExit(0);
        KeyInto(box, "Return");
        EXPECT_EQ(player.WaitExit(10000), 0);
        close(err);
        struct stat status;
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        if (c.folder) {
            EXPECT_TRUE(S_ISDIR(status.st_mode));
        } else {
            EXPECT_EQ(status.st_size, overLimit);
            EXPECT_EQ(FileText(file).substr(0, head.size()), head);
        }
    }
}

// Windows > Database... (Alt+D), and the help window's "Open URL in
// Browser", with commands that cannot be started show a box instead of
// doing nothing.
TEST_F(PlayerEndToEnd, LaunchesThatCannotStartShowABox) {
    std::ofstream(player.home() + "/.corvane/ostrel-preferences")
        << "PREFERENCES {\n  OPTIONS \"113\"\n  DATABASE_EDITOR \"/nonexistent/ostreldb\"\n"
           "  BROWSER \"/nonexistent/netscape %s\"\n}\n";
    if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
    ASSERT_TRUE(player.Start({})) << player.why();
    auto expectBox = [&](const char* what) {
        Window box = FindBoxByTitle(display, "Ostrel Error");
        ASSERT_NE(box, 0u) << "no box about the " << what;
        KeyInto(box, "Return");
        EXPECT_TRUE(PumpUntil([&] { return FindBoxByTitle(display, "Ostrel Error", 0) == 0; }));
        EXPECT_TRUE(player.Running());
    };
    KeyInto(player.shell(), "d", {"Alt_L"});
    expectBox("database editor");

    std::string out, err;
    ASSERT_EQ(PlayerProcess::RunToEnd({"-h"}, player.home(), &out, &err), 0) << err;  // opens the help window
    ASSERT_TRUE(PumpUntil([&] { return player.ReadWidgets() && player.WidgetWindow("Open URL in Browser") != 0; }))
        << "no help window";
    Window button = player.WidgetWindow("Open URL in Browser");
    ASSERT_TRUE(PumpUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display, button, &a) && a.map_state == IsViewable;
    }));
    ASSERT_TRUE(player.Click("Open URL in Browser"));
    expectBox("browser");
}

TEST_F(PlayerEndToEnd, CommandLineWordsThatEndTheProgram) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* errText;
    } cases[] = {
        {{"-h"}, 0, "Usage: "},
        {{"--HELP"}, 0, "    [-h] [--help]           print this help message and exit\n"},
        {{"-v"}, 0, "Ostrel MPEG layer I,II,III Motif Player Version 1.0b\n"},
        {{"-PLAY"}, 1, "Sorry, no other Ostrel was found on this display.\n"},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(PlayerProcess::RunToEnd(c.args, player.home(), &out, &err), c.status) << c.args[0];
        EXPECT_NE(err.find(c.errText), std::string::npos) << c.args[0] << ": " << err;
    }
}

// A URL's password never reaches the screen: the window title (which every
// taskbar and pager shows) and the LED's name line show "****" in its place,
// exactly as they show a URL typed with "****".
TEST_F(PlayerEndToEnd, APasswordInAUrlIsNotShown) {
    // A server that takes the connection and never answers: the input stays
    // opening, without a box over the window.
    int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(server, 4), 0);
    getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    std::string host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    // The LED display of a player started on `url`, once its title is `title`.
    auto ledShowing = [&](PlayerProcess& p, const std::string& url, const std::string& title) {
        std::vector<unsigned long> pixels;
        if (!p.StartSound() || !p.Start({url})) {
            ADD_FAILURE() << p.why();
            return pixels;
        }
        EXPECT_TRUE(p.WaitTitle(title)) << p.Title();
        Window led = p.WidgetWindow("driver_frame.drawing_area");
        XWindowAttributes a;
        if (led == 0 || !XGetWindowAttributes(display, led, &a)) return pixels;
        XImage* image = XGetImage(display, led, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++) pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    };
    std::string shown = "http://user:****@" + host + "/a.mp3";
    std::vector<unsigned long> secret = ledShowing(player, "http://user:secret@" + host + "/a.mp3", "Ostrel - " + shown);
    player.Kill();
    PlayerProcess typed;
    std::vector<unsigned long> stars = ledShowing(typed, shown, "Ostrel - " + shown);
    ASSERT_FALSE(secret.empty());
    EXPECT_TRUE(secret == stars) << "the LED's name line differs from one showing \"****\"";
    close(server);
}

TEST_F(PlayerEndToEnd, UnknownWordsAreInputsAndTheWindowStillOpens) {
    if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
    ASSERT_TRUE(player.Start({"-bogus", "/nonexistent/file.mp3"})) << player.why();
    PumpFor(500);
    EXPECT_TRUE(player.Running());
}

// Chooses an item of a menu of the main window with real keys: Alt and the
// menu's mnemonic post it with its first item armed, Down `downs` times walks
// to the item (past separators), Return chooses it. A key may come before the
// menu takes the keyboard, so this is tried again until a window whose title
// begins with `title` shows; that window, or 0.
Window ChooseByKeys(PlayerProcess& player, const char* mnemonic, int downs, const char* title) {
    for (int attempt = 0; attempt < 3; attempt++) {
        Focus(player.shell());
        if (attempt > 0) PressKey("Escape");  // a menu still posted
        PressKey(mnemonic, {"Alt_L"});
        if (!PumpUntil([] { return PostedMenu(0) != 0; })) continue;
        for (int i = 0; i <= downs; i++) {
            PumpFor(200);  // the menu takes the keyboard after it shows
            PressKey(i < downs ? "Down" : "Return");
        }
        Window shown = FindTopLevelByName(display, title, 5000);
        if (shown != 0) return shown;
    }
    return 0;
}

// A window opened before a URL prompt, and how the user goes on: the window
// manager closes that window while the prompt is up, then the prompt is ended.
struct WindowUnderPrompt {
    const char* title;      // how its title begins; a message box's whole title
    const char* menu;       // opened from this menu of the main window (Alt+menu)...
    int downs;              // ...with Down this many times and Return
    const char* button;     // or else with a click on this button of the main window
    bool messageBox;        // a message box, found by its whole title
    bool altF4;             // closed with Alt+F4, else with WM_DELETE_WINDOW
    const char* promptKey;  // "Escape" (Cancel) or "Return" (OK)
};

const WindowUnderPrompt windowsUnderPrompt[] = {
    {"About Ostrel", "h", 2, nullptr, false, true, "Escape"},
    {"Ostrel Help", "h", 0, nullptr, false, false, "Escape"},
    {"Ostrel Console", "w", 2, nullptr, false, true, "Escape"},
    {" Preferences for Ostrel", "w", 1, nullptr, false, false, "Escape"},
    {"Radio_Window Ostrel", nullptr, 0, " Scan... ", false, true, "Escape"},
    {"Ostrel", nullptr, 0, " Tune ", true, false, "Escape"},  // no port: a box says so
    {"About Ostrel", "h", 2, nullptr, false, false, "Return"},  // last: OK may bring a box of its own
};

// Closing a window that was opened before a URL prompt (one of the menus'
// windows, the radio list, a message box) through the window manager while
// the prompt is up leaves the prompt modal, and ending the prompt then leaves
// no toolkit warning on standard error: its pop-down removes no grab that is
// not there.
TEST_F(PlayerEndToEnd, AWindowClosedWhileAPromptIsUpLeavesItModalAndNoToolkitWarning) {
    StderrCapture err;
    if (!player.StartSound()) GTEST_SKIP() << "no sound server: " << player.why();
    ASSERT_TRUE(player.Start({})) << player.why();
    for (const WindowUnderPrompt& c : windowsUnderPrompt) {
        SCOPED_TRACE(std::string(c.title) + (c.altF4 ? ", Alt+F4" : ", WM_DELETE_WINDOW") + ", " + c.promptKey);
        size_t before = err.Text().size();
        std::vector<Window> boxesBefore;  // boxes of that title already up do not count
        for (Window box; c.messageBox && (box = FindBoxByTitle(display, c.title, 0, boxesBefore)) != 0;)
            boxesBefore.push_back(box);
        auto find = [&](int timeoutMs) {
            return c.messageBox ? FindBoxByTitle(display, c.title, timeoutMs, boxesBefore)
                                : FindTopLevelByName(display, c.title, timeoutMs);
        };
        Window window = 0;
        if (c.menu != nullptr)
            window = ChooseByKeys(player, c.menu, c.downs, c.title);
        else if (player.Click(c.button))
            window = find(10000);
        ASSERT_NE(window, 0u) << "the window did not open";
        Window prompt = ChooseByKeys(player, "f", 1, "Open a URL");  // File > Open URL...
        ASSERT_NE(prompt, 0u) << "File > Open URL... showed no prompt";

        if (c.altF4)
            KeyInto(window, "F4", {"Alt_L"});
        else
            CloseWindowFromWindowManager(window);
        ASSERT_TRUE(PumpUntil([&] { return find(0) == 0; })) << "the window manager's close left the window";
        ASSERT_NE(FindTopLevelByName(display, "Open a URL", 0), 0u) << "the prompt went with it";
        // The prompt still keeps the input to itself: Alt+H in the main window posts no menu.
        KeyInto(player.shell(), "h", {"Alt_L"});
        ASSERT_TRUE(player.ReadWidgets()) << "the player did not answer";  // so it has handled the key
        EXPECT_EQ(PostedMenu(0), 0u) << "the main window took a key while the prompt was up";
        if (PostedMenu(0) != 0) PressKey("Escape");
        KeyInto(prompt, c.promptKey);
        ASSERT_TRUE(PumpUntil([] { return FindTopLevelByName(display, "Open a URL", 0) == 0; })) << "the prompt stayed";
        ASSERT_TRUE(player.ReadWidgets()) << "the player did not answer";  // so it has handled all before

        std::string said = err.Text().substr(before);
        EXPECT_EQ(said.find("XtRemoveGrab"), std::string::npos) << said;
        EXPECT_EQ(said.find("Warning:"), std::string::npos) << said;
    }
}

}  // namespace
