// Names of network inputs with a password, opened by a forked engine at the
// highest debug level: no debug or error notification shows the password,
// while the server still gets what it is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control.drv/control_pipe.h"
#include "errors.h"
#include "forked_engine.h"
#include "loopback.h"

namespace {

class PasswordText : public ForkedEngineTest {
protected:
    // Opens name and keeps its notifications; the code of its reply (0 for an ACK).
    int open(const std::string& name)
    {
        std::vector<Note> got = command(CV_MSG_COMMAND_INPUT_OPEN, name.c_str());
        notes.insert(notes.end(), got.begin(), got.end());
        if (got.empty())
            return 1;
        return got.back().message.code == CV_MSG_NOTIFY_NACK ? got.back().message.nack.code : 0;
    }

    // The texts of the debug and error notifications received.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Note& n : notes)
            if (n.message.code == CV_MSG_NOTIFY_DEBUG || n.message.code == CV_MSG_NOTIFY_ERROR)
                out.push_back(n.text1);
        return out;
    }

    std::vector<Note> notes;
};

TEST_F(PasswordText, DebugAndErrorTextsShowStarsInItsPlace)
{
    // The engine forks before any server thread runs.
    start_engine();
    command(CV_MSG_SET_DEBUG_LEVEL, 9);

    ScriptedServer ftp({{{"220 hi\r\n331 password please\r\n530 no\r\n"}}}, true);
    EXPECT_EQ(open("ftp://listener:letmein@127.0.0.1:" + std::to_string(ftp.port()) + "/a.mp3"),
              CV_ERROR_FTP_ERROR_REPLY);
    ASSERT_TRUE(ftp.finish());
    EXPECT_EQ(ftp.requests().at(0).rfind("USER listener\r\nPASS letmein\r\n", 0), 0u) << ftp.requests().at(0);

    // A password in the name, in a redirect to the same protocol and in one
    // to another (refused).
    ScriptedServer target({{{http_head("HTTP/1.0 200 OK") + pattern_bytes(0, 100)}}});
    std::string there = "fan:letmein@127.0.0.1:" + std::to_string(target.port());
    ScriptedServer first({{{http_head("HTTP/1.0 302 Found", {"Location: http://" + there + "/b.mp3"})}}});
    EXPECT_EQ(open("http://fan:letmein@127.0.0.1:" + std::to_string(first.port()) + "/a.mp3"), 0);
    ScriptedServer other({{{http_head("HTTP/1.0 302 Found", {"Location: ftp://" + there + "/c.mp3"})}}});
    EXPECT_EQ(open("http://127.0.0.1:" + std::to_string(other.port()) + "/a.mp3"), CV_ERROR_UNSUPPORTED_URL_SCHEME);

    ASSERT_TRUE(target.finish());
    EXPECT_EQ(target.requests().at(0).rfind("GET /b.mp3 HTTP/1.0\r\n", 0), 0u);

    std::vector<std::string> shown = texts();
    for (const std::string& text : shown)
        EXPECT_EQ(text.find("letmein"), std::string::npos) << text;
    std::string hidden = "fan:****@127.0.0.1:" + std::to_string(target.port());
    for (const std::string& text :
         {std::string("sending PASS (****)"),
          "requesting data (http://fan:****@127.0.0.1:" + std::to_string(first.port()) + "/a.mp3)",
          "http header (Location: http://" + hidden + "/b.mp3)",
          "http redirect, new location (http://" + hidden + "/b.mp3)",
          "requesting data (http://" + hidden + "/b.mp3)",
          "http redirect to another protocol refused (ftp://" + hidden + "/c.mp3)"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
}

}  // namespace
