// The path that the directory chooser gives its caller.
#include <gtest/gtest.h>

#include <string>

#include "dialogs.h"

// Each call removes one trailing slash, so "/music//" keeps one. A lone "/" and an empty string
// are left as they are.
TEST(DropTrailingSlash, OneSlashGoesButNotTheRoot) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"/music/", "/music"}, {"/music//", "/music/"}, {"/", "/"}, {"", ""}, {"a/", "a"}, {"/a", "/a"}};
    for (const Case& c : cases) {
        std::string buffer = c.in;
        DropTrailingSlash(&buffer[0]);
        EXPECT_STREQ(buffer.c_str(), c.out) << "from " << c.in;
    }
}
