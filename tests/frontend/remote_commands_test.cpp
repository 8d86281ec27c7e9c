// The command buffer of a second invocation: built from a command line and
// walked by the running player, without an X server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine_test_util.h"
#include "remote_commands.h"

namespace {

using namespace std::string_literals;

// Records the actions a walk takes, one text each.
struct Recorder {
    // Each action appends one text in the order the walk invoked it, so a test compares the whole
    // sequence at once.
    std::vector<std::string> calls;

    // The walk hands back the client pointer it was given; Walk and the tests always pass a
    // Recorder there.
    static Recorder* Of(void* client) { return static_cast<Recorder*>(client); }
    static const RemoteCommandActions actions;
};

// Aggregate initialisation fills the slots in declaration order, so the order of these lambdas
// must follow the fields of RemoteCommandActions.
const RemoteCommandActions Recorder::actions = {
    [](void* c) { Of(c)->calls.push_back("playPause"); },
    [](void* c) { Of(c)->calls.push_back("stop"); },
    [](void* c) { Of(c)->calls.push_back("seekToStart"); },
    [](void* c) { Of(c)->calls.push_back("prev"); },
    [](void* c) { Of(c)->calls.push_back("next"); },
    [](void* c) { Of(c)->calls.push_back("about"); },
    [](void* c) { Of(c)->calls.push_back("help"); },
    [](void* c) { Of(c)->calls.push_back("debug"); },
    [](void* c) { Of(c)->calls.push_back("clear"); },
    [](void* c, char* location) { Of(c)->calls.push_back("add " + std::string(location)); },
    // Inputs named "bad..." add nothing, so the playlist is not replaced.
    [](void* c, char* const* locations, int count) {
        // The replace slot gets every location of one run of inputs at once; its return tells the
        // walk whether the list was replaced, which decides whether later inputs are added or
        // start a new replacement.
        std::string call = "replace";
        for (int i = 0; i < count; i++) call += " " + std::string(locations[i]);
        Of(c)->calls.push_back(call);
        // Only the first location decides: "bad" makes it report that nothing was added, so in
        // "bad, -next, c, d" the inputs c and d start a replacement of their own.
        return std::string(locations[0]).compare(0, 3, "bad") != 0;
    },
    [](void* c, int offset, int range) {
        // Every -seek case expects a range of 1000, so the offset is in tenths of a percent.
        Of(c)->calls.push_back("seek " + std::to_string(offset) + "/" + std::to_string(range));
    },
    [](void* c) { Of(c)->calls.push_back("quit"); },
};

// The s literals keep their embedded NULs, and bytes.size() counts them, so the walk sees every
// word including the final empty one.
std::vector<std::string> Walk(const std::string& bytes) {
    Recorder recorder;
    RemoteWalkCommands(bytes.data(), bytes.size(), Recorder::actions, &recorder);
    return recorder.calls;
}

// `what` names the case in the failure output.
struct WalkCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> calls;
};

// The cases show that -seek takes the next word as its number whatever that word is, that a last
// word cut off without its NUL still runs, and that an empty word or the end of the bytes ends the
// walk.
TEST(RemoteWalkCommands, ExecutesEachWordAsTheTableSays) {
    const WalkCase cases[] = {
        {"no words", "\0"s, {}},
        {"nothing at all", ""s, {}},
        {"play", "-play\0\0"s, {"playPause"}},
        {"pause in capitals", "-PAUSE\0\0"s, {"playPause"}},
        {"the transport words", "-stop\0-start\0-prev\0-Next\0\0"s, {"stop", "seekToStart", "prev", "next"}},
        {"about and help", "-v\0-h\0\0"s, {"about", "help"}},
        {"every option word of the command line is no input", "--VERSION\0--help\0-Debug\0\0"s,
         {"about", "help", "debug"}},
        {"two files replace the list together", "a.mp3\0b.mp3\0\0"s, {"replace a.mp3 b.mp3"}},
        {"-add appends", "-add\0a.mp3\0b.mp3\0\0"s, {"add a.mp3", "add b.mp3"}},
        {"a file, -add, a file: one replacement", "a.mp3\0-add\0b.mp3\0\0"s, {"replace a.mp3", "add b.mp3"}},
        {"inputs after a replacement are added", "a\0b\0-next\0c\0\0"s, {"replace a b", "next", "add c"}},
        {"a replacement that adds nothing leaves it to the next inputs", "bad\0-next\0c\0d\0\0"s,
         {"replace bad", "next", "replace c d"}},
        {"-clear clears every time", "-clear\0a\0-clear\0b\0\0"s, {"clear", "replace a", "clear", "add b"}},
        {"-quit ends the walk", "-quit\0-next\0\0"s, {"quit"}},
        {"-seek 50", "-seek\0" "50\0\0"s, {"seek 500/1000"}},
        {"-seek 12.34", "-seek\0" "12.34\0\0"s, {"seek 123/1000"}},
        {"-seek and a word", "-seek\0half\0\0"s, {"seek 0/1000"}},
        {"-seek takes a command word as its number", "-seek\0-stop\0\0"s, {"seek 0/1000"}},
        {"-seek last", "-next\0-seek\0\0"s, {"next"}},
        {"-seek last, no ending", "-seek"s, {}},
        {"-seek's number without its NUL", "-seek\0" "25"s, {"seek 250/1000"}},
        {"the empty word ends the list", "-stop\0\0-next\0\0"s, {"stop"}},
        {"a last word without its NUL", "-next"s, {"next"}},
        {"a last file without its NUL", "-stop\0x.mp3"s, {"stop", "replace x.mp3"}},
        {"no final empty word", "-stop\0-prev\0"s, {"stop", "prev"}},
        {"a word is a location whatever it holds", "http://h/s\xff\0\0"s, {"replace http://h/s\xff"}},
    };
    // Each case walks with a fresh Recorder, so no call leaks from one case into the next.
    for (const WalkCase& c : cases) EXPECT_EQ(Walk(c.bytes), c.calls) << c.what;
}

TEST(RemoteWalkCommands, ReadsNoByteBeyondTheSizeGiven) {
    // The bytes past `size` would run "-stop"; a word cut by the size ends there.
    std::string bytes = "-next\0-stop\0\0"s;
    Recorder recorder;
    // A size of 6 ends right after the NUL of "-next", so "-stop" is never reached.
    RemoteWalkCommands(bytes.data(), 6, Recorder::actions, &recorder);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"next"});
    recorder.calls.clear();
    // A size of 8 takes only "-s" of "-stop"; no command has that name, so it is a location and
    // replaces the list.
    RemoteWalkCommands(bytes.data(), 8, Recorder::actions, &recorder);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"next", "replace -s"}));
}

TEST(RemoteWalkCommands, EmptySlotsDoNothing) {
    // Value-initialisation leaves every slot null; the test passes when the walk over seek, an
    // input and quit skips each empty slot instead of calling it.
    RemoteCommandActions none = {};
    std::string bytes = "-play\0-seek\0" "5\0a\0-quit\0"s;
    RemoteWalkCommands(bytes.data(), bytes.size(), none, nullptr);
}

// The offset is the percent times ten, cut down and held within 0..1000: "12.34" gives 123.4 and
// then 123, "150" gives 1500 and then 1000, "-5" gives 0; only the leading number counts, as in
// "7abc", and "0x10" reads as 16 percent.
TEST(RemoteSeekOffset, PercentTimesTenWithinTheRange) {
    const struct {
        const char* text;
        int offset;
    } cases[] = {
        {"50", 500},   {"12.34", 123}, {"half", 0},    {"", 0},       {"0.05", 0},  {" 7", 70},
        {"7abc", 70},  {"99.99", 999}, {"100", 1000},  {"150", 1000}, {"-5", 0},    {"nan", 0},
        {"inf", 1000}, {"-inf", 0},    {"1e30", 1000}, {"0x10", 160},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoteSeekOffset(c.text), c.offset) << c.text;
}

// Each argument after the program name becomes one word with its NUL, and an empty word closes the
// buffer.
TEST(RemoteCommandBuffer, WordsEachWithItsNulThenAnEmptyWord) {
    char program[] = "ostrel", play[] = "-play", spaced[] = "a b.mp3";
    char* argv[] = {program, play, spaced, nullptr};
    // "a b.mp3" stays one word because words come from arguments and are not split at spaces; an
    // empty working directory leaves relative names as they are.
    EXPECT_EQ(RemoteCommandBuffer(3, argv, ""), "-play\0a b.mp3\0\0"s);
    // With only the program name the buffer is the closing empty word alone.
    EXPECT_EQ(RemoteCommandBuffer(1, argv, ""), "\0"s);
    // The walk reads a built buffer back as the same commands.
    EXPECT_EQ(Walk(RemoteCommandBuffer(3, argv, "")), (std::vector<std::string>{"playPause", "replace a b.mp3"}));
}

TEST(RemoteCommandBuffer, EmptyWordsAreSkippedAndRelativeNamesPlaced) {
    const struct {
        std::vector<const char*> words;
        // Empty arguments are dropped, so "-seek", "", "25" still gives -seek its number; "-",
        // URLs and command words in either case stay as given, while an unknown word such as
        // "-bogus" is taken as a relative file name.
        std::string buffer;  // built in the working directory "/home/u/Music"
    } cases[] = {
        {{"-add", "", "song.mp3"}, "-add\0/home/u/Music/song.mp3\0\0"s},
        {{"", ""}, "\0"s},
        {{"./a.mp3", "sub/b.mp3", "/abs/c.mp3"}, "/home/u/Music/a.mp3\0/home/u/Music/sub/b.mp3\0/abs/c.mp3\0\0"s},
        {{"-", "http://h/s.mp3", "ftp://h/f.mp2", "udp://h:2000"}, "-\0http://h/s.mp3\0ftp://h/f.mp2\0udp://h:2000\0\0"s},
        {{"-SEEK", "50", "-seek", "x", "--help", "-debug", "-quit"},
         "-SEEK\0" "50\0-seek\0x\0--help\0-debug\0-quit\0\0"s},
        {{"-seek", "", "25"}, "-seek\0" "25\0\0"s},
        {{"-bogus"}, "/home/u/Music/-bogus\0\0"s},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv = {(char*)"ostrel"};
        for (const char* w : c.words) argv.push_back((char*)w);
        // argv[0] is the program name and is not copied; c.words[0] labels a failure.
        EXPECT_EQ(RemoteCommandBuffer((int)argv.size(), argv.data(), "/home/u/Music"), c.buffer) << c.words[0];
    }
}

// Relative names become absolute names that name the same files, without
// "." and ".." parts where leaving them out changes nothing: in a tree with
// the folders music, other and deep/inner, the file music/a.mp3, and link, a
// symbolic link to deep/inner (its ".." is deep, not the tree's top).
TEST(AbsoluteInputName, RelativeNamesArePlainWhereThatNamesTheSameFile) {
    // Every path in the cases is built on this root, so the expected names do not depend on where
    // the TempDir lies.
    TempDir tree;
    const std::string top = tree.root();
    // "deep" comes before "deep/inner" because mkdir makes only the last part of a path.
    for (const char* folder : {"music", "other", "deep", "deep/inner"})
        ASSERT_EQ(mkdir(tree.path(folder).c_str(), 0700), 0) << folder;
    ASSERT_TRUE(write_text_file(tree.path("music/a.mp3"), "x"));
    // The link target is relative, so it resolves from the tree's top, to deep/inner.
    ASSERT_EQ(symlink("deep/inner", tree.path("link").c_str()), 0);
    const std::string other = tree.path("other");
    // ".." and the part before it go only where that part cannot change what ".." means: a missing
    // folder folds away, but a file such as a.mp3 or the link keeps its ".."; "." parts and
    // doubled slashes go, a trailing slash stays, ".." at "/" stays "/", and absolute names, URLs,
    // "-" and words that begin with "-" come back unchanged.
    const struct {
        const char* word;
        std::string workingDirectory;
        std::string name;
    } cases[] = {
        {"../music/a.mp3", other, top + "/music/a.mp3"},
        {"./b.mp3", other, top + "/other/b.mp3"},
        {".", other, top + "/other"},
        {"..//music/./", other, top + "/music/"},
        {"missing/../b.mp3", other, top + "/other/b.mp3"},
        {"../music/a.mp3/../b.mp3", other, top + "/music/a.mp3/../b.mp3"},
        {"../link/../c.mp3", other, top + "/link/../c.mp3"},
        {"../link/.././x/../c.mp3", other, top + "/link/../c.mp3"},
        {"../link/../..", other, top + "/link/../.."},
        {"../a.mp3", "/", "/a.mp3"},
        {"../..", "/", "/"},
        {"/abs/./x/../c.mp3", other, "/abs/./x/../c.mp3"},
        {"http://h/./a/../b.mp3", other, "http://h/./a/../b.mp3"},
        {"-", other, "-"},
        {"-play", other, "-play"},
        {"./a.mp3", "", "./a.mp3"},
    };
    // Both the word and its working directory are printed on failure, since several cases share
    // one word.
    for (const auto& c : cases)
        EXPECT_EQ(AbsoluteInputName(c.word, c.workingDirectory), c.name) << c.word << " in " << c.workingDirectory;
}

}  // namespace
