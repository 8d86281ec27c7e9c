// The network input module's FTP client against a real FTP server on
// 127.0.0.1 (active mode), and against scripted replies that no real server
// sends on purpose.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_util.h"
#include "errors.h"
#include "loopback.h"
#include "net_reports.h"

namespace {

// Tests the FTP path of the network input module in two ways. The FtpInput fixture writes a
// 50000-byte file under a temporary root and starts an FtpServer on that root with a user and
// password, skipping when the server gets no port. Each of its tests opens an ftp URL through
// NetInputHarness and checks the result code, the bytes read, the commands the server logged and
// the reports the harness recorded. The other tests drive ScriptedFtpServer and ScriptedServer,
// whose replies are fixed in advance, through data-connection faults and malformed or unusual
// reply texts.
struct FtpInput : ::testing::Test {
    TempDir dir;
    std::string body = pattern_bytes(5, 50000);
    FtpServer* server = nullptr;
    void SetUp() override
    {
        // root has to exist before the file is written into it; mkdir's result is not checked, but
        // a failing write_file stops the test.
        mkdir(dir.path("root").c_str(), 0755);
        std::vector<unsigned char> bytes(body.begin(), body.end());
        ASSERT_TRUE(write_file(dir.path("root/a.mp3"), bytes));
        // The server is owned through a raw pointer; Google Test still runs TearDown after a skip
        // in SetUp, so it is deleted either way.
        server = new FtpServer(dir.path("root"), "listener", "secret");
        if (server->port() == 0)
            GTEST_SKIP() << server->why();
    }
    void TearDown() override { delete server; }
    // login carries its trailing '@', or is empty, so it can be spliced straight in front of the
    // host.
    std::string url(const std::string& login, const std::string& path = "/a.mp3")
    {
        return "ftp://" + login + "127.0.0.1:" + std::to_string(server->port()) + path;
    }
};

TEST_F(FtpInput, LogsInAndReceivesTheFileInActiveMode)
{
    NetInputHarness net;
    ASSERT_EQ(net.open(url("listener:secret@")), 0);
    EXPECT_EQ(net_input_get_size(net.input()), 50000) << "the size of the 150 reply";
    std::string got;
    EXPECT_TRUE(net.read_all(&got));
    EXPECT_EQ(got, body);

    std::vector<std::string> commands = server->commands();
    // Exactly five commands means the client sends nothing beyond login, binary type, active-mode
    // PORT and RETR.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0], "USER listener");
    EXPECT_EQ(commands[1], "PASS secret");
    EXPECT_EQ(commands[2], "TYPE I");
    // rfind with position 0 is a prefix test; the last two numbers of PORT name the port the
    // client chose, so only the address part is fixed.
    EXPECT_EQ(commands[3].rfind("PORT 127,0,0,1,", 0), 0u) << commands[3];
    EXPECT_EQ(commands[4], "RETR /a.mp3");
    EXPECT_EQ(net.detail("logging in as"), "listener");
    EXPECT_EQ(net.detail("sending RETR"), "/a.mp3");
    EXPECT_EQ(net.count("got connection on data socket"), 1);
    EXPECT_EQ(net.count("connected and receiving"), 1);
}

TEST_F(FtpInput, WrongPasswordFails)
{
    NetInputHarness net;
    // The server answers a wrong password with 530, and the open must fail with the FTP reply
    // error and leave no stream.
    EXPECT_EQ(net.open(url("listener:wrong@")), CV_ERROR_FTP_ERROR_REPLY);
    EXPECT_EQ(net.detail("errror code returned"), "530");
    EXPECT_EQ(net.input()->stream, nullptr);
}

TEST_F(FtpInput, MissingFileFails)
{
    NetInputHarness net;
    // A missing file draws 550 to RETR, which fails the open in the same way.
    EXPECT_EQ(net.open(url("listener:secret@", "/none.mp3")), CV_ERROR_FTP_ERROR_REPLY);
    EXPECT_EQ(net.detail("errror code returned"), "550");
}

// The data connection: the client keeps its control connection while the
// data flows (a server that aborts a transfer whose control connection went
// away still sends everything), takes data only from the server's address
// and listens only on the address the server was reached from; a server that
// accepts the user at once is not sent a password. A transfer
// cut short of its announced size ends with an error after what arrived.
TEST(FtpDataConnection, KeepsControlAndTakesOnlyTheServersData)
{
    const std::string body = pattern_bytes(9, 50000);
    const struct {
        const char* what;
        bool intruders;
        bool cutShort;
        bool noPassword;
    } cases[] = {
        {"plain transfer", false, false, false},
        {"other hosts at the data port", true, false, false},
        {"transfer cut short", false, true, false},
        {"user accepted without a password", false, false, true},
    };
    // Each case builds its own scripted server and harness, so no state carries over between
    // cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpScript script;
        script.data = body;
        script.intruders = c.intruders;
        script.cutShort = c.cutShort;
        script.noPassword = c.noPassword;
        ScriptedFtpServer server(script);
        NetInputHarness net;
        // The URL has no login part, which the ScriptedExchanges cases show is sent as USER
        // anonymous.
        ASSERT_EQ(net.open("ftp://127.0.0.1:" + std::to_string(server.port()) + "/a.mp3"), 0);
        EXPECT_EQ(net_input_get_size(net.input()), 50000);
        std::string got;
        // A complete transfer ends with CV_ERROR_INPUT_END; one cut off at 25000 of the announced
        // 50000 bytes delivers those 25000 bytes and then ends with CV_ERROR_SOCKET_CLOSED.
        EXPECT_EQ(net.read_until_end(&got), c.cutShort ? CV_ERROR_SOCKET_CLOSED : CV_ERROR_INPUT_END);
        EXPECT_EQ(got, c.cutShort ? body.substr(0, 25000) : body);
        EXPECT_FALSE(server.aborted()) << "the control connection closed during the transfer";
        EXPECT_FALSE(server.otherAddressTaken()) << "the data port listens on every address";
        // finish is checked only after net_input_close, so its result covers what the client does
        // to the control connection when the input is closed.
        net_input_close(net.input());
        EXPECT_TRUE(server.finish()) << "the control connection stays open after close";
    }
}

// Replies sent at once by a scripted server; the client reads them one by
// one, so each command follows its reply.
TEST(FtpReplies, ScriptedExchanges)
{
    // The greeting's text runs 300 characters after the code, so it checks that a line this long
    // is parsed as a single reply and not split into several.
    const std::string long_greeting = "220 " + std::string(300, 'w') + "\r\n";
    const struct {
        const char* what;
        std::string replies;
        std::string login;
        int result;
        std::string commands;
    } cases[] = {
        {"three-line greeting, then 530", "220-welcome\r\n220-more\r\n220 ready\r\n331 pw\r\n530 Login incorrect\r\n",
         "", CV_ERROR_FTP_ERROR_REPLY, "USER anonymous\r\nPASS user@example\r\n"},
        {"230 right after USER skips PASS", "220 hi\r\n230 in\r\n421 bye\r\n", "", CV_ERROR_FTP_ERROR_REPLY,
         "USER anonymous\r\nTYPE I\r\n"},
        {"greeting of 300 characters is one reply", long_greeting + "331 pw\r\n530 no\r\n", "",
         CV_ERROR_FTP_ERROR_REPLY, "USER anonymous\r\nPASS user@example\r\n"},
        {"multi-line reply with a long inner line", "220-" + std::string(600, 'x') + "\r\n220 " +
         std::string(257, 'y') + "\r\n421 bye\r\n", "", CV_ERROR_FTP_ERROR_REPLY, "USER anonymous\r\n"},
        {"reply too short for a code", "22\r\n", "", CV_ERROR_INVALID_FTP_REPLY, ""},
        {"reply without a numeric code", "hello there\r\n", "", CV_ERROR_INVALID_FTP_REPLY, ""},
        {"silent after the greeting: 5 s per reply byte", "220 hi\r\n", "", CV_ERROR_TIMEOUT, "USER anonymous\r\n"},
        {"long user name sent whole", "220 hi\r\n331 pw\r\n530 no\r\n", std::string(200, 'u') + "@",
         CV_ERROR_FTP_ERROR_REPLY, "USER " + std::string(200, 'u') + "\r\nPASS user@example\r\n"},
        {"path with a line break refused before RETR", "220 a\r\n331 b\r\n230 c\r\n200 d\r\n200 e\r\n", "",
         CV_ERROR_INVALID_URL_SYNTAX, "USER anonymous\r\nPASS user@example\r\nTYPE I\r\nPORT "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All replies of a case are sent in one script on a single connection, so the client must
        // match each reply to the command before it.
        ScriptedServer server({{{c.replies}}}, true);
        // Only the line-break case uses a path that carries CRLF and a DELE command; the client
        // must refuse it before RETR, so neither word reaches the server.
        std::string path = c.result == CV_ERROR_INVALID_URL_SYNTAX ? "/a\r\nDELE b" : "/a.mp3";
        NetInputHarness net;
        EXPECT_EQ(net.open("ftp://" + c.login + "127.0.0.1:" + std::to_string(server.port()) + path), c.result);
        EXPECT_EQ(net.input()->stream, nullptr);
        ASSERT_TRUE(server.finish());
        // requests().at(0) holds everything the client sent on the control connection, and only a
        // prefix as long as the expected commands is compared, since PORT's arguments vary.
        std::string sent = server.requests().at(0);
        EXPECT_EQ(sent.substr(0, c.commands.size()), c.commands);
        // No case gets as far as a transfer, so RETR must be absent and the injected DELE must
        // never appear.
        EXPECT_EQ(sent.find("DELE"), std::string::npos);
        EXPECT_EQ(sent.find("RETR"), std::string::npos);
    }
}

}  // namespace
