// The network input module's table, and UDP reception on 127.0.0.1.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "errors.h"
#include "loopback.h"
#include "net_input.h"
#include "net_reports.h"

namespace {

// The cases expect lowercase or uppercase schemes followed by "://" to give 0. A mixed-case
// scheme, a single slash, a plain path, an empty name and NULL all give -1.
TEST(NetModule, ProbeTakesOnlyNetworkSchemes)
{
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"http://h/a.mp3", 0}, {"ftp://h/a.mp3", 0}, {"udp://h:5000", 0}, {"HTTP://h/", 0}, {"FTP://h/", 0},
        {"UDP://h:1", 0},      {"Http://h/", -1},    {"http:/h", -1},     {"/music/a.mp3", -1}, {"", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net_input_probe(c.name), c.result) << (c.name ? c.name : "NULL");
}

// The table is zeroed first, so the reserved check sees only what registration wrote. Device index
// 0 is the single pattern device; index 1 is past the count of 1 and must be refused.
TEST(NetModule, TableAndQuery)
{
    InputModule table;
    memset(&table, 0, sizeof table);
    EXPECT_EQ(net_input_module_register(&table), 0);
    EXPECT_EQ(table.probe, net_input_probe);
    EXPECT_EQ(table.get_size, net_input_get_size);
    EXPECT_EQ(table.reserved, nullptr);

    ModuleQueryInfo info;
    memset(&info, 0, sizeof info);
    EXPECT_EQ(net_input_query(&info, MODULE_QUERY_NAME), 0);
    EXPECT_STREQ(info.name, "Network Streaming Module");
    EXPECT_STREQ(info.description, "Version 1.3");
    EXPECT_EQ(net_input_query(&info, MODULE_QUERY_DEVICE_COUNT), 0);
    EXPECT_EQ(info.index, 1);
    info.index = 0;
    EXPECT_EQ(net_input_query(&info, MODULE_QUERY_DEVICE), 0);
    EXPECT_STREQ(info.name, "http://*, ftp://*, udp://*");
    EXPECT_STREQ(info.description, "streaming url");
    EXPECT_EQ(info.flags, MODULE_DEVICE_PATTERN);
    info.index = 1;
    EXPECT_EQ(net_input_query(&info, MODULE_QUERY_DEVICE), CV_ERROR_INVALID_PARAMETERS);
}

// An empty name must fail before any stream exists and produce exactly one report, with source 1
// and level 0. An uppercase scheme passes probe but is refused by open, and closing what that open
// left returns CV_ERROR_INTERNAL, while closing NULL returns 0.
TEST(NetModule, NewRefusesEmptyNamesAndCloseNeedsAStream)
{
    NetInputHarness net;
    EXPECT_EQ(net.open(""), CV_ERROR_INVALID_PARAMETERS);
    ASSERT_EQ(net.reports.size(), 1u);
    EXPECT_EQ(net.reports[0].message, "internal error");
    EXPECT_EQ(net.reports[0].detail, "null params or null/empty input name");
    EXPECT_EQ(net.reports[0].source, 1);
    EXPECT_EQ(net.reports[0].level, 0);
    EXPECT_EQ(net.input(), nullptr);

    NetInputHarness upper;
    EXPECT_EQ(upper.open("HTTP://127.0.0.1/a.mp3"), CV_ERROR_UNSUPPORTED_URL_SCHEME);
    EXPECT_EQ(net_input_close(upper.input()), CV_ERROR_INTERNAL);
    EXPECT_EQ(net_input_close(nullptr), 0);
}

// A port that was free a moment ago.
int free_udp_port()
{
    // Binds a UDP socket to a kernel-chosen port and closes it at once; 0 means the bind failed,
    // which the callers assert against.
    NetSocket* s = nullptr;
    int port = 0;
    if (socket_bind_udp(&s, &port, nullptr) < 0)
        return 0;
    socket_close(s);
    return port;
}

TEST(UdpInput, DatagramsArePlayedThroughInArrivalOrder)
{
    int port = free_udp_port();
    ASSERT_GT(port, 0);
    NetInputHarness net;
    ASSERT_EQ(net.open("udp://any-host:" + std::to_string(port)), 0);
    EXPECT_EQ(net.input()->url.port, port);
    EXPECT_EQ(net_input_get_size(net.input()), 0);

    int sender = loopback_udp_sender();
    ASSERT_GE(sender, 0);
    char buffer[1000];
    // Nothing has been sent yet, so the read must report a timeout rather than block or end the
    // stream.
    EXPECT_EQ(net_input_read(net.input(), buffer, sizeof buffer), CV_ERROR_TIMEOUT);
    // A steady stream of small datagrams, read as the engine reads: the reads
    // keep up with it once the first 16384 bytes are in.
    std::string sent, got;
    // 300 datagrams of 700 bytes make 210000 bytes. After every tenth datagram, seven reads of
    // 1000 bytes ask for the 7000 bytes sent in that group, so after the initial fill the reader
    // keeps pace; reads that time out add nothing.
    for (int i = 0; i < 300; i++) {
        std::string datagram = pattern_bytes(i * 700, 700);
        ASSERT_TRUE(loopback_udp_send(sender, port, datagram));
        sent += datagram;
        for (int reads = 0; reads < (i % 10 == 9 ? 7 : 0); reads++) {
            int status = net_input_read(net.input(), buffer, sizeof buffer);
            if (status == static_cast<int>(sizeof buffer))
                got.append(buffer, sizeof buffer);
            else
                ASSERT_EQ(status, CV_ERROR_TIMEOUT);
        }
    }
    // What was read must match the start of what was sent, in order, with at most 20000 bytes left
    // unread. The buffer must refill exactly once, with no underflow.
    EXPECT_EQ(got, sent.substr(0, got.size()));
    EXPECT_GE(got.size(), sent.size() - 20000);
    EXPECT_EQ(net.count("buffer refilled"), 1);
    EXPECT_EQ(net.count("buffer underflow"), 0);
    close(sender);
}

// A UDP input opened on a free port, and a sender on 127.0.0.1.
struct UdpStream : ::testing::Test {
    NetInputHarness net;
    int port = 0;
    int sender = -1;
    void SetUp() override
    {
        port = free_udp_port();
        ASSERT_GT(port, 0);
        ASSERT_EQ(net.open("udp://127.0.0.1:" + std::to_string(port)), 0);
        sender = loopback_udp_sender();
        ASSERT_GE(sender, 0);
    }
    void TearDown() override
    {
        if (sender >= 0)
            close(sender);
    }
    // One read of 1000 bytes appended to got; the read's result.
    int read_into(std::string* got)
    {
        char buffer[1000];
        int status = net_input_read(net.input(), buffer, sizeof buffer);
        if (status > 0)
            got->append(buffer, static_cast<size_t>(status));
        return status;
    }
};

// 40 datagrams of 8000 bytes, with eight 1000-byte reads after each, push more data than the ring
// holds. got must exceed NET_RING_SIZE plus 50000, so the ring has wrapped, and a mismatch prints
// the first differing offset.
TEST_F(UdpStream, LongDatagramsAreKeptWholeAcrossTheRingsWrap)
{
    std::string sent, got;
    for (int i = 0; i < 40; i++) {
        std::string datagram = pattern_bytes(i * 8000, 8000);
        ASSERT_TRUE(loopback_udp_send(sender, port, datagram));
        sent += datagram;
        for (int reads = 0; reads < 8; reads++)
            read_into(&got);
    }
    ASSERT_GT(got.size(), static_cast<size_t>(NET_RING_SIZE + 50000));
    EXPECT_TRUE(got == sent.substr(0, got.size())) << "first difference at "
        << std::mismatch(got.begin(), got.end(), sent.begin()).first - got.begin();
}

// A zero-length datagram between the two halves must be skipped rather than taken as end of input;
// up to 100 reads collect the 20000 bytes.
TEST_F(UdpStream, EmptyDatagramDoesNotEndTheStream)
{
    std::string sent = pattern_bytes(0, 20000);
    ASSERT_TRUE(loopback_udp_send(sender, port, sent.substr(0, 10000)));
    ASSERT_TRUE(loopback_udp_send(sender, port, ""));
    ASSERT_TRUE(loopback_udp_send(sender, port, sent.substr(10000)));
    std::string got;
    for (int reads = 0; reads < 100 && got.size() < sent.size(); reads++)
        ASSERT_NE(read_into(&got), CV_ERROR_INPUT_END) << "after " << got.size() << " bytes";
    EXPECT_EQ(got, sent);
    EXPECT_EQ(net.input()->ended, 0);
}

// The child opens the same port through its own harness and reports through its exit code whether
// it got CV_ERROR_BIND_FAILED. _exit ends the forked copy of the test runner without running its
// exit handlers. A second open in this process must fail the same way.
TEST(UdpInput, SecondOpenOfThePortFailsInAnotherProcess)
{
    int port = free_udp_port();
    ASSERT_GT(port, 0);
    NetInputHarness net;
    ASSERT_EQ(net.open("udp://127.0.0.1:" + std::to_string(port)), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NetInputHarness second;
        _exit(second.open("udp://127.0.0.1:" + std::to_string(port)) == CV_ERROR_BIND_FAILED ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    NetInputHarness same;
    EXPECT_EQ(same.open("udp://127.0.0.1:" + std::to_string(port)), CV_ERROR_BIND_FAILED);
}

// Opening the same port again after udp_close must succeed, which shows that close released the
// socket and reset stream to null.
TEST(UdpInput, ClosingTheStreamFreesThePort)
{
    int port = free_udp_port();
    ASSERT_GT(port, 0);
    NetInput* in = new NetInput();
    in->url.port = port;
    ASSERT_EQ(udp_open(in), 0);
    ASSERT_NE(in->stream, nullptr);
    EXPECT_EQ(udp_close(in), 0);
    EXPECT_EQ(in->stream, nullptr);
    ASSERT_EQ(udp_open(in), 0);
    EXPECT_EQ(udp_close(in), 0);
    delete in;
}

}  // namespace
