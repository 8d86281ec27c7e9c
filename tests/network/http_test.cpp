// The network input module against HTTP servers on 127.0.0.1 written for the
// tests: each connection gets a scripted reply.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"
#include "loopback.h"
#include "net_reports.h"

namespace {

std::string url_of(const ScriptedServer& server, const std::string& path = "/music/a.mp3")
{
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

// The whole request for a request line and a Host header's value.
std::string request_for(const std::string& line, const std::string& host)
{
    // A request is HTTP/1.0 with exactly a Host and a User-Agent header and ends with an empty
    // line; any extra header would fail the whole-string comparisons.
    return line + "\r\nHost: " + host + "\r\nUser-Agent: corvane/0.7a\r\n\r\n";
}

TEST(HttpInput, ContentLengthPrebuffersThenFlows)
{
    std::string body = pattern_bytes(0, 40000);
    // One script step sends the head and the whole 40000-byte body together.
    ScriptedServer server({{{http_head("HTTP/1.0 200 OK", {"Server: test", "Content-Length: 40000"}) + body}}});
    NetInputHarness net;
    ASSERT_EQ(net.open(url_of(server)), 0);
    EXPECT_EQ(net_input_get_size(net.input()), 40000);
    // The HTTP input reports that it cannot seek even when its size is known.
    EXPECT_EQ(net_input_can_seek(net.input()), 0);
    std::string got;
    EXPECT_TRUE(net.read_all(&got));
    EXPECT_EQ(got, body);
    ASSERT_TRUE(server.finish());
    ASSERT_EQ(server.requests().size(), 1u);
    // The Host header carries host:port exactly as written in the URL.
    EXPECT_EQ(server.requests()[0],
              request_for("GET /music/a.mp3 HTTP/1.0", "127.0.0.1:" + std::to_string(server.port())));

    std::string host = "host 127.0.0.1, port " + std::to_string(server.port());
    EXPECT_EQ(net.detail("connecting"), host);
    EXPECT_EQ(net.detail("connected"), host);
    EXPECT_EQ(net.detail("requesting data"), url_of(server));
    EXPECT_EQ(net.detail("got http reply"), "HTTP/1.0 200 OK");
    EXPECT_EQ(net.count("http header"), 3);
    EXPECT_EQ(net.count("http request successfull"), 1);
    EXPECT_EQ(net.count("buffer refilled"), 1);
    // Reports whose message starts with "buffer" must come from source 1 and all others from
    // source 0; rfind with position 0 is a prefix test.
    for (const NetReport& r : net.reports)
        EXPECT_EQ(r.source, r.message.rfind("buffer", 0) == 0 ? 1 : 0) << r.message;
}

TEST(HttpInput, ShortBodyWithoutLengthIsServedAfterTheClose)
{
    std::string body = pattern_bytes(3, 5000);
    // The body comes in two pieces with a pause between them, and the reply has no Content-Length,
    // so its end is known only when the server closes.
    ScriptedServer server({{{http_head("HTTP/1.0 200 OK")}, {body.substr(0, 2000), 300}, {body.substr(2000)}}});
    NetInputHarness net;
    ASSERT_EQ(net.open(url_of(server)), 0);
    // A reply without a length gives size 0.
    EXPECT_EQ(net_input_get_size(net.input()), 0);
    std::string got;
    int timeouts = 0;
    EXPECT_TRUE(net.read_all(&got, 1000, 10000, &timeouts));
    EXPECT_EQ(got, body);
    EXPECT_GT(timeouts, 0) << "reads wait for 16384 bytes or the end";
    char byte;
    // Once the whole body is read, one more read returns CV_ERROR_INPUT_END.
    EXPECT_EQ(net_input_read(net.input(), &byte, 1), CV_ERROR_INPUT_END);
}

TEST(HttpInput, StalledStreamUnderflowsAndRefills)
{
    std::string body = pattern_bytes(0, 60000);
    // The head and the first 20000 bytes arrive together, and the other 40000 follow only after a
    // pause.
    ScriptedServer server({{{http_head("HTTP/1.0 200 OK") + body.substr(0, 20000), 700}, {body.substr(20000)}}});
    NetInputHarness net;
    ASSERT_EQ(net.open(url_of(server)), 0);
    std::string got;
    EXPECT_TRUE(net.read_all(&got));
    EXPECT_EQ(got, body);
    EXPECT_EQ(net.count("buffer refilled"), 2);
    // One underflow at the stall, one when the ended stream runs dry.
    EXPECT_EQ(net.count("buffer underflow"), 2);
}

// A connection that closes early ends a stream of unknown size cleanly; one
// whose reply announced more bytes ends with an error once what arrived is read.
TEST(HttpInput, ConnectionClosedEarly)
{
    std::string body = pattern_bytes(0, 3000);
    const struct {
        const char* length;
        int end;
    } cases[] = {
        {"Content-Length: 100000", CV_ERROR_SOCKET_CLOSED},
        {"content-length:3000", CV_ERROR_INPUT_END},
        {"X-Length: 100000", CV_ERROR_INPUT_END},
    };
    // A header name in any case, without a space after the colon, still sets the length, and 3000
    // matches the body, so it ends cleanly; an unknown header leaves the size unknown, which also
    // ends cleanly; only 100000 ends with the socket error after the 3000 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ScriptedServer server({{{http_head("HTTP/1.0 200 OK", {c.length}) + body}}});
        NetInputHarness net;
        ASSERT_EQ(net.open(url_of(server)), 0);
        std::string got;
        // read_until_end returns the code of the read that ended the stream.
        EXPECT_EQ(net.read_until_end(&got, 500), c.end);
        EXPECT_EQ(got, body);
        char byte;
        EXPECT_EQ(net_input_read(net.input(), &byte, 1), c.end) << "the end stays";
        // The detail names the bytes received and the bytes announced, and the last report carries
        // the error code.
        if (c.end == CV_ERROR_SOCKET_CLOSED) {
            EXPECT_EQ(net.count("stream ended early"), 1);
            EXPECT_EQ(net.detail("stream ended early"), "3000 of 100000 bytes");
            EXPECT_EQ(net.reports.back().code, CV_ERROR_SOCKET_CLOSED);
        } else {
            EXPECT_EQ(net.count("stream ended early"), 0);
        }
    }
}

TEST(HttpInput, ErrorReplies)
{
    const struct {
        const char* status;
        int result;
    } cases[] = {
        {"HTTP/1.1 404 Not Found", CV_ERROR_HTTP_ERROR_REPLY},
        {"HTTP/1.0 503 Busy", CV_ERROR_HTTP_ERROR_REPLY},
        {"ICY 200 OK", CV_ERROR_INVALID_HTTP_REPLY},
        {"garbage", CV_ERROR_INVALID_HTTP_REPLY},
        {"HTTP/1.0 2", CV_ERROR_INVALID_HTTP_REPLY},
        {"HTTP/1.0 099 Odd", CV_ERROR_INVALID_HTTP_REPLY},
        {"HTTP/1.0 700 Odd", CV_ERROR_HTTP},
    };
    // Status lines that parse with a 4xx or 5xx code give the HTTP error reply; other prefixes, a
    // truncated code or a code below 100 give an invalid reply; 700 gives the generic
    // CV_ERROR_HTTP.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedServer server({{{http_head(c.status) + "body"}}});
        NetInputHarness net;
        EXPECT_EQ(net.open(url_of(server)), c.result);
        EXPECT_EQ(net.input()->stream, nullptr);
        // Only the error-reply cases log "http request failed", with the whole status line as
        // detail.
        EXPECT_EQ(net.count("http request failed"), c.result == CV_ERROR_HTTP_ERROR_REPLY ? 1 : 0);
        if (c.result == CV_ERROR_HTTP_ERROR_REPLY) {
            EXPECT_EQ(net.detail("http request failed"), c.status);
        }
    }
}

TEST(HttpInput, EmptyFirstLineMakesEverythingStreamData)
{
    // A reply that starts with an empty line has no status line, and the client takes every byte
    // after it as stream data instead of rejecting it.
    ScriptedServer server({{{"\r\n" + pattern_bytes(0, 20000)}}});
    NetInputHarness net;
    ASSERT_EQ(net.open(url_of(server)), 0);
    std::string got;
    EXPECT_TRUE(net.read_all(&got));
    EXPECT_EQ(got, pattern_bytes(0, 20000));
}

TEST(HttpInput, RedirectsAbsoluteAndRelative)
{
    std::string body = pattern_bytes(0, 17000);
    // Every redirect below leads to this server.
    ScriptedServer target({{{http_head("HTTP/1.0 200 OK") + body}}, {{http_head("HTTP/1.0 200 OK") + body}},
                           {{http_head("HTTP/1.0 200 OK") + body}}, {{http_head("HTTP/1.0 200 OK") + body}}});
    std::string port = std::to_string(target.port());
    const struct {
        const char* status;
        std::string location;
        std::string request;
    } cases[] = {
        {"HTTP/1.0 302 Found", "Location: http://127.0.0.1:" + port + "/x.mp3", "GET /x.mp3 HTTP/1.0"},
        {"HTTP/1.1 301 Moved", "Location:http://127.0.0.1:" + port + "/y.mp3", "GET /y.mp3 HTTP/1.0"},
        {"HTTP/1.0 302 Found", "Location: //127.0.0.1:" + port + "/z.mp3", "GET /z.mp3 HTTP/1.0"},
        {"HTTP/1.0 302 Found", "Location: http://127.0.0.1:" + port + "/" + std::string(300, 'p'),
         "GET /" + std::string(300, 'p') + " HTTP/1.0"},
    };
    // Cases run in order against one target whose scripts answer them in turn, so requests()[i] is
    // the request from case i.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SCOPED_TRACE(cases[i].location);
        // The redirect reply carries a 5-byte body, which must be dropped and not returned as
        // stream data.
        ScriptedServer first({{{http_head(cases[i].status, {"Content-Length: 5", cases[i].location}) + "moved"}}});
        NetInputHarness net;
        ASSERT_EQ(net.open(url_of(first)), 0);
        EXPECT_EQ(net.count("http redirect, new location"), 1);
        std::string got;
        EXPECT_TRUE(net.read_all(&got, 1000));
        EXPECT_EQ(got, body);
        ASSERT_GT(target.requests().size(), i);
        // Only the request line, up to the first CRLF, is compared; the cases cover a Location
        // with and without a space after the colon, the scheme-relative "//host" form and a
        // 300-character path sent whole.
        EXPECT_EQ(target.requests()[i].substr(0, target.requests()[i].find("\r\n")), cases[i].request);
    }
}

TEST(HttpInput, RelativeLocationsKeepTheHost)
{
    const struct {
        const char* location;
        const char* request;
    } cases[] = {
        {"/other/b.mp3", "GET /other/b.mp3 HTTP/1.0"},
        {"b.mp3", "GET /music/b.mp3 HTTP/1.0"},
        {"/live/stream:1.mp3", "GET /live/stream:1.mp3 HTTP/1.0"},
        {"sub/b.mp3?t=10:00", "GET /music/sub/b.mp3?t=10:00 HTTP/1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // One server redirects and then serves; a location without a leading slash resolves
        // against the directory of /music/a.mp3, and a colon in the path or query is not taken as
        // a scheme or a port.
        ScriptedServer server({{{http_head("HTTP/1.0 302 Found", {std::string("Location: ") + c.location})}},
                               {{http_head("HTTP/1.0 200 OK") + pattern_bytes(0, 17000)}}});
        NetInputHarness net;
        ASSERT_EQ(net.open(url_of(server)), 0);
        ASSERT_TRUE(server.finish());
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(server.requests()[1].substr(0, server.requests()[1].find("\r\n")), c.request);
    }
}

TEST(HttpInput, SizeOfARedirectReplyIsNotTheStreamSize)
{
    // The Content-Length of 154 belongs to the redirect reply and must not be kept; the final
    // reply has no length, so the size stays 0.
    ScriptedServer server({{{http_head("HTTP/1.0 302 Found", {"Content-Length: 154", "Location: /b.mp3"})}},
                           {{http_head("HTTP/1.0 200 OK") + pattern_bytes(0, 17000)}}});
    NetInputHarness net;
    ASSERT_EQ(net.open(url_of(server)), 0);
    EXPECT_EQ(net_input_get_size(net.input()), 0);
}

TEST(HttpInput, RedirectsThatCannotBeFollowed)
{
    const struct {
        const char* location;
        int result;
    } cases[] = {
        {"Location:", CV_ERROR_INVALID_HTTP_REPLY},
        {"Location: ftp://127.0.0.1/a.mp3", CV_ERROR_UNSUPPORTED_URL_SCHEME},
        {"Location: HTTP://127.0.0.1/a.mp3", CV_ERROR_UNSUPPORTED_URL_SCHEME},
        {"Location: file:///etc/passwd", CV_ERROR_UNSUPPORTED_URL_SCHEME},
        {"Location: http://127.0.0.1:0/a.mp3", CV_ERROR_INVALID_URL_SYNTAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // Each case has no second script, and the open must fail without leaving a stream: an
        // empty Location is an invalid reply, any other scheme, the upper-case HTTP included, is
        // unsupported, and port 0 is invalid syntax.
        ScriptedServer server({{{http_head("HTTP/1.0 302 Found", {c.location})}}});
        NetInputHarness net;
        EXPECT_EQ(net.open(url_of(server)), c.result);
        EXPECT_EQ(net.input()->stream, nullptr);
    }
}

TEST(HttpInput, RedirectLoopEnds)
{
    // All 12 scripts redirect to /again; the client follows 11 redirects, reads the 12th reply and
    // then refuses to go on with CV_ERROR_HTTP.
    std::vector<std::vector<ServerStep>> scripts(12, {{http_head("HTTP/1.0 302 Found", {"Location: /again"})}});
    ScriptedServer server(scripts);
    NetInputHarness net;
    EXPECT_EQ(net.open(url_of(server)), CV_ERROR_HTTP);
    EXPECT_EQ(net.count("http redirect, new location"), 11);
    EXPECT_EQ(net.count("too many http redirects"), 1);
    EXPECT_EQ(net.input()->stream, nullptr);
}

// Header names are matched without regard to case; a Location is followed
// only on a redirect, and a redirect without one is no stream.
TEST(HttpInput, LocationFollowedOnRedirectsInAnySpelling)
{
    std::string body = pattern_bytes(0, 17000);
    ScriptedServer target({{{http_head("HTTP/1.0 200 OK") + body}}, {{http_head("HTTP/1.0 200 OK") + body}}});
    std::string there = "http://127.0.0.1:" + std::to_string(target.port()) + "/x.mp3";
    const struct {
        std::string head;
        int result;
        int redirects;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nLocation: " + there + "\r\n\r\n", 0, 0},
        {"HTTP/1.0 302 Found\r\nlocation: " + there + "\r\n\r\n", 0, 1},
        {"HTTP/1.0 301 Moved\r\nLOCATION:" + there + "\r\n\r\n", 0, 1},
        {"HTTP/1.0 302 Found\r\nContent-Length: 5\r\n\r\nmoved", CV_ERROR_INVALID_HTTP_REPLY, 0},
        {"HTTP/1.0 302 Found\r\nX-Location: " + there + "\r\n\r\n", CV_ERROR_INVALID_HTTP_REPLY, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        // The body follows every head, so in the 200 case the stream is this body from the first
        // server, and its Location is not followed.
        ScriptedServer server({{{c.head + body}}});
        NetInputHarness net;
        ASSERT_EQ(net.open(url_of(server)), c.result);
        EXPECT_EQ(net.count("http redirect, new location"), c.redirects);
        // A 302 whose only location header is missing or named differently fails as an invalid
        // reply and logs one "http redirect without a location".
        if (c.result != 0) {
            EXPECT_EQ(net.input()->stream, nullptr);
            EXPECT_EQ(net.count("http redirect without a location"), 1);
            continue;
        }
        std::string got;
        EXPECT_TRUE(net.read_all(&got));
        EXPECT_EQ(got, body);
    }
}

TEST(HttpInput, LongReplyLinesAreReadInPiecesAndKeptApart)
{
    std::string body = pattern_bytes(0, 17000);
    // The head holds a 300-character reason phrase, a header line of "X-Exact: " plus 119
    // characters, 128 in all, and a 5000-character line whose tail reads "Content-Length: 9",
    // which must not count as a header, followed by the real Content-Length.
    std::string head = "HTTP/1.0 200 " + std::string(300, 'O') + "\r\n" +
                       "X-Exact: " + std::string(128 - 9, 'e') + "\r\n" +   // fills a piece exactly
                       "X-Long: " + std::string(5000, 'l') + "Content-Length: 9\r\n" +
                       "Content-Length: 17000\r\n\r\n";
    ScriptedServer server({{{head + body}}});
    NetInputHarness net;
    ASSERT_EQ(net.open(url_of(server)), 0);
    // Size 17000 shows that the text inside X-Long was not taken as a Content-Length header.
    EXPECT_EQ(net_input_get_size(net.input()), 17000);
    EXPECT_EQ(net.count("http header"), 4);
    // Every report detail stays shorter than NET_LINE_SIZE, however long the reply line it comes
    // from.
    for (const NetReport& r : net.reports)
        EXPECT_LT(r.detail.size(), static_cast<size_t>(NET_LINE_SIZE));
    std::string got;
    EXPECT_TRUE(net.read_all(&got));
    EXPECT_EQ(got, body);
}

// The request names the server's host and port (servers with name-based
// virtual hosts need it) and carries the path in characters that may stand
// in a request line; after a redirect it names the new host.
TEST(HttpInput, RequestNamesTheHostAndEncodesThePath)
{
    std::string body = pattern_bytes(0, 17000);
    const struct {
        const char* path;
        const char* line;
    } cases[] = {
        {"/music/a.mp3", "GET /music/a.mp3 HTTP/1.0"},
        {"/my music/a b.mp3", "GET /my%20music/a%20b.mp3 HTTP/1.0"},
        {"/caf\xc3\xa9 \xff.mp3", "GET /caf%C3%A9%20%FF.mp3 HTTP/1.0"},
        {"/a\tb\x7f\x01.mp3", "GET /a%09b%7F%01.mp3 HTTP/1.0"},
        {"/kept%20as/is.mp3?q=a&b=~!$'()*+,;=:@", "GET /kept%20as/is.mp3?q=a&b=~!$'()*+,;=:@ HTTP/1.0"},
    };
    // Spaces, bytes of 0x80 and above, and control characters are sent as % with two upper-case
    // hex digits, while an existing %20 and the reserved punctuation in path and query go
    // unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedServer server({{{http_head("HTTP/1.0 200 OK") + body}}});
        NetInputHarness net;
        ASSERT_EQ(net.open(url_of(server, c.path)), 0);
        ASSERT_TRUE(server.finish());
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0], request_for(c.line, "127.0.0.1:" + std::to_string(server.port())));
    }

    ScriptedServer target({{{http_head("HTTP/1.0 200 OK") + body}}});
    // After a redirect to localhost:port, the Host header names that host exactly as the Location
    // wrote it, and the space in the new path is encoded as well.
    std::string there = "localhost:" + std::to_string(target.port());
    ScriptedServer first({{{http_head("HTTP/1.0 302 Found", {"Location: http://" + there + "/x y.mp3"})}}});
    NetInputHarness net;
    ASSERT_EQ(net.open(url_of(first)), 0);
    ASSERT_TRUE(target.finish());
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(target.requests()[0], request_for("GET /x%20y.mp3 HTTP/1.0", there));
}

TEST(HttpInput, NamesWithLineBreaksAreRefused)
{
    // The server has no scripts; the URL with CRLF in its path is refused before any connection,
    // so no "connecting" report is made.
    ScriptedServer server({});
    NetInputHarness net;
    EXPECT_EQ(net.open(url_of(server, "/a\r\nX-Injected: 1")), CV_ERROR_INVALID_URL_SYNTAX);
    EXPECT_EQ(net.count("connecting"), 0);
}

TEST(HttpInput, ConnectFailureIsReported)
{
    int port = 0;
    // A loopback port is taken and its socket closed, so a connection to it is expected to be
    // refused.
    int fd = loopback_listen(&port);
    ASSERT_GE(fd, 0);
    close(fd);
    NetInputHarness net;
    EXPECT_EQ(net.open("http://127.0.0.1:" + std::to_string(port) + "/"), CV_ERROR_CONNECTION_REFUSED);
    EXPECT_EQ(net.detail("connection failed"), "connection refused");
}

TEST(HttpInput, SilentServerTimesOut)
{
    // The server accepts the connection but sends nothing, so the open fails with a timeout and
    // leaves no stream.
    ScriptedServer server({{{"", 12000}}});
    NetInputHarness net;
    EXPECT_EQ(net.open(url_of(server)), CV_ERROR_TIMEOUT);
    EXPECT_EQ(net.input()->stream, nullptr);
}

}  // namespace
