// Radio naming in the player: announcements arriving on UDP port 2048 of
// 127.0.0.1, the boxes of bad ones, the radio window's list, and tuning by
// the port field, Return, " Tune " and the window, seen as the commands that
// reach a scripted engine. The tests that use port 2048 (suite RadioNaming)
// never run side by side.
#include <gtest/gtest.h>
// gtest before the toolkit, whose macros (None, Bool) clash with it.
#include <X11/IntrinsicP.h>
#include <Xm/Frame.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "globals.h"
#include "gui_fixture.h"
#include "led_panel.h"
#include "radio.h"

namespace {

// A datagram: the text padded with NUL bytes to 1024.
std::string Datagram(const std::string& text) {
    // The text is cut to RADIO_DATAGRAM_SIZE if it is longer, and padded with NUL bytes if
    // shorter.
    std::string bytes(text);
    bytes.resize(RADIO_DATAGRAM_SIZE, '\0');
    return bytes;
}

// Builds an announcement in the naming format, with the port, name and title each in double
// quotes, padded to a full datagram.
std::string Announcement(int port, const char* name, const char* title) {
    return Datagram("RADIO { PORT \"" + std::to_string(port) + "\" NAME \"" + name + "\" PLAYING \"" + title +
                    "\" }");
}

class RadioTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        // The radio list is reset first, so each test starts with no radios known.
        RadioListInit();
        UseEngine();
        UsePanel(ledPanel);  // not created: it only stores the title
        Widget frame = XtVaCreateManagedWidget("driver_frame", xmFrameWidgetClass, topLevel, nullptr);
        // The radio panel is built inside a frame under topLevel, so its port field and buttons
        // can receive real pointer input.
        UsePanel(radioPanel)->Create(frame);
        XtRealizeWidget(topLevel);
        ASSERT_TRUE(WaitViewable(radioPanel->portField));
        PumpIdle();
        // The sending socket is unbound. The tests use it only to reach the player's naming port
        // on loopback.
        sender = socket(AF_INET, SOCK_DGRAM, 0);
    }
    void TearDown() override {
        // The socket is closed only if it was created; sender keeps -1 when SetUp skipped early.
        if (sender >= 0) close(sender);
        GuiTest::TearDown();
    }

    // Sends one datagram to the naming port on 127.0.0.1. It asserts that the whole buffer went
    // out in a single send.
    void Send(const std::string& bytes) {
        struct sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(RADIO_NAMING_PORT);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  (ssize_t)bytes.size());
    }

    // The next two commands must open `location` and play it.
    void ExpectTunedTo(const char* location) {
        // Tuning appears as two commands in order: an input open with the udp location, then play.
        // The failure output shows the message text.
        ControlMessage m;
        ASSERT_TRUE(engine->NextCommand(&m));
        ASSERT_EQ(m.code, CV_MSG_COMMAND_INPUT_OPEN) << MessageText(m);
        EXPECT_STREQ(m.name.name, location);
        ASSERT_TRUE(engine->NextCommand(&m));
        EXPECT_EQ(m.code, CV_MSG_COMMAND_PLAY) << MessageText(m);
    }

    static std::string PortFieldText() {
        char* text = XmTextFieldGetString(radioPanel->portField);
        std::string result = text;
        XtFree(text);
        return result;
    }

    static RadioWindow* Window() { return static_cast<RadioWindow*>(radioWindow); }

    // The radio window's list, item by item.
    static std::vector<std::string> ListItems() {
        // The list's items and their count are read straight from the widget, so the result
        // reflects what is displayed.
        XmStringTable items = nullptr;
        int count = 0;
        XtVaGetValues(Window()->list, XmNitems, &items, XmNitemCount, &count, nullptr);
        std::vector<std::string> texts;
        for (int i = 0; i < count; i++) texts.push_back(TextOf(items[i]));
        return texts;
    }

    // Real pointer input on a list item (1-based), `times` clicks in a row.
    static void ClickItem(int position, int times) {
        // XmListPosToBounds gives the item's rectangle. Every click goes to its centre, so two
        // quick clicks form a double click on the same item.
        Position x = 0, y = 0;
        Dimension width = 0, height = 0;
        ASSERT_TRUE(XmListPosToBounds(Window()->list, position, &x, &y, &width, &height));
        for (int i = 0; i < times; i++) ClickWidget(Window()->list, 1, x + width / 2, y + height / 2);
    }

    // Fills the list directly through RadioListUpdate, with no socket involved. The position that
    // comes back is not used.
    static void Announce(int port, const char* name, const char* title) {
        RadioInformations info;
        info.port = port;
        info.name = name;
        info.title = title;
        int position;
        RadioListUpdate(info, &position);
    }

    int sender = -1;
};

using RadioNaming = RadioTest;
using RadioPanelTuning = RadioTest;

}  // namespace

TEST_F(RadioNaming, AnnouncementsReachTheListAndFaultsTheirBoxes) {
    // The listening socket is created before any datagram is sent, and the window is opened so
    // that the list widget can be checked.
    CreateRadioSocket();
    ShowRadioWindow();
    ASSERT_TRUE(WaitViewable(Window()->GetShell()));
    // The fixed text around the title is 44 bytes long. The announcement therefore fills the
    // datagram exactly and has no NUL byte, yet it is still accepted.
    std::string longTitle(RADIO_DATAGRAM_SIZE - 44, 't');
    std::string withoutNul = "RADIO { PORT \"7000\" NAME \"Long\" PLAYING \"" + longTitle + "\" }";
    ASSERT_EQ(withoutNul.size(), (size_t)RADIO_DATAGRAM_SIZE);

    struct Case {
        const char* name;
        std::string datagram;
        std::vector<std::string> items;  // the list afterwards
        std::vector<std::string> boxes;  // the boxes shown afterwards
    } cases[] = {
        {"full announcement", Announcement(5000, "Jazz", "Song A"), {"Jazz (5000) Song A"}, {}},
        {"PORT only", Datagram("RADIO { PORT \"6000\" }"),
         {"Jazz (5000) Song A", "Unknown radio (6000) Unknown title"}, {}},
        {"PORT abc", Datagram("RADIO { PORT \"abc\" }"),
         {"Jazz (5000) Song A", "Unknown radio (6000) Unknown title"},
         {"Invalid port data in radio object (abc)."}},
        {"100 bytes", Announcement(8000, "Short", "x").substr(0, 100),
         {"Jazz (5000) Song A", "Unknown radio (6000) Unknown title"},
         {"Invalid port data in radio object (abc).", "Error in reading from radio control socket."}},
        {"no NUL", withoutNul,
         {"Jazz (5000) Song A", "Unknown radio (6000) Unknown title", "Long (7000) " + longTitle},
         {"Invalid port data in radio object (abc).", "Error in reading from radio control socket."}},
        {"update of a known port", Announcement(5000, "Jazz", "Song B"),
         {"Jazz (5000) Song B", "Unknown radio (6000) Unknown title", "Long (7000) " + longTitle},
         {"Invalid port data in radio object (abc).", "Error in reading from radio control socket."}},
    };
    // The cases build on each other. The list keeps earlier radios, and boxes pile up because none
    // of them is answered. A bad port or a short read adds a box but leaves the list unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Send(c.datagram);
        EXPECT_TRUE(PumpUntil([&] { return ListItems() == c.items && ShownMessageBoxes() == c.boxes; }));
        EXPECT_EQ(ListItems(), c.items);
        EXPECT_EQ(ShownMessageBoxes(), c.boxes);
    }
    // An update for a port already known replaces that entry's title in place, so three radios
    // remain.
    EXPECT_EQ(radioList.linkCount, 3);
    EXPECT_STREQ(GetRadioTitle(5000).Text(), "Song B");
}

TEST_F(RadioNaming, FloodOfBadDatagramsShowsOneBoxPerKind) {
    CreateRadioSocket();
    // 600 bad datagrams of two kinds. While its box is still unanswered, each kind shows only one
    // box.
    for (int i = 0; i < 300; i++) {
        Send(Datagram("RADIO { NAME \"no port\" }"));
        Send(Datagram("RADIO { PORT \"port " + std::to_string(i) + "\" }"));
    }
    // The loop keeps up: an announcement sent behind the flood is listed.
    EXPECT_TRUE(PumpUntil(
        [&] {
            // The announcement is sent again on every poll, so it gets through even if earlier
            // copies were lost behind the flood.
            Send(Announcement(5000, "Jazz", "Song A"));
            return GetRadioName(5000) == "Jazz";
        },
        20000));
    std::vector<std::string> boxes = ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "No port number in radio. Ignoring it.");
    // The invalid-port box names the first bad port, "port 0". Later ones add no box while it is
    // open.
    EXPECT_EQ(boxes[1], "Invalid port data in radio object (port 0).");

    // Once its box is answered, the next datagram of that kind shows one again.
    ASSERT_TRUE(AnswerMessageBox("No port number in radio. Ignoring it."));
    ASSERT_TRUE(PumpUntil([] { return ShownMessageBoxes().size() == 1; }));
    Send(Datagram("RADIO { NAME \"no port\" }"));
    EXPECT_TRUE(PumpUntil([] { return ShownMessageBoxes().size() == 2; }));
    EXPECT_EQ(ShownMessageBoxes().back(), "No port number in radio. Ignoring it.");
}

TEST_F(RadioNaming, PortTakenGivesTheBindBoxAndThePlayerGoesOn) {
    // Another socket binds the naming port first, so CreateRadioSocket cannot bind it and shows
    // its box.
    int holder = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(RADIO_NAMING_PORT);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    CreateRadioSocket();
    EXPECT_EQ(ShownMessageBoxes(), std::vector<std::string>{
                                       "Ostrel: Sorry, could not create the listening UDP socket. No Radio naming "
                                       "available."});
    ASSERT_TRUE(AnswerMessageBox(
        "Ostrel: Sorry, could not create the listening UDP socket. No Radio naming available."));
    // Even without radio naming, typing a port and pressing Return still tunes the engine.
    ClickWidget(radioPanel->portField);
    TypeText("5000");
    PressKey("Return");
    ExpectTunedTo("udp://localhost:5000");
    // The port is freed only at the end, so it stays taken for the whole test.
    close(holder);
}

TEST_F(RadioPanelTuning, PortFieldReturnAndTuneButton) {
    Announce(5000, "Jazz", "Song A");
    ClickWidget(radioPanel->portField);
    TypeText("5000");
    PressKey("Return");
    ExpectTunedTo("udp://localhost:5000");
    // An announced port shows the radio's name in the info label.
    EXPECT_EQ(LabelText(radioPanel->infoLabel), "Jazz");

    // A port nobody announced plays the same way, without information.
    XmTextFieldSetString(radioPanel->portField, (char*)"5001");
    ClickWidget(FindWidgetNamed(topLevel, " Tune "));
    ExpectTunedTo("udp://localhost:5001");
    EXPECT_EQ(LabelText(radioPanel->infoLabel), "No information available");

    // An empty field, text, port 0 and a port above 65535 are each refused. Each gives one box and
    // sends no command, and the box is answered before the next try.
    for (const char* text : {"", "abc", "0", "70000"}) {
        XmTextFieldSetString(radioPanel->portField, (char*)text);
        ClickWidget(FindWidgetNamed(topLevel, " Tune "));
        EXPECT_EQ(ShownMessageBoxes().size(), 1u) << text;
        EXPECT_TRUE(engine->DrainCodes().empty()) << text;
        ASSERT_TRUE(AnswerMessageBox("Error: Invalid port.\n")) << text;
        ASSERT_TRUE(PumpUntil([] { return ShownMessageBoxes().empty(); }));
    }
}

TEST_F(RadioPanelTuning, RadioWindowTunesBySelectionAndDoubleClick) {
    Announce(5000, "Jazz", "Song A");
    Announce(6000, "Rock", "Song C");
    ClickWidget(FindWidgetNamed(topLevel, " Scan... "));
    ASSERT_NE(radioWindow, nullptr);
    // A second click on Scan keeps the same window.
    MWindow* opened = radioWindow;
    ASSERT_TRUE(WaitViewable(Window()->GetShell()));
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"Jazz (5000) Song A", "Rock (6000) Song C"}));
    ClickWidget(FindWidgetNamed(topLevel, " Scan... "));
    EXPECT_EQ(radioWindow, opened);

    // A double click on the second item tunes to its port, writes that port into the field and
    // shows the radio's name.
    ClickItem(2, 2);
    ExpectTunedTo("udp://localhost:6000");
    EXPECT_EQ(PortFieldText(), "6000");
    EXPECT_EQ(LabelText(radioPanel->infoLabel), "Rock");

    // An announcement that changes nothing keeps the selection; "Tune" uses it.
    ClickItem(1, 1);
    RadioInformations same;
    same.port = 5000;
    same.name = "Jazz";
    same.title = "Song A";
    int position;
    Window()->UpdateItem(RadioListUpdate(same, &position), position);
    ClickWidget(XtNameToWidget(Window()->GetShell(), "*Tune"));
    ExpectTunedTo("udp://localhost:5000");
    EXPECT_EQ(PortFieldText(), "5000");

    // Closing the window destroys it, but the radio list keeps both entries.
    ClickWidget(XtNameToWidget(Window()->GetShell(), "*Close"));
    EXPECT_TRUE(PumpUntil([] { return radioWindow == nullptr; }));
    EXPECT_EQ(radioList.linkCount, 2);
}
