// The words of command lines, the browser command and the Netscape texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch_text.h"

// Words are split at spaces alone, so tabs and quotes stay inside words and a run of spaces counts
// as one break. A trailing run adds no word. A leading space yields an empty first word, and a
// blank or empty line yields a single empty word.
TEST(LaunchText, SplitsCommandLinesAtBlanksOnly) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"netscape -remote http://h/", {"netscape", "-remote", "http://h/"}},
        {"a   b", {"a", "b"}},
        {" a", {"", "a"}},
        {"   ", {""}},
        {"", {""}},
        {"a b  ", {"a", "b"}},
        {"a\tb c", {"a\tb", "c"}},
        {"'a b' \"c\\ d\"", {"'a", "b'", "\"c\\", "d\""}},
        {"view http://h/a b.html", {"view", "http://h/a", "b.html"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << "[" << c.line << "]";
}

// Each "%s" becomes the URL, and every other "%" sequence stays as written, a lone trailing "%"
// included. "%%" is not an escape: in "%%s" the first "%" is kept and the following "%s" is
// replaced, giving "%u". The URL is not scanned again, so a "%s" inside it stays.
TEST(LaunchText, BrowserCommandSubstitutesOnlyPercentS) {
    struct Case {
        const char* format;
        const char* url;
        const char* line;
    } cases[] = {
        {"netscape %s", "http://h/", "netscape http://h/"},
        {"browser --new %s", "http://h/", "browser --new http://h/"},
        {"browser %d %n %x %s", "u", "browser %d %n %x u"},
        {"browser %s %s", "u", "browser u u"},
        {"browser 50%% %s%", "u", "browser 50%% u%"},
        {"browser %%s", "u", "browser %u"},
        {"browser", "u", "browser"},
        {"", "u", ""},
        {"b %s", "http://h/%s%n", "b http://h/%s%n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatBrowserCommand(c.format, c.url), c.line) << c.format;
}

// The open command asks for a new window. The no-raise form puts ", noraise" before the last
// closing parenthesis and drops whatever follows it. A command with no parentheses gets
// "(noraise)" appended.
TEST(LaunchText, NetscapeCommands) {
    EXPECT_EQ(NetscapeOpenUrlCommand("http://h/"), "openurl(http://h/,new-window)");
    EXPECT_EQ(NetscapeNoRaiseCommand("openurl(http://h/,new-window)"), "openurl(http://h/,new-window, noraise)");
    EXPECT_EQ(NetscapeNoRaiseCommand("openurl(a(b)c) tail"), "openurl(a(b)c, noraise)");
    EXPECT_EQ(NetscapeNoRaiseCommand("ping"), "ping(noraise)");
}

// A reply's kind comes from its leading three-digit code, and the text starts four characters in.
// "hello world" has no digits, so it is unknown and keeps "o world". "2001" and "" are invalid,
// with an empty text.
TEST(LaunchText, ClassifiesReplies) {
    struct Case {
        const char* reply;
        NetscapeReplyKind kind;
        const char* text;
    } cases[] = {
        {"101 Loading", NETSCAPE_REPLY_PROGRESS, "Loading"},
        {"200 executed", NETSCAPE_REPLY_OK, "executed"},
        {"201 done", NETSCAPE_REPLY_OK_TEXT, "done"},
        {"300 huh", NETSCAPE_REPLY_MORE_INFO, "huh"},
        {"404 no such command", NETSCAPE_REPLY_CLIENT_ERROR, "no such command"},
        {"500 crashed", NETSCAPE_REPLY_SERVER_ERROR, "crashed"},
        {"hello world", NETSCAPE_REPLY_UNKNOWN, "o world"},
        {"2001", NETSCAPE_REPLY_INVALID, ""},
        {"", NETSCAPE_REPLY_INVALID, ""},
    };
    for (const Case& c : cases) {
        const char* text = nullptr;
        EXPECT_EQ(NetscapeClassifyReply(c.reply, strlen(c.reply), &text), c.kind) << c.reply;
        EXPECT_STREQ(text, c.text) << c.reply;
    }
    // A null reply with a null text pointer is reported invalid.
    EXPECT_EQ(NetscapeClassifyReply(nullptr, 0, nullptr), NETSCAPE_REPLY_INVALID);
}
