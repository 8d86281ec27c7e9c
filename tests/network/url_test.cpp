#include <gtest/gtest.h>

#include <string>

#include "errors.h"
#include "url.h"

namespace {

struct UrlCase {
    const char* text;
    int result;
    int scheme;
    const char* user;      // nullptr: absent
    const char* password;  // nullptr: absent
    const char* host;      // nullptr: absent
    int port;              // -1: not checked
    const char* path;      // nullptr: absent
};

std::string show(const char* s)
{
    return s != nullptr ? std::string("\"") + s + "\"" : "NULL";
}

const UrlCase url_cases[] = {
    {"http://example-host", 0, 2, nullptr, nullptr, "example-host", 80, "/"},
    {"http://example-host:8000/music/a.mp3", 0, 2, nullptr, nullptr, "example-host", 8000, "/music/a.mp3"},
    {"ftp://example-host/pub/a.mp3", 0, 3, "anonymous", "user@example", "example-host", 21, "/pub/a.mp3"},
    {"ftp://joe@example-host/a", 0, 3, "joe", "user@example", "example-host", 21, "/a"},
    {"ftp://joe:@example-host/a", 0, 3, "joe", "", "example-host", 21, "/a"},
    {"http://joe:secret@example-host:81/x", 0, 2, "joe", "secret", "example-host", 81, "/x"},
    {"http://example-host/a@b.mp3", 0, 2, nullptr, nullptr, "example-host", 80, "/a@b.mp3"},
    {"http://example-host:80abc/x", 0, 2, nullptr, nullptr, "example-host", 80, "/x"},
    {"http://example-host: +81/x", 0, 2, nullptr, nullptr, "example-host", 81, "/x"},
    {"udp://example-host", 0, 4, nullptr, nullptr, "example-host", 8888, "/"},
    {"udp://example-host:5000", 0, 4, nullptr, nullptr, "example-host", 5000, "/"},
    {"/music/a.mp3", 0, 1, nullptr, nullptr, nullptr, -1, "/music/a.mp3"},
    {"a.mp3", 0, 1, nullptr, nullptr, nullptr, -1, "a.mp3"},
    {"c:\\music\\a.mp3", 0, 1, nullptr, nullptr, nullptr, -1, "c:\\music\\a.mp3"},
    {"file:///music/a.mp3", 0, 1, nullptr, nullptr, nullptr, -1, "/music/a.mp3"},
    {"//music/a.mp3", 0, 1, nullptr, nullptr, nullptr, -1, "music/a.mp3"},
    {"", 0, 1, nullptr, nullptr, nullptr, -1, ""},
    // Errors: what was filled before the error stays.
    {"http://example-host:0/x", -401, 2, nullptr, nullptr, "example-host", -1, "/x"},
    {"http://example-host:abc/x", -401, 2, nullptr, nullptr, "example-host", -1, "/x"},
    {"http://example-host:65536/x", -401, 2, nullptr, nullptr, "example-host", -1, "/x"},
    {"http://example-host:-80/x", -401, 2, nullptr, nullptr, "example-host", -1, "/x"},
    {"http:/example-host/x", -401, 2, nullptr, nullptr, nullptr, -1, nullptr},
    {"http://", -401, 2, nullptr, nullptr, "", -1, "/"},
    {"udp://:5000", -401, 4, nullptr, nullptr, "", -1, "/"},
    {"HTTP://example-host/", -400, 0, nullptr, nullptr, nullptr, -1, nullptr},
    {"ab:cd", -400, 0, nullptr, nullptr, nullptr, -1, nullptr},
};

TEST(UrlParse, Table)
{
    for (const UrlCase& c : url_cases) {
        SCOPED_TRACE(c.text);
        Url url;
        url.port = -1;
        EXPECT_EQ(url_parse(&url, c.text), c.result);
        ASSERT_NE(url.full, nullptr);
        EXPECT_STREQ(url.full, c.text);
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(show(url.user), show(c.user));
        EXPECT_EQ(show(url.password), show(c.password));
        EXPECT_EQ(show(url.host), show(c.host));
        if (c.port >= 0) {
            EXPECT_EQ(url.port, c.port);
        }
        EXPECT_EQ(show(url.path), show(c.path));
        EXPECT_EQ(url_free(&url), 0);
        EXPECT_EQ(url.full, nullptr);
        EXPECT_EQ(url.path, nullptr);
    }
}

TEST(UrlParse, ParsesAgainAfterFree)
{
    Url url;
    ASSERT_EQ(url_parse(&url, "http://a-host/one"), 0);
    url_free(&url);
    ASSERT_EQ(url_parse(&url, "ftp://b-host:2121"), 0);
    EXPECT_STREQ(url.host, "b-host");
    EXPECT_EQ(url.port, 2121);
    EXPECT_STREQ(url.path, "/");
    url_free(&url);
}

// Texts for debug reports: the password that url_parse would find is hidden,
// the rest of the text stays as it was.
TEST(UrlHidePassword, Table)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"http://joe:secret@example-host:81/x", "http://joe:****@example-host:81/x"},
        {"ftp://joe:s:e@c@example-host/a", "ftp://joe:****@c@example-host/a"},
        {"Location: http://a:b@h/x and ftp://c:d@h", "Location: http://a:****@h/x and ftp://c:****@h"},
        {"ftp://joe@example-host/a", "ftp://joe@example-host/a"},
        {"ftp://joe:@example-host/a", "ftp://joe:@example-host/a"},
        {"http://example-host:80/a:b@c.mp3", "http://example-host:80/a:b@c.mp3"},
        {"http://example-host:80", "http://example-host:80"},
        {"/music/a:b@c.mp3", "/music/a:b@c.mp3"},
        {"://:x@", "://:****@"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_hide_password(c.text), c.shown) << c.text;
    EXPECT_EQ(url_hide_password(nullptr), "");
}

}  // namespace
