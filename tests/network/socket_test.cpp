#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "loopback.h"
#include "socket.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string dotted(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

TEST(SocketResolve, DottedQuadsAndNames)
{
    const struct {
        const char* host;
        int result;
        const char* address;
    } cases[] = {
        {"10.1.2.3", 0, "10.1.2.3"},   {"9.1.2.3", 0, "9.1.2.3"},     {"255.255.255.255", 0, "255.255.255.255"},
        {"010.001.2.3", 0, "10.1.2.3"}, {"0.0.0.0", 0, "0.0.0.0"},     {"localhost", 0, "127.0.0.1"},
        // Digits and dots that make no dotted quad are no host (nor another one).
        {"300.1.1.1", -208, nullptr},  {"1.2.3", -208, nullptr},      {"127.1", -208, nullptr},
        {"1.2.3.4.5", -208, nullptr},  {"1..2.3", -208, nullptr},     {"1.2.3.", -208, nullptr},
        {"0010.1.2.3", -208, nullptr}, {"", -208, nullptr},           {nullptr, -208, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host != nullptr ? c.host : "NULL");
        sockaddr_in a;
        ASSERT_EQ(socket_resolve_address(c.host, 8080, &a, 1000), c.result);
        if (c.result == 0) {
            EXPECT_EQ(dotted(a), c.address);
            EXPECT_EQ(ntohs(a.sin_port), 8080);
            EXPECT_EQ(a.sin_family, AF_INET);
        }
    }
    EXPECT_EQ(alarm(0), 0u) << "the alarm stays armed after a lookup";
}

TEST(SocketAlarm, TimeOutsRoundUpToWholeSeconds)
{
    EXPECT_EQ(socket_alarm_seconds(10000), 10);
    EXPECT_EQ(socket_alarm_seconds(5000), 5);
    EXPECT_EQ(socket_alarm_seconds(1), 1);
    EXPECT_EQ(socket_alarm_seconds(1001), 2);
}

// A listener on 127.0.0.1 whose accept queue is full, so that the kernel
// drops every further SYN: a connect to it is never answered.
struct FullBacklog : ::testing::Test {
    int listener = -1;
    int port = 0;
    std::vector<int> clients;
    void SetUp() override
    {
        listener = loopback_listen(&port, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<unsigned short>(port));
        for (int i = 0; i < 16; i++) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            clients.push_back(fd);
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 300) == 0)
                return;  // this SYN was dropped: the queue is full
        }
        FAIL() << "the accept queue never filled";
    }
    void TearDown() override
    {
        for (int fd : clients)
            close(fd);
        close(listener);
    }
};

TEST_F(FullBacklog, ConnectTimesOutAfterTheRoundedUpSeconds)
{
    const struct {
        int timeoutMs;
        double low, high;
    } cases[] = {{1, 0.9, 1.8}, {1001, 1.9, 2.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        NetSocket* s = reinterpret_cast<NetSocket*>(1);
        auto start = Clock::now();
        EXPECT_EQ(socket_connect_tcp(&s, "127.0.0.1", static_cast<unsigned short>(port), c.timeoutMs),
                  CV_ERROR_TIMEOUT);
        double elapsed = seconds_since(start);
        EXPECT_EQ(s, nullptr);
        EXPECT_GE(elapsed, c.low);
        EXPECT_LE(elapsed, c.high);
        EXPECT_EQ(alarm(0), 0u);
    }
}

TEST(SocketConnect, RefusedWhereNothingListens)
{
    int port = 0;
    int fd = loopback_listen(&port);
    ASSERT_GE(fd, 0);
    close(fd);
    NetSocket* s = nullptr;
    EXPECT_EQ(socket_connect_tcp(&s, "127.0.0.1", static_cast<unsigned short>(port), 10000),
              CV_ERROR_CONNECTION_REFUSED);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(socket_connect_tcp(&s, "", 80, 10000), CV_ERROR_HOST_UNKNOWN);
}

// A connected pair: a NetSocket client and the raw server side.
struct Connected : ::testing::Test {
    NetSocket* client = nullptr;
    int server = -1;
    void SetUp() override
    {
        NetSocket* listener = nullptr;
        int port = 0;
        unsigned char address[4] = {9, 9, 9, 9};
        ASSERT_EQ(socket_listen_tcp(&listener, &port, address), 0);
        EXPECT_GT(port, 0);
        EXPECT_EQ(listener->localPort, port);
        EXPECT_EQ(address[0], 0) << "bound to the wildcard address";
        ASSERT_EQ(socket_connect_tcp(&client, "127.0.0.1", static_cast<unsigned short>(port), 10000), 0);
        NetSocket* accepted = nullptr;
        int acceptedPort = 0;
        ASSERT_EQ(socket_accept(&accepted, listener, &acceptedPort, address, 10000), 0);
        EXPECT_EQ(acceptedPort, port);
        EXPECT_EQ(address[0], 127);
        EXPECT_EQ(address[3], 1);
        server = dup(accepted->fd);
        socket_close(accepted);
        socket_close(listener);
    }
    void TearDown() override
    {
        socket_close(client);
        if (server >= 0)
            close(server);
    }
    void put(const std::string& bytes)
    {
        ASSERT_EQ(write(server, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

TEST_F(Connected, ReceiveWithoutDataAndAfterClose)
{
    char buffer[16];
    auto start = Clock::now();
    EXPECT_EQ(socket_receive(client, buffer, sizeof buffer, 0), CV_ERROR_TIMEOUT);
    EXPECT_EQ(socket_receive(client, buffer, sizeof buffer, 150), CV_ERROR_TIMEOUT);
    EXPECT_LT(seconds_since(start), 1.0);
    put("xyz");
    EXPECT_EQ(socket_receive(client, buffer, sizeof buffer, 0), 3);
    close(server);
    server = -1;
    EXPECT_EQ(socket_receive(client, buffer, sizeof buffer, 1000), CV_ERROR_SOCKET_CLOSED);
    char line[8];
    EXPECT_EQ(socket_read_line(client, line, sizeof line, 1000), CV_ERROR_SOCKET_CLOSED);
}

TEST_F(Connected, ReadLineDropsCarriageReturnsAndSplitsLongLines)
{
    put("abc\r\ndef\n\r\n" + std::string(200, 'x') + "\nrest");
    char line[130];
    EXPECT_EQ(socket_read_line(client, line, 128, 1000), 3);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(socket_read_line(client, line, 128, 1000), 3);
    EXPECT_STREQ(line, "def");
    EXPECT_EQ(socket_read_line(client, line, 128, 1000), 0);
    EXPECT_STREQ(line, "");
    memset(line, '#', sizeof line);
    EXPECT_EQ(socket_read_line(client, line, 128, 1000), 128);
    EXPECT_EQ(line[128], '#') << "a full piece is not terminated";
    EXPECT_EQ(socket_read_line(client, line, 128, 1000), 72);
    EXPECT_EQ(std::string(line), std::string(72, 'x'));
    // The bytes after the last line feed stay in the socket.
    char rest[8];
    EXPECT_EQ(socket_receive(client, rest, sizeof rest, 1000), 4);
    EXPECT_EQ(std::string(rest, 4), "rest");
}

TEST_F(Connected, ReadLineUntilGivesUpAtTheDeadlineWhileBytesTrickleIn)
{
    std::thread dribble([this] {
        for (int i = 0; i < 12; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (write(server, "x", 1) != 1)
                return;
        }
    });
    char line[64];
    auto start = Clock::now();
    EXPECT_EQ(socket_read_line_until(client, line, sizeof line, 1000, socket_clock_ms() + 300), CV_ERROR_TIMEOUT);
    double elapsed = seconds_since(start);
    dribble.join();
    EXPECT_GE(elapsed, 0.25);
    EXPECT_LT(elapsed, 0.55);
}

TEST_F(Connected, SendToAClosedPeerFailsWithoutSignal)
{
    put("x");
    close(server);
    server = -1;
    std::string big(1 << 20, 'a');
    int result = 0;
    for (int i = 0; i < 8 && result == 0; i++)
        result = socket_send(client, big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(result, CV_ERROR_WRITE_FAILED);
}

TEST_F(Connected, SendStringDeliversEveryByte)
{
    ASSERT_EQ(socket_send_string(client, "GET / HTTP/1.0\r\n"), 0);
    char buffer[64];
    ssize_t n = read(server, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "GET / HTTP/1.0\r\n");
    int fd = -1;
    EXPECT_EQ(socket_get_fd(client, &fd), 0);
    EXPECT_EQ(fd, client->fd);
    EXPECT_EQ(socket_get_fd(nullptr, &fd), -1);
}

TEST(SocketAccept, TimesOutAfterTheRoundedUpSecond)
{
    NetSocket* listener = nullptr;
    int port = 0;
    ASSERT_EQ(socket_listen_tcp(&listener, &port, nullptr), 0);
    NetSocket* accepted = reinterpret_cast<NetSocket*>(1);
    auto start = Clock::now();
    EXPECT_EQ(socket_accept(&accepted, listener, nullptr, nullptr, 1), CV_ERROR_TIMEOUT);
    double elapsed = seconds_since(start);
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LE(elapsed, 1.8);
    EXPECT_EQ(accepted, nullptr);
    socket_close(listener);
}

TEST(SocketUdp, DatagramsArriveCutToSizeAndThePortIsExclusive)
{
    NetSocket* receiver = nullptr;
    int port = 0;
    ASSERT_EQ(socket_bind_udp(&receiver, &port, nullptr), 0);
    ASSERT_GT(port, 0);
    NetSocket* second = reinterpret_cast<NetSocket*>(1);
    int samePort = port;
    EXPECT_EQ(socket_bind_udp(&second, &samePort, nullptr), CV_ERROR_BIND_FAILED);
    EXPECT_EQ(second, nullptr);

    NetSocket* sender = nullptr;
    ASSERT_EQ(socket_open_udp_peer(&sender, "127.0.0.1", port, 1000), 0);
    ASSERT_EQ(socket_send_string(sender, "first datagram"), 0);
    ASSERT_EQ(socket_send_string(sender, "second"), 0);
    char buffer[32];
    EXPECT_EQ(socket_receive(receiver, buffer, 5, 1000), 5);
    EXPECT_EQ(std::string(buffer, 5), "first");
    EXPECT_EQ(socket_receive(receiver, buffer, sizeof buffer, 1000), 6);
    EXPECT_EQ(std::string(buffer, 6), "second");
    EXPECT_EQ(socket_receive(receiver, buffer, sizeof buffer, 0), CV_ERROR_TIMEOUT);
    socket_close(sender);
    socket_close(receiver);
}

TEST(SocketRecord, UnknownTypeIsAnInternalError)
{
    NetSocket bogus;
    memset(&bogus, 0, sizeof bogus);
    bogus.fd = -1;
    bogus.type = 7;
    char c;
    EXPECT_EQ(socket_receive(&bogus, &c, 1, 0), CV_ERROR_INTERNAL);
    EXPECT_EQ(socket_send(&bogus, "x", 1), CV_ERROR_INTERNAL);
}

}  // namespace
