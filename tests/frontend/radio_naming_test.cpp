// Radio announcements: the datagram's reading and the list of radios.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "radio_naming.h"
#include "url.h"

namespace {

// A datagram: the text padded with NUL bytes to 1024.
std::string Datagram(const std::string& text) {
    // Cuts text longer than a datagram and pads the rest with NULs, so each case is exactly
    // RADIO_DATAGRAM_SIZE bytes long.
    std::string bytes(text.substr(0, RADIO_DATAGRAM_SIZE));
    bytes.resize(RADIO_DATAGRAM_SIZE, '\0');
    return bytes;
}

// Passes the string's own length, so a case shorter than RADIO_DATAGRAM_SIZE bytes, such as the
// 100-byte one, reaches the parser short and is reported as a read error.
RadioDatagramResult Parse(const std::string& bytes, RadioInformations* info, MyString* message) {
    return RadioParseDatagram(bytes.data(), (int)bytes.size(), info, message);
}

class RadioList : public ::testing::Test {
protected:
    void SetUp() override { RadioListInit(); }
    void TearDown() override { RadioListFini(); }

    // Feeds one announcement to the list. position receives the index of the entry that was added
    // or changed.
    RadioListChange Announce(int port, const char* name, const char* title, int* position) {
        RadioInformations info;
        info.port = port;
        info.name = name;
        info.title = title;
        return RadioListUpdate(info, position);
    }
};

}  // namespace

TEST(RadioDatagram, ReadsAnnouncementsAndNamesEveryFault) {
    struct Case {
        std::string bytes;
        RadioDatagramResult result;
        int port;
        const char* name;   // or the box text
        const char* title;
    } cases[] = {
        {Datagram("RADIO { PORT \"5000\" NAME \"Jazz\" PLAYING \"Song A\" }"), RADIO_DATAGRAM_OK, 5000, "Jazz",
         "Song A"},
        {Datagram("RADIO { PORT 5000 }"), RADIO_DATAGRAM_OK, 5000, "Unknown radio", "Unknown title"},
        {Datagram("R { NAME \"\" PLAYING \"\" PORT \"6000\" OTHER { \"x\" } }"), RADIO_DATAGRAM_OK, 6000, "Unknown radio",
         "Unknown title"},
        {Datagram("R { PORT \"7000\" PORT \"8000\" NAME \"a\" NAME \"b\" }"), RADIO_DATAGRAM_OK, 7000, "a",
         "Unknown title"},
        {Datagram("R { PORT \"5000 and more\" }"), RADIO_DATAGRAM_OK, 5000, "Unknown radio", "Unknown title"},
        {Datagram("RADIO { PORT \"abc\" }"), RADIO_DATAGRAM_BAD_PORT, 0, "Invalid port data in radio object (abc).",
         nullptr},
        {Datagram("RADIO { PORT \"0\" }"), RADIO_DATAGRAM_BAD_PORT, 0, "Invalid port data in radio object (0).",
         nullptr},
        {Datagram("RADIO { PORT \"70000\" }"), RADIO_DATAGRAM_BAD_PORT, 0,
         "Invalid port data in radio object (70000).", nullptr},
        {Datagram("RADIO { PORT \"-5\" }"), RADIO_DATAGRAM_BAD_PORT, 0, "Invalid port data in radio object (-5).",
         nullptr},
        {Datagram("RADIO { NAME \"Jazz\" }"), RADIO_DATAGRAM_NO_PORT, 0, "No port number in radio. Ignoring it.",
         nullptr},
        {Datagram("PORT \"5000\""), RADIO_DATAGRAM_NO_PORT, 0, "No port number in radio. Ignoring it.", nullptr},
        {Datagram("RADIO { PORT \"5000\""), RADIO_DATAGRAM_PARSE_ERROR, 0,
         "Error in radio control packet: CVML_PARSE_NO_BRACKET.", nullptr},
        {Datagram(""), RADIO_DATAGRAM_PARSE_ERROR, 0, "Error in radio control packet: CVML_PARSE_NO_VALUE.", nullptr},
        {Datagram("RADIO { PORT \"5000\" }").substr(0, 100), RADIO_DATAGRAM_READ_ERROR, 0,
         "Error in reading from radio control socket.", nullptr},
    };
    // NAME and PLAYING that are missing or empty fall back to "Unknown radio" and "Unknown title".
    // Among repeated keys the first one wins. The port may be bare or quoted and is read from its
    // leading digits, and it must lie between 1 and 65535. Any root name is accepted, but the root
    // must be a list with a PORT in it, or the datagram is rejected for having no port.
    for (const Case& c : cases) {
        RadioInformations info;
        // Only the OK cases read info.port. A failure's text goes to message and is compared
        // against the case's name column.
        info.port = 0;
        MyString message;
        ASSERT_EQ(Parse(c.bytes, &info, &message), c.result) << c.bytes.c_str();
        if (c.result == RADIO_DATAGRAM_OK) {
            EXPECT_EQ(info.port, c.port);
            EXPECT_STREQ(info.name.Text(), c.name);
            EXPECT_STREQ(info.title.Text(), c.title);
        } else {
            EXPECT_STREQ(message.Text(), c.name);
        }
    }
    RadioInformations info;
    MyString message;
    // A negative length, such as a failed receive returns, is a read error even when the buffer is
    // null.
    EXPECT_EQ(RadioParseDatagram(nullptr, -3, &info, &message), RADIO_DATAGRAM_READ_ERROR);
}

// Without a NUL the text is the 1024 bytes and nothing after them.
TEST(RadioDatagram, DatagramWithoutNulIsReadToItsEnd) {
    std::string text = "RADIO { PORT \"5000\" NAME \"";
    // A datagram filled to its last byte with no NUL is parsed whole, so the name takes every 'n'
    // between its quotes.
    std::string bytes = text + std::string(RADIO_DATAGRAM_SIZE - text.size() - 3, 'n') + "\" }";
    ASSERT_EQ(bytes.size(), (size_t)RADIO_DATAGRAM_SIZE);
    RadioInformations info;
    MyString message;
    ASSERT_EQ(Parse(bytes, &info, &message), RADIO_DATAGRAM_OK);
    EXPECT_EQ(info.name.Length(), RADIO_DATAGRAM_SIZE - text.size() - 3);

    // Bytes that matter follow in memory but are not part of the datagram.
    std::string unterminated = "RADIO { PORT \"5000\" NAME \"" + std::string(RADIO_DATAGRAM_SIZE - 26, 'n');
    // memory has exactly RADIO_DATAGRAM_SIZE bytes before the closing quote (26 of prefix plus
    // RADIO_DATAGRAM_SIZE - 26 of 'n'). The parser gets only that many bytes, so it stops short of
    // the quote and reports the quote missing.
    std::string memory = unterminated + "\" }";
    EXPECT_EQ(RadioParseDatagram(memory.data(), RADIO_DATAGRAM_SIZE, &info, &message), RADIO_DATAGRAM_PARSE_ERROR);
    EXPECT_STREQ(message.Text(), "Error in radio control packet: CVML_PARSE_NO_QUOTE.");
}

// Entries are keyed by port. A new port is appended at the end, a known port with a new title is
// changed in place at its old index, and an identical announcement leaves the list unchanged.
TEST_F(RadioList, UpdatesAnEntryPerPort) {
    int position = -1;
    EXPECT_EQ(Announce(5000, "Jazz", "Song A", &position), RADIO_LIST_ADDED);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(Announce(6000, "Rock", "Song C", &position), RADIO_LIST_ADDED);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(Announce(5000, "Jazz", "Song B", &position), RADIO_LIST_CHANGED);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(Announce(5000, "Jazz", "Song B", &position), RADIO_LIST_UNCHANGED);
    ASSERT_EQ(radioList.linkCount, 2);
    // An item reads as the name, then the port in parentheses, then the title.
    EXPECT_STREQ(RadioItemText(*RadioListAt(0)).Text(), "Jazz (5000) Song B");
    EXPECT_STREQ(RadioItemText(*RadioListAt(1)).Text(), "Rock (6000) Song C");
    // An index below zero or at the count returns null. An unknown port gives an empty name and an
    // empty title.
    EXPECT_EQ(RadioListAt(2), nullptr);
    EXPECT_EQ(RadioListAt(-1), nullptr);
    EXPECT_STREQ(GetRadioName(6000).Text(), "Rock");
    EXPECT_STREQ(GetRadioTitle(5000).Text(), "Song B");
    EXPECT_TRUE(GetRadioName(7000).IsEmpty());
    EXPECT_TRUE(GetRadioTitle(7000).IsEmpty());
}

TEST(RadioTuning, PortFieldAndStreamLocation) {
    struct Case {
        const char* text;
        int port;
    } cases[] = {{"5000", 5000}, {"5000abc", 5000}, {" 42", 42}, {"65535", 65535}, {"", 0},
                 {"abc", 0},     {"0", 0},          {"-1", 0},   {"65536", 0},      {"99999999999999999999", 0}};
    // The port is read from leading digits after optional blanks, so "5000abc" gives 5000. Empty,
    // null, non-numeric or overflowing text, and any value outside 1 to 65535, all give 0.
    for (const Case& c : cases) EXPECT_EQ(RadioPortFromText(c.text), c.port) << c.text;
    EXPECT_EQ(RadioPortFromText(nullptr), 0);

    // The location is one the engine's UDP input accepts, on the port.
    Url url;
    ASSERT_EQ(url_parse(&url, RadioStreamLocation(5000).c_str()), 0);
    EXPECT_EQ(url.scheme, URL_SCHEME_UDP);
    EXPECT_EQ(url.port, 5000);
    url_free(&url);
}
