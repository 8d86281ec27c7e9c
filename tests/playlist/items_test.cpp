// Groups and elements: locations and names of the three element kinds, and
// what an album group and its tracks read from an album tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cvml.h"
#include "playlist.h"

namespace {

// Parses `text` as an album tree read from `fileName`.
CvmlObject* Album(const char* text, const char* fileName) {
    // CvmlParse takes the cursor and remaining count by address, so the literal is copied into a
    // std::string whose writable buffer can be handed to it.
    std::string copy(text);
    char* cursor = &copy[0];
    int remaining = static_cast<int>(copy.size());
    int error = 0;
    // The error out-value is not checked: a failed parse just returns null, and fileName is set
    // only on a non-null root.
    CvmlObject* root = CvmlParse(&cursor, &remaining, &error, nullptr);
    if (root != nullptr) root->fileName = fileName;
    return root;
}

// The TRACKs of a tree, in order.
std::vector<CvmlObject*> Tracks(CvmlObject* root) {
    std::vector<CvmlObject*> tracks;
    // CvmlFindAll gathers every TRACK object under the root, and the loop copies them from first
    // along the next links, so the vector keeps tree order.
    MyList<CvmlObject*> found = CvmlFindAll(root, CvmlIsOfTypeCondition("TRACK"));
    for (MyListLink* link = found.first; link != nullptr; link = link->next)
        tracks.push_back(*MyList<CvmlObject*>::Item(link));
    return tracks;
}

TEST(PlayListItems, AlbumDirectoryFromFileName) {
    struct Case {
        const char* fileName;
        const char* directory;
    } cases[] = {{"/music/a/album.cvm", "/music/a/"}, {"album.cvm", "./"}, {"/album.cvm", "/"}};
    for (const Case& c : cases) {
        PlayListGroupCvml g(Album("{}", c.fileName));
        EXPECT_STREQ(g.directory.Text(), c.directory) << c.fileName;
        EXPECT_STREQ(g.GetDisplayName().Text(), c.directory);
        EXPECT_EQ(g.GetType(), PLAYLIST_GROUP_CVML);
    }
}

TEST(PlayListItems, TrackLocationsAndNames) {
    // The album ARTIST "A" leads every track name. A relative CONTENT is joined to the album
    // directory, while "/abs/..." and anything with a scheme, even "ftp:/" with one slash, are
    // kept as written.
    PlayListGroupCvml g(Album(R"(ALBUM {
        ARTIST "A"
        TRACK { CONTENT "01.mp3" TITLE "T" }
        TRACK { CONTENT "/abs/02.mp3" ARTIST "X" TITLE "Y" }
        TRACK { CONTENT "ftp:/host/03.mp3" ARTIST "X" }
        TRACK { CONTENT "http://h/04.mp3" }
        TRACK { }
        TRACK "not a list"
    })", "/music/a/album.cvm"));
    EXPECT_STREQ(g.GetDisplayName().Text(), "A");
    // Rows follow tree order. The two final TRACKs, one an empty list and one a string, fall back
    // to the album directory as location and display, with the album name alone as name.
    struct Expected {
        const char* location;
        const char* name;
        const char* display;
    } expected[] = {
        {"/music/a/01.mp3", "A / T", "T"},
        {"/abs/02.mp3", "A / X / Y", "X - Y"},
        {"ftp:/host/03.mp3", "A / X", "X"},
        {"http://h/04.mp3", "A", "http://h/04.mp3"},
        {"/music/a/", "A", "/music/a/"},
        {"/music/a/", "A", "/music/a/"},
    };
    std::vector<CvmlObject*> tracks = Tracks(g.root);
    // Six TRACKs are expected because the string-valued TRACK is also found by type, not only the
    // five list-valued ones.
    ASSERT_EQ(tracks.size(), 6u);
    for (size_t i = 0; i < tracks.size(); i++) {
        PlayListElementCvml* e = new PlayListElementCvml(&g, tracks[i]);
        g.AppendElement(e);
        EXPECT_STREQ(e->GetLocation().Text(), expected[i].location) << i;
        EXPECT_STREQ(e->GetName().Text(), expected[i].name) << i;
        EXPECT_STREQ(e->GetDisplayName().Text(), expected[i].display) << i;
        EXPECT_EQ(e->GetGroup(), &g);
    }
}

TEST(PlayListItems, AlbumDisplayNameTable) {
    // Album display is the directory with neither tag, the artist or title alone with one, and "Ar
    // - Ti" with both; the track name joins the same parts with " / ".
    struct Case {
        const char* text;
        const char* display;
        const char* trackName;
    } cases[] = {
        {"{ TRACK { } }", "/m/", ""},
        {"{ ARTIST \"Ar\" TRACK { } }", "Ar", "Ar"},
        {"{ TITLE \"Ti\" TRACK { } }", "Ti", "Ti"},
        {"{ TITLE \"Ti\" ARTIST \"Ar\" TRACK { } }", "Ar - Ti", "Ar / Ti"},
        {"\"a string root\"", "/m/", nullptr},
        {"7", "/m/", nullptr},
    };
    for (const Case& c : cases) {
        PlayListGroupCvml g(Album(c.text, "/m/x.cvm"));
        EXPECT_STREQ(g.GetDisplayName().Text(), c.display) << c.text;
        if (c.trackName == nullptr) continue;
        // Taking index 0 relies on each row with a trackName holding exactly one TRACK.
        PlayListElementCvml e(&g, Tracks(g.root)[0]);
        EXPECT_STREQ(e.GetName().Text(), c.trackName) << c.text;
    }
}

TEST(PlayListItems, FileAndUrlLocations) {
    PlayListGroupDir dot(".");
    PlayListElementFile relative(&dot, "a.mp3");
    // A file location is the directory, a slash and the name, joined without checking either side.
    // An empty directory gives "/b.mp3", and "/music/" gives a doubled slash.
    EXPECT_STREQ(relative.GetLocation().Text(), "./a.mp3");
    PlayListGroupDir root("");
    PlayListElementFile top(&root, "b.mp3");
    EXPECT_STREQ(top.GetLocation().Text(), "/b.mp3");
    PlayListGroupDir system("system");
    // With the third argument true, the location is the bare name "-". Without it, the same name
    // is joined like any file.
    PlayListElementFile in(&system, "-", true);
    EXPECT_STREQ(in.GetLocation().Text(), "-");
    PlayListElementFile dash(&system, "-");  // a file named "-" in a directory "system"
    EXPECT_STREQ(dash.GetLocation().Text(), "system/-");
    PlayListGroupDir slashEnd("/music/");
    PlayListElementFile doubled(&slashEnd, "c.mp3");
    EXPECT_STREQ(doubled.GetLocation().Text(), "/music//c.mp3");
    EXPECT_STREQ(doubled.GetName().Text(), "c.mp3");

    // A URL element's location is the base, a slash and the path, and its name is that full
    // location. With the flag true, the given string alone is the location.
    PlayListGroupUrl host("http://h:8000");
    PlayListElementUrl withPath(&host, "x/y.mp3");
    EXPECT_STREQ(withPath.GetLocation().Text(), "http://h:8000/x/y.mp3");
    EXPECT_STREQ(withPath.GetName().Text(), "http://h:8000/x/y.mp3");
    PlayListGroupUrl bare("http://h");
    PlayListElementUrl whole(&bare, "http://h", true);
    EXPECT_STREQ(whole.GetLocation().Text(), "http://h");
    EXPECT_EQ(host.GetType(), PLAYLIST_GROUP_URL);
    EXPECT_EQ(dot.GetType(), PLAYLIST_GROUP_DIR);
}

TEST(PlayListItems, GroupLinksAndRemovesElements) {
    PlayListGroupDir g("/d");
    PlayListElementFile* a = new PlayListElementFile(&g, "a");
    PlayListElementFile* b = new PlayListElementFile(&g, "b");
    PlayListElementFile* c = new PlayListElementFile(&g, "c");
    for (PlayListElement* e : {static_cast<PlayListElement*>(a), static_cast<PlayListElement*>(b),
                               static_cast<PlayListElement*>(c)})
        g.AppendElement(e);
    // Removing a middle element links its neighbours to each other. Removing the head moves
    // firstElement and clears the new head's prev, and removing the last one empties both ends.
    g.RemoveElement(b);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    g.RemoveElement(a);
    EXPECT_EQ(g.firstElement, c);
    EXPECT_EQ(c->prev, nullptr);
    g.RemoveElement(c);
    EXPECT_EQ(g.firstElement, nullptr);
    EXPECT_EQ(g.lastElement, nullptr);
}

TEST(PlayListItemsDeathTest, AbstractOperationsEndTheProcess) {
    PlayListGroup g;
    // The base group and element can be built, but these calls print a message and exit with code
    // 1. EXPECT_EXIT runs each in a child process.
    EXPECT_EXIT(g.GetType(), ::testing::ExitedWithCode(1), "Sorry, this is a pure virtual class.");
    PlayListElement e(&g);
    EXPECT_EXIT(e.GetLocation(), ::testing::ExitedWithCode(1), "\\[PlaylistElement\\] is purely virtual.");
}

}  // namespace
