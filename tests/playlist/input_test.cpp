// Playlist inputs on real files: directory trees, album files, list files,
// URLs, standard input, database texts, and Save read back by Load.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/dirlist.h"
#include "playlist.h"
#include "recorder.h"
#include "temp_tree.h"

namespace {

// The groups as "name: loc, loc" lines (display names taken from the
// GroupAdded events through the handles).
std::vector<std::string> Layout(PlayList& list, const Recorder& r) {
    std::vector<std::string> lines;
    for (PlayListGroup* g = list.firstGroup; g != nullptr; g = g->next) {
        auto it = r.names.find(g->handle);
        std::string line = (it != r.names.end() ? it->second : std::string("?")) + ":";
        for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next)
            line += " " + std::string(e->GetLocation().Text());
        lines.push_back(line);
    }
    return lines;
}

// Locations of every element in play order.
std::vector<std::string> Locations(PlayList& list) {
    std::vector<std::string> all;
    for (PlayListGroup* g = list.firstGroup; g != nullptr; g = g->next)
        for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next) all.push_back(e->GetLocation().Text());
    return all;
}

class PlayListInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.Ok()); }
    // Adds `text` and expects `result`.
    void ExpectAdd(const std::string& text, char result) { EXPECT_EQ(list.Add(text.c_str()), result) << text; }

    TempTree t;
    PlayList list;
    Recorder r{list};
};

TEST_F(PlayListInput, StandardInputAndRelativeNames) {
    ExpectAdd("-", 1);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"G+ system", "E+ - @ system", "C - stop=0"}));
    PlayList other;
    Recorder r2(other);
    EXPECT_EQ(other.AddFile("a.mp3"), 1);
    EXPECT_EQ(r2.Take(), (std::vector<std::string>{"G+ .", "E+ a.mp3 @ .", "C a.mp3 stop=0"}));
    EXPECT_STREQ(other.firstGroup->firstElement->GetLocation().Text(), "./a.mp3");
    EXPECT_EQ(other.AddFile("/top.mp3"), 1);
    EXPECT_STREQ(other.lastGroup->firstElement->GetLocation().Text(), "/top.mp3");
    EXPECT_EQ(other.AddFile(""), 0);
}

TEST_F(PlayListInput, MissingAndOddInputsAddNothing) {
    mkfifo(t.Path("fifo").c_str(), 0644);
    for (const std::string& bad : {t.Path("missing"), t.Path("fifo"), std::string("http:/no-double-slash"),
                                   t.Path("missing.m3u"), t.Path("missing.pls"), t.Path("missing.cvm")})
        ExpectAdd(bad, 0);
    EXPECT_EQ(list.Add(nullptr), 0);
    EXPECT_EQ(list.Load(t.Path("missing").c_str()), 0);
    EXPECT_EQ(list.Load(t.Path().c_str()), 0);  // a directory is no saved list
    EXPECT_EQ(list.firstGroup, nullptr);
    EXPECT_TRUE(r.log.empty());
}

TEST_F(PlayListInput, UnreadableInputsAddNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
    t.Dir("closed");
    t.File("closed/a.mp3");
    chmod(t.Path("closed").c_str(), 0);
    chmod(t.File("l.m3u", t.Path("x.mp3") + "\n").c_str(), 0);
    chmod(t.File("s.pls", "x\n").c_str(), 0);
    chmod(t.File("a.cvm", "{ TRACK { } }").c_str(), 0);
    list.AddFile("/keep/me.mp3");
    r.Take();
    ExpectAdd(t.Path("closed"), 0);
    ExpectAdd(t.Path("l.m3u"), 0);
    ExpectAdd(t.Path("s.pls"), 0);
    ExpectAdd(t.Path("a.cvm"), 0);
    EXPECT_EQ(list.Load(t.Path("s.pls").c_str()), 0);
    EXPECT_EQ(Locations(list), std::vector<std::string>{"/keep/me.mp3"});
    EXPECT_TRUE(r.log.empty());
}

TEST_F(PlayListInput, DirectoryTreeGroupsInNameOrder) {
    t.Dir("m");
    t.File("m/b.mp3");
    t.File("m/a.MP3");
    t.File("m/y.Mp3");
    t.File("m/z.wav");
    t.File("m/list.m3u", "nothing\n");
    t.File("m/x.mp");
    t.Dir("m/sub");
    t.File("m/sub/c.mp2");
    t.File("m/d.mp1");
    t.Dir("m/empty");
    std::string m = t.Path("m");
    ExpectAdd(m, 1);
    EXPECT_EQ(Layout(list, r),
              (std::vector<std::string>{m + ": " + m + "/a.MP3 " + m + "/b.mp3 " + m + "/d.mp1",
                                        m + "/sub: " + m + "/sub/c.mp2"}));
    EXPECT_EQ(r.Count("C "), 1);
    EXPECT_EQ(r.log[2], "C " + m + "/a.MP3 stop=0");
    // Named directly, any regular file is added whatever its suffix.
    ExpectAdd(m + "/y.Mp3", 1);
    ExpectAdd(m + "/z.wav", 1);
    EXPECT_EQ(Locations(list).back(), m + "/z.wav");
}

TEST_F(PlayListInput, SubdirectorySplitsItsParentsGroup) {
    t.Dir("m");
    t.File("m/b.mp3");
    t.Dir("m/c");
    t.File("m/c/c.mp3");
    t.File("m/d.mp3");
    std::string m = t.Path("m");
    ExpectAdd(m, 1);
    EXPECT_EQ(Layout(list, r), (std::vector<std::string>{m + ": " + m + "/b.mp3", m + "/c: " + m + "/c/c.mp3",
                                                         m + ": " + m + "/d.mp3"}));
}

TEST_F(PlayListInput, EmptyDirectoryAddsNothingAndSucceeds) {
    ExpectAdd(t.Dir("empty"), 1);
    EXPECT_EQ(list.firstGroup, nullptr);
    EXPECT_TRUE(r.log.empty());
}

TEST_F(PlayListInput, IndexAlbumReplacesTheScanUnlessItIsBroken) {
    t.Dir("al");
    t.File("al/x.mp3");
    t.File("al/index.cvm", "ALBUM { TITLE \"Best\" ARTIST \"Band\" TRACK { CONTENT \"01.mp3\" TITLE \"One\" } }");
    ExpectAdd(t.Path("al"), 1);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"G+ Band - Best", "E+ One @ Band - Best",
                                                  "C " + t.Path("al") + "/01.mp3 stop=0"}));
    EXPECT_STREQ(list.currentElement->GetName().Text(), "Band / Best / One");
    t.Dir("broken");
    t.File("broken/x.mp3");
    t.File("broken/index.cvm", "ALBUM { TRACK { CONTENT \"01.mp3\" ");
    ExpectAdd(t.Path("broken"), 1);
    EXPECT_EQ(Locations(list).back(), t.Path("broken") + "/x.mp3");
}

TEST_F(PlayListInput, DanglingLinkIsPassedOver) {
    t.File("a.mp3");
    t.Link("nowhere.mp3", "b.mp3");
    t.File("c.mp3");
    ExpectAdd(t.Path(), 1);
    EXPECT_EQ(Locations(list), (std::vector<std::string>{t.Path("a.mp3"), t.Path("c.mp3")}));
}

TEST_F(PlayListInput, LinksBackUpTheTreeScanEachDirectoryOnce) {
    // Two links back to the top and one from below: followed blindly, every
    // level would scan the top twice, doubling the work per level down to
    // depth 10. A second link to a scanned directory adds nothing either.
    t.File("a.mp3");
    t.Link(".", "loop1");
    t.Link(".", "loop2");
    t.Dir("sub");
    t.File("sub/b.mp3");
    t.Link("..", "sub/up");
    t.Link("sub", "twin");
    ExpectAdd(t.Path(), 1);
    EXPECT_EQ(Locations(list), (std::vector<std::string>{t.Path("a.mp3"), t.Path("sub/b.mp3")}));
    // The next scan starts afresh.
    ExpectAdd(t.Path("sub"), 1);
    EXPECT_EQ(Locations(list).size(), 4u);
}

TEST_F(PlayListInput, DeepTreeScansDownToDepthTen) {
    // Levels 0..11; each holds f.mp3, then a subdirectory "n", then z.mp3.
    std::string rel;
    for (int level = 0; level <= 11; level++) {
        rel += (level == 0 ? "" : "/") + std::string("n");
        t.Dir(rel);
        t.File(rel + "/f.mp3");
        t.File(rel + "/z.mp3");
    }
    ExpectAdd(t.Path("n"), 1);
    std::vector<std::string> all = Locations(list);
    // Levels 0..9 add f and z; level 10 adds f and stops at its subdirectory.
    EXPECT_EQ(all.size(), 21u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& s) { return s.find("z.mp3") != std::string::npos; }), 10);
}

TEST_F(PlayListInput, ThousandsOfEntriesArriveInOrder) {
    t.Dir("big");
    const int n = 3000;
    for (int i = 0; i < n; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "big/%04d.mp3", i);
        t.File(name);
    }
    ExpectAdd(t.Path("big"), 1);
    std::vector<std::string> all = Locations(list);
    ASSERT_EQ(all.size(), static_cast<size_t>(n));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(r.Count("G+ "), 1);
}

TEST_F(PlayListInput, PathsLongerThanTheFieldsAreRefusedSafely) {
    // A directory path close to the limit, with names that do and do not fit.
    std::string rel = std::string(200, 'd');
    t.Dir(rel);
    while (t.Path(rel).size() + 201 <= 1000) {
        rel += "/" + std::string(200, 'd');
        t.Dir(rel);
    }
    rel += "/" + std::string(1000 - t.Path(rel).size() - 1, 'e');
    t.Dir(rel);
    ASSERT_EQ(t.Path(rel).size(), 1000u);
    t.File(rel + "/a.mp3");
    t.File(rel + "/" + std::string(100, 'x') + ".mp3");
    ExpectAdd(t.Path(rel), 1);
    EXPECT_EQ(Locations(list), std::vector<std::string>{t.Path(rel) + "/a.mp3"});
    std::string tooLong = t.Path(rel) + "/" + std::string(100, 'x') + ".mp3";
    ExpectAdd(tooLong, 0);
    ExpectAdd(std::string(5000, '/'), 0);
}

TEST_F(PlayListInput, UrlsGroupByHost) {
    struct Step {
        const char* text;
        std::vector<std::string> events;
    } steps[] = {
        {"http://h:8000/a/b.mp3", {"G+ http://h:8000", "E+ a/b.mp3 @ http://h:8000", "C http://h:8000/a/b.mp3 stop=0"}},
        {"http://h:8000/c.mp3", {"E+ c.mp3 @ http://h:8000"}},
        {"http://h:8000/", {"E+  @ http://h:8000"}},
        {"udp://group", {"G+ udp://group", "E+ udp://group @ udp://group"}},
        {"ftp://f/x.mp2", {"G+ ftp://f", "E+ x.mp2 @ ftp://f"}},
    };
    for (const Step& s : steps) {
        ExpectAdd(s.text, 1);
        EXPECT_EQ(r.Take(), s.events) << s.text;
    }
    EXPECT_EQ(Locations(list), (std::vector<std::string>{"http://h:8000/a/b.mp3", "http://h:8000/c.mp3",
                                                         "http://h:8000/", "udp://group", "ftp://f/x.mp2"}));
    // A file between two URLs of one host separates them.
    list.AddFile("/d/x.mp3");
    ExpectAdd("ftp://f/y.mp2", 1);
    EXPECT_EQ(r.Count("G+ ftp://f"), 1);
}

TEST_F(PlayListInput, SameAlbumTwiceInARowIsOneGroup) {
    std::string album = t.File("a.cvm", "{ TRACK { CONTENT \"1.mp3\" } TRACK { CONTENT \"2.mp3\" } }");
    ExpectAdd(album, 1);
    ExpectAdd(album, 1);
    EXPECT_EQ(r.Count("G+ "), 1);
    EXPECT_EQ(r.Count("E+ "), 4);
    EXPECT_EQ(Locations(list).size(), 4u);
    t.File("none.CVM", "{ TITLE \"Nothing\" }");
    ExpectAdd(t.Path("none.CVM"), 1);  // an album without tracks: an empty group stays
    EXPECT_EQ(list.lastGroup->firstElement, nullptr);
    t.File("bad.cvm", "{ \"unterminated");
    ExpectAdd(t.Path("bad.cvm"), 0);
    EXPECT_EQ(r.Count("G+ "), 2);
}

TEST_F(PlayListInput, M3uListTrimsLinesAndAddsEach) {
    t.File("a.mp3");
    t.File("b.mp3");
    std::string longLine(3000, 'q');
    t.File("l.m3u", "#EXTM3U\n" + t.Path("a.mp3") + " \r\n\n \n" + longLine + "\n" + t.Path("b.mp3") + "\n");
    ExpectAdd(t.Path("l.m3u"), 1);
    EXPECT_EQ(Locations(list), (std::vector<std::string>{t.Path("a.mp3"), t.Path("b.mp3")}));
    EXPECT_EQ(list.AddListFile(t.Path("l.m3u").c_str()), 1);
    EXPECT_EQ(Locations(list).size(), 4u);
    EXPECT_EQ(list.AddListFile(t.Path("none.m3u").c_str()), 0);
}

// Lists written by hand or by other players name their files relative to the
// list: a relative line that names nothing in the current directory is taken
// relative to the list's own directory, named absolutely or relatively.
// Saved lists keep their lines as written.
TEST_F(PlayListInput, M3uRelativeLinesFallBackToTheListsDirectory) {
    t.Dir("album");
    t.Dir("album/sub");
    t.Dir("cwd");
    t.File("album/01 song.mp3");
    t.File("album/sub/b.mp3");
    t.File("album/both.mp3");
    t.File("cwd/both.mp3");
    t.File("cwd/here.mp3");
    t.File("album/list.m3u", "01 song.mp3\nsub/b.mp3\nhere.mp3\nboth.mp3\nmissing.mp3\n" + t.Path("album/both.mp3") +
                                 "\nhttp://example.org/x.mp3\n");
    t.File("album/s.pls", "01 song.mp3\n");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    const struct {
        std::string cwd;
        std::string list;
        std::string prefix;  // of the locations found beside the list
    } cases[] = {
        {t.Path("cwd"), t.Path("album/list.m3u"), t.Path("album") + "/"},
        {t.Path("cwd"), "../album/list.m3u", "../album/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        ASSERT_EQ(chdir(c.cwd.c_str()), 0);
        PlayList other;
        EXPECT_EQ(other.Add(c.list.c_str()), 1);
        EXPECT_EQ(Locations(other), (std::vector<std::string>{c.prefix + "01 song.mp3", c.prefix + "sub/b.mp3",
                                                              "./here.mp3", "./both.mp3", t.Path("album/both.mp3"),
                                                              "http://example.org/x.mp3"}));
        EXPECT_EQ(other.Load(t.Path("album/s.pls").c_str()), 1);
        EXPECT_EQ(Locations(other).size(), 0u);
    }
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(PlayListInput, SavedListInsideAListClearsAtThatPoint) {
    t.File("a.mp3");
    t.File("b.mp3");
    t.File("c.mp3");
    t.File("s.pls", t.Path("b.mp3") + "\n");
    t.File("l.m3u", t.Path("a.mp3") + "\n" + t.Path("s.pls") + "\n" + t.Path("c.mp3") + "\n");
    ExpectAdd(t.Path("l.m3u"), 1);
    EXPECT_EQ(Locations(list), (std::vector<std::string>{t.Path("b.mp3"), t.Path("c.mp3")}));
}

TEST_F(PlayListInput, ListsNamingThemselvesEnd) {
    t.File("a.mp3");
    std::string self;
    for (int i = 0; i < 50; i++) self += t.Path("self.m3u") + "\n" + t.Path("other.m3u") + "\n";
    t.File("self.m3u", t.Path("a.mp3") + "\n" + self);
    t.File("other.m3u", self);
    t.File("self.pls", t.Path("a.mp3") + "\n" + t.Path("self.pls") + "\n" + t.Path("self.m3u") + "\n");
    ExpectAdd(t.Path("self.m3u"), 1);
    EXPECT_EQ(Locations(list).size(), 1u);
    EXPECT_EQ(list.Load(t.Path("self.pls").c_str()), 1);
    EXPECT_EQ(Locations(list), (std::vector<std::string>{t.Path("a.mp3"), t.Path("a.mp3")}));
}

TEST_F(PlayListInput, ListsNamingOneListManyTimesReadItOnce) {
    // l0 names l1 twice, l1 names l2 twice, and so on: read blindly, the
    // last list would be read 2^11 times.
    t.File("a.mp3");
    const int levels = 12;
    for (int i = 0; i < levels; i++) {
        std::string next = i + 1 < levels ? t.Path("l" + std::to_string(i + 1) + ".m3u") : t.Path("a.mp3");
        t.File("l" + std::to_string(i) + ".m3u", next + "\n" + next + "\n");
    }
    ExpectAdd(t.Path("l0.m3u"), 1);
    EXPECT_EQ(Locations(list).size(), 2u);
    // A later list operation reads them again.
    ExpectAdd(t.Path("l11.m3u"), 1);
    EXPECT_EQ(Locations(list).size(), 4u);
}

TEST_F(PlayListInput, LoadReadsOnlyRegularFiles) {
    list.AddFile("/keep/me.mp3");
    r.Take();
    // A device is not opened as a list (/dev/zero would never end).
    EXPECT_EQ(list.Load("/dev/null"), 0);
    // Opening a FIFO would wait for a writer; the writer here is released
    // by a reader of our own afterwards, whether Load opened it or not.
    std::string fifo = t.Path("fifo.pls");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        ssize_t n = write(fd, "-\n", 2);
        (void)n;
        close(fd);
    });
    EXPECT_EQ(list.Load(fifo.c_str()), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0) close(reader);
    EXPECT_EQ(Locations(list), std::vector<std::string>{"/keep/me.mp3"});
    EXPECT_TRUE(r.log.empty());
}

TEST_F(PlayListInput, SavedListKeepsCarriageReturns) {
    t.File("a.mp3");
    t.File("crlf.pls", t.Path("a.mp3") + "\r\n");
    EXPECT_EQ(list.Load(t.Path("crlf.pls").c_str()), 1);
    EXPECT_EQ(list.firstGroup, nullptr);
}

TEST_F(PlayListInput, SaveThenLoadGivesLocationsBack) {
    t.Dir("al");
    t.File("al/1.mp3");
    t.File("al/2.mp3");
    t.File("al/album.cvm", "{ TITLE \"T\" TRACK { CONTENT \"1.mp3\" } TRACK { CONTENT \"2.mp3\" } }");
    t.File("x.mp3");
    ExpectAdd(t.Path("al/album.cvm"), 1);
    ExpectAdd("-", 1);
    ExpectAdd("http://h/s.mp3", 1);
    ExpectAdd(t.Path("x.mp3"), 1);
    std::string saved = t.Path("list.pls");
    ASSERT_EQ(list.Save(saved.c_str()), 1);
    std::string text = t.Path("al") + "/1.mp3\n" + t.Path("al") + "/2.mp3\n-\nhttp://h/s.mp3\n" + t.Path("x.mp3") + "\n";
    EXPECT_EQ(ReadWholeFile(saved), text);

    PlayList back;
    Recorder rb(back);
    back.AddFile("/old/entry.mp3");
    rb.Take();
    ASSERT_EQ(back.Load(saved.c_str()), 1);
    std::vector<std::string> events = rb.Take();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], "P entry.mp3 1");
    EXPECT_EQ(events[1], "C none stop=0");
    EXPECT_EQ(events[2], "R /old");
    // Album tracks come back as plain files in a directory group.
    EXPECT_EQ(Layout(back, rb), (std::vector<std::string>{t.Path("al") + ": " + t.Path("al") + "/1.mp3 " + t.Path("al") + "/2.mp3",
                                                          "system: -", "http://h: http://h/s.mp3",
                                                          t.Path() + ": " + t.Path("x.mp3")}));
    EXPECT_STREQ(back.currentElement->GetLocation().Text(), (t.Path("al") + "/1.mp3").c_str());
}

// Locations a line of a saved list cannot hold are left out and named to the
// caller; the rest, a carriage return included, are written and read back.
TEST_F(PlayListInput, SaveLeavesOutWhatALineCannotHold) {
    std::string plain = t.File("plain.mp3");
    std::string broken = t.File("two\nlines.mp3");
    t.File("lines.mp3");  // what the second half of that name would pick up
    std::string carriage = t.File("carriage.mp3\r");
    std::string longUrl = "http://h/" + std::string(1100, 'x') + ".mp3";
    for (const std::string& location : {plain, broken, std::string("http://h/a\nb.mp3"), carriage, longUrl})
        ExpectAdd(location, 1);
    std::string saved = t.Path("list.pls");
    std::string reason = "untouched";
    std::vector<std::string> skipped{"kept"};
    ASSERT_EQ(list.Save(saved.c_str(), &reason, &skipped), 1);
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(skipped, (std::vector<std::string>{"kept", broken, "http://h/a\nb.mp3", longUrl}));
    EXPECT_EQ(ReadWholeFile(saved), plain + "\n" + carriage + "\n");

    PlayList back;
    ASSERT_EQ(back.Load(saved.c_str()), 1);
    EXPECT_EQ(Locations(back), (std::vector<std::string>{plain, carriage}));
}

// A save that fails says why.
TEST_F(PlayListInput, FailedSaveGivesTheReason) {
    std::string file = t.File("file");
    list.AddFile("/a/b.mp3");
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {t.Path("no/such/dir.pls"), "No such file or directory"},
        {file + "/x.pls", "Not a directory"},
        {t.Path(), "not a regular file"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string reason;
        std::vector<std::string> skipped;
        EXPECT_EQ(list.Save(c.path.c_str(), &reason, &skipped), 0) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_TRUE(skipped.empty());
    }
    EXPECT_EQ(ReadWholeFile(file), "");
}

TEST_F(PlayListInput, SaveReplacesTheOldFileWhole) {
    std::string saved = t.File("keep.pls", "old content\n");
    chmod(saved.c_str(), 0640);
    list.AddFile("/a/b.mp3");
    ASSERT_EQ(list.Save(saved.c_str()), 1);
    EXPECT_EQ(ReadWholeFile(saved), "/a/b.mp3\n");
    struct stat st;
    ASSERT_EQ(stat(saved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left beside it.
    DirHandle* dir = dir_open(t.Path().c_str());
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->count, 3);
    dir_close(dir);
    // A failing save leaves the old file as it was.
    EXPECT_EQ(list.Save(t.Path("no/such/dir.pls").c_str()), 0);
    list.Clear();
    ASSERT_EQ(list.Save(saved.c_str()), 1);
    EXPECT_EQ(ReadWholeFile(saved), "");
    EXPECT_EQ(list.Save(t.Path().c_str()), 0);  // a directory is not replaced
}

// A saved list named through a link, or in a folder that cannot take a
// temporary file, is written where it really is; what is not a regular file
// is never replaced.
TEST_F(PlayListInput, SaveWritesTheFileALinkLeadsTo) {
    list.AddFile("/a/new.mp3");
    t.Dir("real");
    std::string target = t.File("real/list.pls", "/old.mp3\n");
    chmod(target.c_str(), 0604);
    std::string fifo = t.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string name;          // what Save is given
        char result;
        std::string written;       // the file that must hold the new list ("" for none)
    } cases[] = {
        {t.Link("real/list.pls", "link.pls"), 1, target},
        {t.Link(t.Path("link.pls"), "chain.pls"), 1, target},
        {t.Link("real/made.pls", "dangling.pls"), 1, t.Path("real/made.pls")},
        {fifo, 0, ""},
        {t.Link("fifo", "to-fifo.pls"), 0, ""},
        {t.Link("/dev/null", "to-device.pls"), 0, ""},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.name.empty());
        EXPECT_EQ(list.Save(c.name.c_str()), c.result) << c.name;
        struct stat st;
        ASSERT_EQ(lstat(c.name.c_str(), &st), 0) << c.name;
        EXPECT_EQ(S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode), true) << c.name << " was replaced";
        if (!c.written.empty()) {
            EXPECT_EQ(ReadWholeFile(c.written), "/a/new.mp3\n") << c.name;
        }
    }
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // Only the lists and links made above are in the folders: no temporary file is left.
    for (const char* dir : {"", "real"}) {
        DirHandle* listing = dir_open(t.Path(dir).c_str());
        ASSERT_NE(listing, nullptr);
        EXPECT_EQ(listing->count, dir[0] == '\0' ? 9 : 4) << "folder '" << dir << "'";  // with . and ..
        dir_close(listing);
    }
}

// A writable list in a folder its user may not write is rewritten in place.
// As root the save runs as the unprivileged user "nobody", since root may
// write any folder.
TEST_F(PlayListInput, SaveRewritesAListInAFolderThatIsNotWritable) {
    const uid_t nobody = 65534;
    std::string dir = t.Dir("locked");
    std::string saved = t.File("locked/list.pls", "/a/much/longer/old/entry/than/the/new/one.mp3\n");
    chmod(saved.c_str(), 0666);
    chmod(t.Path().c_str(), 0711);
    bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
        ASSERT_EQ(chown(saved.c_str(), nobody, nobody), 0);
    }
    chmod(dir.c_str(), 0555);
    struct stat before;
    ASSERT_EQ(stat(saved.c_str(), &before), 0);
    list.AddFile("/b.mp3");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (asRoot && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
        _exit(list.Save(saved.c_str()) == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(dir.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadWholeFile(saved), "/b.mp3\n");
    struct stat after;
    ASSERT_EQ(stat(saved.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0666u);
}

TEST_F(PlayListInput, DatabaseTexts) {
    t.Dir("al");
    std::string album = t.File("al/album.cvm",
                               "{ ARTIST \"Ar\" TRACK { CONTENT \"1.mp3\" TITLE \"One\" } "
                               "TRACK { CONTENT \"2.mp3\" } TRACK { CONTENT \"1.mp3\" TITLE \"Again\" } }");
    t.File("al/solo.mp3");
    struct Case {
        std::string text;
        char result;
        std::vector<std::string> added;  // locations added by the text
    } cases[] = {
        {"TRACK", 0, {}},
        {"TRACKS", 0, {}},
        {"TRACK { ALBUM_LOCATION \"" + album + "\" CONTENT \"1.mp3\" }", 1,
         {t.Path("al/1.mp3"), t.Path("al/1.mp3")}},
        {"TRACK { ALBUM_LOCATION \"" + album + "\" CONTENT \"none.mp3\" }", 1, {}},
        {"TRACK { ALBUM_LOCATION \"" + album + "\" }", 0, {}},
        {"TRACK { CONTENT \"" + t.Path("al/solo.mp3") + "\" }", 1, {t.Path("al/solo.mp3")}},
        {"TRACK { TITLE \"x\" }", 0, {}},
        {"ALBUM { LOCATION \"" + album + "\" }", 1, {t.Path("al/1.mp3"), t.Path("al/2.mp3"), t.Path("al/1.mp3")}},
        {"GROUP { ALBUM { LOCATION \"" + album + "\" } ALBUM { LOCATION \"/missing.cvm\" } }", 1,
         {t.Path("al/1.mp3"), t.Path("al/2.mp3"), t.Path("al/1.mp3")}},
        {"ALBUMS { LOCATION \"/missing.cvm\" }", 1, {}},
        {"ALBUM { LOCATION ", 0, {}},
        {"OTHER { LOCATION \"" + album + "\" }", 0, {}},
    };
    for (Case& c : cases) {
        PlayList fresh;
        std::vector<char> bytes(c.text.begin(), c.text.end());  // no NUL after the text
        EXPECT_EQ(fresh.AddDatabaseItem(bytes.data(), static_cast<unsigned>(bytes.size())), c.result) << c.text;
        EXPECT_EQ(Locations(fresh), c.added) << c.text;
    }
}

TEST_F(PlayListInput, DropTextsAddAlbumsAndTracks) {
    std::string album = t.File("album.cvm", "{ TRACK { CONTENT \"1.mp3\" } TRACK { CONTENT \"2.mp3\" } }");
    std::string category = "CATEGORY { ALBUM { LOCATION \"" + album + "\" } LOCATION \"" + album + "\" }";
    EXPECT_EQ(list.AddCategoryItem(&category[0], static_cast<int>(category.size())), 1);
    EXPECT_EQ(r.Count("G+ "), 1);  // the same album twice in a row: one group
    EXPECT_EQ(Locations(list).size(), 4u);
    std::string track = "TRACK { ALBUM_LOCATION \"" + album + "\" CONTENT \"2.mp3\" }";
    EXPECT_EQ(list.AddTrackItem(&track[0], static_cast<int>(track.size())), 1);
    EXPECT_EQ(Locations(list).back(), t.Path("2.mp3"));
    EXPECT_EQ(list.AddAlbumItem(nullptr, 3), 0);
    EXPECT_EQ(list.AddTrackItem(&track[0], -1), 0);
}

// The events without the CurrentChanged of a Clear that found the list
// cleared already (the one a saved list read into a cleared list sends).
std::vector<std::string> WithoutRepeatedClear(const std::vector<std::string>& events) {
    std::vector<std::string> kept;
    for (const std::string& line : events)
        if (line != "C none stop=0" || kept.empty() || kept.back().compare(0, 2, "R ") != 0) kept.push_back(line);
    return kept;
}

// What a replacement or an append must do when it succeeds: exactly what
// Clear and the adds (or the adds alone) do on the list itself, event for
// event; and when the inputs add no element, nothing at all.
TEST_F(PlayListInput, ReplaceAndAppendChangeTheListOnlyWhenSomethingIsAdded) {
    t.Dir("d");
    t.Dir("d/sub");
    t.File("d/b.mp3");
    t.File("d/sub/c.mp3");
    std::string album = t.File("album.cvm", "{ TRACK { CONTENT \"1.mp3\" } TRACK { CONTENT \"2.mp3\" } }");
    std::string bare = t.File("bare.cvm", "{ TITLE \"none\" }");
    std::string saved = t.File("list.pls", t.Path("d/b.mp3") + "\nhttp://h/s.mp3\n");
    std::string badList = t.File("bad.pls", t.Path("missing.mp3") + "\n");
    t.Dir("empty");
    ASSERT_EQ(chdir(t.Path("d").c_str()), 0);
    typedef std::function<void(PlayList&)> Fill;
    auto add = [](const std::string& text) { return Fill([text](PlayList& l) { l.Add(text.c_str()); }); };
    auto text = [](const std::string& item) {
        return Fill([item](PlayList& l) {
            std::string copy = item;
            l.AddDatabaseItem(&copy[0], static_cast<unsigned>(copy.size()));
        });
    };
    struct Case {
        const char* what;
        Fill fill;
        bool adds;
    } cases[] = {
        {"a relative file", add("b.mp3"), true},
        {"a directory tree", add(t.Path("d")), true},
        {"an album", add(album), true},
        {"an album without tracks, then a file", Fill([&](PlayList& l) { l.Add(bare.c_str()); l.Add("b.mp3"); }),
         true},
        {"a saved list", Fill([&](PlayList& l) { l.Load(saved.c_str()); }), true},
        {"a database text", text("ALBUM { LOCATION \"" + album + "\" }"), true},
        {"a missing file", add(t.Path("missing.mp3")), false},
        {"an empty directory", add(t.Path("empty")), false},
        {"an album without tracks", add(bare), false},
        {"a saved list of missing files", Fill([&](PlayList& l) { l.Load(badList.c_str()); }), false},
        {"a missing saved list", Fill([&](PlayList& l) { l.Load(t.Path("missing.pls").c_str()); }), false},
        {"a text naming a missing album", text("ALBUM { LOCATION \"/missing.cvm\" }"), false},
        {"a text that does not parse", text("ALBUM { LOCATION "), false},
    };
    for (bool replace : {true, false}) {
        for (const Case& c : cases) {
            std::string what = std::string(replace ? "replace " : "append ") + c.what;
            PlayList direct, checked;
            Recorder directEvents(direct), checkedEvents(checked);
            for (PlayList* l : {&direct, &checked}) {
                l->Add("http://before/1.mp3");
                l->Add("http://before/2.mp3");
                l->Next();
            }
            directEvents.Take();
            checkedEvents.Take();
            std::vector<std::string> before = Locations(checked);
            if (replace) direct.Clear();
            c.fill(direct);
            char result = replace ? checked.Replace(c.fill) : checked.Append(c.fill);
            EXPECT_EQ(result, c.adds ? 1 : 0) << what;
            if (c.adds) {
                EXPECT_EQ(checkedEvents.Take(), WithoutRepeatedClear(directEvents.Take())) << what;
                EXPECT_EQ(Locations(checked), Locations(direct)) << what;
                EXPECT_EQ(checked.currentElement != nullptr, direct.currentElement != nullptr) << what;
            } else {
                EXPECT_EQ(checkedEvents.Take(), std::vector<std::string>()) << what;
                EXPECT_EQ(Locations(checked), before) << what;
                EXPECT_STREQ(checked.currentElement->GetLocation().Text(), "http://before/2.mp3") << what;
            }
            EXPECT_TRUE(checkedEvents.faults.empty()) << what;
        }
    }
    ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
