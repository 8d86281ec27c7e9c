// The Cvml reader: the syntax table, its odd corners, hostile input and files.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "cvml.h"
#include "cvml_test_util.h"

namespace {

struct ParseCase {
    const char* text;
    int error;         // expected result code
    const char* tree;  // Describe() of the result when error is 0
    const char* rest;  // text left after the cursor when error is 0
};

const ParseCase kCases[] = {
    // A value alone.
    {"42", 0, "42", ""},
    {"\"hi\"", 0, "\"hi\"", ""},
    {"{}", 0, "{}", ""},
    {"{ \n\t\r }", 0, "{}", ""},
    {"&x", 0, "&x", ""},
    // Numbers: unsigned decimal digits only; the first other byte is the next token.
    {"007", 0, "7", ""},
    {"12abc", 0, "12", "abc"},
    {"1.5", 0, "1", ".5"},
    {"-5", CVML_PARSE_NO_VALUE, nullptr, nullptr},  // "-5" is a word
    {"{ 3x 4 }", 0, "{3;x|:4}", ""},
    {"5 trailing", 0, "5", " trailing"},
    // The accepted prefixes.
    {"T 5", 0, "T|:5", ""},
    {"n = 5", 0, "|n:5", ""},
    {"n = T 5", 0, "T|n:5", ""},
    {"T n = 5", 0, "T|n:5", ""},
    {"T n=5", 0, "T|n:5", ""},
    {"n=\"v\"", 0, "|n:\"v\"", ""},
    {"n ={}", 0, "|n:{}", ""},
    // Tags anywhere in the prefix, in order; empty tags are dropped.
    {"#t1 T #t2 n #t3 = #t4 5", 0, "T|n|t1,t2,t3,t4:5", ""},
    {"# T #\t5", 0, "T|:5", ""},
    {"#a=5", CVML_PARSE_UNEXPECTED_EQUAL, nullptr, nullptr},  // the tag stops at "="
    {"n #a=5", 0, "|n|a:5", ""},
    {"{ 1 #t 2 }", 0, "{1;||t:2}", ""},  // a tag after a value belongs to the next object
    // Words and references swallow what follows them.
    {"T#x{ 5", 0, "T#x{|:5", ""},
    {"{a}", CVML_PARSE_NO_VALUE, nullptr, nullptr},       // the word is "a}"
    {"{ a }", CVML_PARSE_TOO_MANY_NAMES, nullptr, nullptr},  // "}" read as a name
    {"{ &a} }", 0, "{&a}}", ""},
    {"{ &a}", CVML_PARSE_NO_BRACKET, nullptr, nullptr},
    {"&a=b }", 0, "&a=b", " }"},
    {"& x", 0, "&", " x"},
    // Strings: any byte but the quote, lines included, no escapes.
    {"\"line1\nline2\" x", 0, "\"line1\nline2\"", " x"},
    {"\"a\\\"", 0, "\"a\\\"", ""},
    {"\"abc", CVML_PARSE_NO_QUOTE, nullptr, nullptr},
    // Lists.
    {"{ 1 \"s\" {} &r }", 0, "{1;\"s\";{};&r}", ""},
    {"{1 2}", 0, "{1;2}", ""},
    {"PREFS { BROWSER \"x\" n = { 1 } } rest", 0, "PREFS|:{BROWSER|:\"x\";|n:{1}}", " rest"},
    {"{ 1 2", CVML_PARSE_NO_BRACKET, nullptr, nullptr},
    {"{", CVML_PARSE_NO_BRACKET, nullptr, nullptr},
    {"{ x", CVML_PARSE_NO_VALUE, nullptr, nullptr},
    {"{ T n =", CVML_PARSE_TOO_MANY_NAMES, nullptr, nullptr},
    {"{ { \"x }", CVML_PARSE_NO_QUOTE, nullptr, nullptr},
    // Prefix errors.
    {"T n 5", CVML_PARSE_EQUAL_EXPECTED, nullptr, nullptr},
    {"T n \"s\"", CVML_PARSE_EQUAL_EXPECTED, nullptr, nullptr},
    {"n = = 5", CVML_PARSE_DUP_EQUAL, nullptr, nullptr},
    {"T n = = 5", CVML_PARSE_DUP_EQUAL, nullptr, nullptr},
    {"T n = T2 = 5", CVML_PARSE_TOO_MANY_NAMES, nullptr, nullptr},
    {"= 5", CVML_PARSE_UNEXPECTED_EQUAL, nullptr, nullptr},
    {"a b c 5", CVML_PARSE_TOO_MANY_NAMES, nullptr, nullptr},
    {"n = T U 5", CVML_PARSE_TOO_MANY_NAMES, nullptr, nullptr},
    // The text ends in the prefix.
    {"a b", CVML_PARSE_TOO_MANY_NAMES, nullptr, nullptr},
    {"a b =", CVML_PARSE_TOO_MANY_NAMES, nullptr, nullptr},
    {"", CVML_PARSE_NO_VALUE, nullptr, nullptr},
    {" \n\t", CVML_PARSE_NO_VALUE, nullptr, nullptr},
    {"#tag", CVML_PARSE_NO_VALUE, nullptr, nullptr},
    {"word", CVML_PARSE_NO_VALUE, nullptr, nullptr},
    {"n =", CVML_PARSE_NO_VALUE, nullptr, nullptr},
};

TEST(CvmlParse, SyntaxTable) {
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        std::string text = c.text;
        char* cursor = &text[0];
        int remaining = static_cast<int>(text.size());
        int error = -99;
        CvmlObject* root = CvmlParse(&cursor, &remaining, &error, nullptr);
        EXPECT_EQ(error, c.error) << CvmlErrorName(error);
        if (c.error != 0) {
            EXPECT_EQ(root, nullptr);
            continue;
        }
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Describe(root), c.tree);
        EXPECT_STREQ(cursor, c.rest);
        EXPECT_EQ(remaining, static_cast<int>(std::strlen(c.rest)));
        EXPECT_EQ(root->GetParent(), nullptr);
        delete root;
    }
}

TEST(CvmlParse, ChildrenPointToTheirListAndTheRootToTheGivenParent) {
    CvmlList outer(MyString(), MyString(), MyList<MyString>(), nullptr);
    char text[] = "{ { 1 } }";
    CvmlObject* root = ParseText(text, &outer);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), &outer);
    CvmlList* list = static_cast<CvmlList*>(root);
    CvmlList* inner = static_cast<CvmlList*>(MyList<CvmlObject>::Item(list->children.first));
    EXPECT_EQ(inner->GetParent(), root);
    EXPECT_EQ(MyList<CvmlObject>::Item(inner->children.first)->GetParent(), inner);
    delete root;
}

TEST(CvmlParse, NumbersAreDoubles) {
    struct {
        std::string text;
        double value;
    } cases[] = {
        {"0", 0},
        {"9007199254740993", 9007199254740992.0},  // 2^53 + 1 rounds
        {"100000000000000000000", 1e20},
        {std::string(400, '9'), HUGE_VAL},
    };
    for (auto& c : cases) {
        std::string text = c.text;
        CvmlObject* root = ParseText(&text[0]);
        ASSERT_NE(dynamic_cast<CvmlNumber*>(root), nullptr);
        EXPECT_EQ(static_cast<CvmlNumber*>(root)->value, c.value);
        delete root;
    }
}

// Every kind of token at the length limit and one byte past it.
TEST(CvmlParse, TokensLongerThanTheLimitFail) {
    const std::string fits(CVML_MAX_TOKEN, 'w'), over(CVML_MAX_TOKEN + 1, 'w');
    struct {
        std::string before, after;
    } forms[] = {
        {"", " 5"},           // type word
        {"T ", " = 5"},       // name word
        {"#", " 5"},          // tag
        {"\"", "\""},         // string
        {"&", ""},            // reference target
    };
    for (auto& form : forms) {
        std::string ok = form.before + fits + form.after;
        std::string bad = form.before + over + form.after + std::string(3000, 'x');
        int error = -1;
        CvmlObject* root = ParseText(&ok[0], nullptr, &error);
        EXPECT_EQ(error, 0) << form.before;
        EXPECT_NE(root, nullptr);
        delete root;
        EXPECT_EQ(ParseText(&bad[0], nullptr, &error), nullptr);
        EXPECT_EQ(error, CVML_PARSE_TOO_LONG) << form.before;
    }
}

TEST(CvmlParse, NestingIsBounded) {
    auto nested = [](int depth) { return std::string(depth, '{') + std::string(depth, '}'); };
    std::string deepest = nested(CVML_MAX_DEPTH);
    int error = -1;
    CvmlObject* root = ParseText(&deepest[0], nullptr, &error);
    EXPECT_EQ(error, 0);
    ASSERT_NE(root, nullptr);
    delete root;

    for (int depth : {CVML_MAX_DEPTH + 1, 1000000}) {
        std::string text = nested(depth);
        EXPECT_EQ(ParseText(&text[0], nullptr, &error), nullptr);
        EXPECT_EQ(error, CVML_PARSE_TOO_DEEP);
    }
    // A caller's parent counts toward the depth.
    CvmlList outer(MyString(), MyString(), MyList<MyString>(), nullptr);
    EXPECT_EQ(ParseText(&deepest[0], &outer, &error), nullptr);
    EXPECT_EQ(error, CVML_PARSE_TOO_DEEP);
}

// Cut a text that uses every token after each byte: each prefix gives a tree
// or a code, never a read past the end (the sanitizer build checks this).
TEST(CvmlParse, TextEndingAnywhere) {
    const std::string full =
        "PREFS #t n = { A \"s t\" B 12 r = &tgt C #u m = { 7 } D=\"\" } tail";
    int trees = 0;
    for (size_t cut = 0; cut <= full.size(); cut++) {
        std::vector<char> text(full.begin(), full.begin() + cut);
        text.push_back('\0');
        int error = -1;
        CvmlObject* root = ParseText(text.data(), nullptr, &error);
        EXPECT_EQ(root == nullptr, error != 0) << cut;
        if (root != nullptr) trees++;
        delete root;
    }
    EXPECT_EQ(trees, 6);  // the complete list and the text after it
}

TEST(CvmlErrorName, NamesEveryCode) {
    const char* names[] = {
        "CVML_PARSE_OK",           "CVML_PARSE_DUP_EQUAL",      "CVML_PARSE_UNEXPECTED_EQUAL",
        "CVML_PARSE_NO_QUOTE",     "CVML_PARSE_NO_BRACKET",     "CVML_PARSE_TOO_MANY_NAMES",
        "CVML_PARSE_EQUAL_EXPECTED", "CVML_PARSE_STAT_FAILED",  "CVML_PARSE_OPEN_FAILED",
        "CVML_PARSE_READ_FAILED",  "CVML_PARSE_NO_VALUE",       "CVML_PARSE_TOO_LONG",
        "CVML_PARSE_TOO_DEEP",
    };
    for (int code = 0; code <= CVML_PARSE_TOO_DEEP; code++) EXPECT_STREQ(CvmlErrorName(code), names[code]);
    EXPECT_STREQ(CvmlErrorName(CVML_PARSE_TOO_DEEP + 1), "No such error code");
    EXPECT_STREQ(CvmlErrorName(-1), "No such error code");
}

class CvmlLoadFileTest : public TempDirTest {};

TEST_F(CvmlLoadFileTest, ReadsTheFirstObject) {
    std::string path = WriteFile("two.cvm", std::string("A { 1 } B { 2 }"));
    int error = -1;
    CvmlObject* root = CvmlLoadFile(path.c_str(), &error);
    EXPECT_EQ(error, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Describe(root), "A|:{1}");
    EXPECT_STREQ(root->GetFileName().Text(), path.c_str());
    delete root;

    // A NUL inside the file ends the text.
    path = WriteFile("nul.cvm", std::string("\"a\"\0garbage", 11));
    root = CvmlLoadFile(path.c_str(), &error);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Describe(root), "\"a\"");
    delete root;

    path = WriteFile("empty.cvm", "");
    EXPECT_EQ(CvmlLoadFile(path.c_str(), &error), nullptr);
    EXPECT_EQ(error, CVML_PARSE_NO_VALUE);
    path = WriteFile("bad.cvm", "{ 1");
    EXPECT_EQ(CvmlLoadFile(path.c_str(), &error), nullptr);
    EXPECT_EQ(error, CVML_PARSE_NO_BRACKET);
}

TEST_F(CvmlLoadFileTest, HugeSparseFileIsReadOnlyUpToItsText) {
    // A terabyte that is a short text followed by a hole of zeros: the text
    // ends at the first NUL, and nothing of the size the file claims is
    // allocated.
    std::string path = WriteFile("sparse.cvm", "A { 1 }");
    if (truncate(path.c_str(), 1LL << 40) != 0) GTEST_SKIP() << "no sparse files here";
    int error = -1;
    CvmlObject* root = CvmlLoadFile(path.c_str(), &error);
    EXPECT_EQ(error, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Describe(root), "A|:{1}");
    delete root;
    path = WriteFile("hole.cvm", "");
    ASSERT_EQ(truncate(path.c_str(), 1LL << 40), 0);
    EXPECT_EQ(CvmlLoadFile(path.c_str(), &error), nullptr);
    EXPECT_EQ(error, CVML_PARSE_NO_VALUE);
    // Texts longer than one piece of reading arrive whole.
    std::string big = "{ " + std::string(200000, ' ') + "\"x\" }";
    path = WriteFile("big.cvm", big);
    root = CvmlLoadFile(path.c_str(), &error);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Describe(root), "{\"x\"}");
    delete root;
}

TEST_F(CvmlLoadFileTest, FileSystemFailures) {
    int error = -1;
    EXPECT_EQ(CvmlLoadFile((dir + "/missing.cvm").c_str(), &error), nullptr);
    EXPECT_EQ(error, CVML_PARSE_STAT_FAILED);
    EXPECT_EQ(CvmlLoadFile(nullptr, &error), nullptr);
    EXPECT_EQ(error, CVML_PARSE_STAT_FAILED);

    // Files that are not regular are not opened: a socket, a FIFO without a
    // writer (opening it would wait), a directory.
    std::string socketPath = dir + "/sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string fifoPath = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
    for (const std::string& path : {socketPath, fifoPath, dir}) {
        EXPECT_EQ(CvmlLoadFile(path.c_str(), &error), nullptr);
        EXPECT_EQ(error, CVML_PARSE_OPEN_FAILED) << path;
    }
    close(fd);

    // A regular file without read permission (root may read it anyway).
    std::string locked = WriteFile("locked.cvm", "5");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    CvmlObject* root = CvmlLoadFile(locked.c_str(), &error);
    if (geteuid() != 0) {
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(error, CVML_PARSE_OPEN_FAILED);
    }
    delete root;

    // A sysfs file claims 4096 bytes but holds a few.
    const char* sysfs = "/sys/devices/system/cpu/online";
    struct stat status;
    if (stat(sysfs, &status) == 0 && status.st_size == 4096) {
        EXPECT_EQ(CvmlLoadFile(sysfs, &error), nullptr);
        EXPECT_EQ(error, CVML_PARSE_READ_FAILED);
    }
}

}  // namespace
