// Sorted directory listing: name order, entry kinds, links, long paths and
// directories far larger than their reported size suggests.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/dirlist.h"
#include "temp_tree.h"

namespace {

// The (name, flags) pairs dir_read_entry hands out until its first NULL.
std::vector<std::pair<std::string, int>> ReadUntilNull(DirHandle* dir) {
    std::vector<std::pair<std::string, int>> seen;
    DirEntryInfo info;
    // The prefix is the directory path plus one byte for the slash, so substr keeps only the entry
    // name: for a path of 6 bytes, prefix is 7 and "<dir>/a.mp3" becomes "a.mp3".
    size_t prefix = std::string(dir->path).size() + 1;
    while (dir_read_entry(dir, &info) != nullptr) seen.emplace_back(std::string(info.path).substr(prefix), info.flags);
    return seen;
}

TEST(DirList, ListsByteOrderWithoutDotEntries) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    t.File("b.mp3");
    t.File("A.mp3");
    t.Dir("sub");
    t.File("a.mp3");
    DirHandle* dir = dir_open(t.Path().c_str());
    ASSERT_NE(dir, nullptr);
    // Four created entries plus "." and ".." make 6, yet reading skips the two dot entries.
    EXPECT_EQ(dir->count, 6);  // "." and ".." are kept in the array
    EXPECT_EQ(dir->position, 0);
    auto seen = ReadUntilNull(dir);
    // Byte order puts "A" (0x41) before "a" (0x61). The creation order b, A, sub, a differs from
    // this, so only the sort can produce it.
    std::vector<std::pair<std::string, int>> expected = {
        {"A.mp3", DIR_ENTRY_REGULAR}, {"a.mp3", DIR_ENTRY_REGULAR}, {"b.mp3", DIR_ENTRY_REGULAR},
        {"sub", DIR_ENTRY_DIRECTORY}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(dir_at_end(dir));
    dir_close(dir);
}

TEST(DirList, FlagsFollowLinksAndOwnerWriteBit) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    struct Case {
        const char* name;
        int flags;
    };
    t.File("file");
    chmod(t.File("ro-file").c_str(), 0444);
    t.Dir("dir");
    chmod(t.Dir("ro-dir").c_str(), 0555);
    t.Link("dir", "link-to-dir");
    t.Link("file", "link-to-file");
    mkfifo(t.Path("pipe").c_str(), 0644);
    // As the cases show, 1 marks a regular file and 2 a directory, and 4 is added when the owner
    // write bit is clear: 0444 gives 1+4=5 and 0555 gives 2+4=6. Links take their target's flags,
    // and a FIFO gets 0.
    const Case cases[] = {
        {"file", 1}, {"ro-file", 5}, {"dir", 2}, {"ro-dir", 6}, {"link-to-dir", 2}, {"link-to-file", 1}, {"pipe", 0}};
    for (const Case& c : cases) {
        DirEntryInfo info;
        std::string path = t.Path(c.name);
        ASSERT_NE(dir_stat_entry(path.c_str(), &info), nullptr) << c.name;
        EXPECT_EQ(info.flags, c.flags) << c.name;
        EXPECT_EQ(std::string(info.path), path);  // copied unchanged, nothing added
    }
    DirEntryInfo info;
    // A path that does not exist gives NULL, not an entry with zero flags.
    EXPECT_EQ(dir_stat_entry(t.Path("missing").c_str(), &info), nullptr);
}

TEST(DirList, DanglingLinkGivesNullButTheListingGoesOn) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    t.File("a.mp3");
    t.Link("nowhere", "b.mp3");
    t.File("c.mp3");
    DirHandle* dir = dir_open(t.Path().c_str());
    ASSERT_NE(dir, nullptr);
    // The first pass stops at the dangling b.mp3 after yielding only a.mp3. The position has moved
    // past it, so the second pass resumes with c.mp3.
    auto before = ReadUntilNull(dir);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].first, "a.mp3");
    EXPECT_FALSE(dir_at_end(dir));
    auto after = ReadUntilNull(dir);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].first, "c.mp3");
    EXPECT_TRUE(dir_at_end(dir));
    dir_close(dir);
}

TEST(DirList, OpenRefusesFilesMissingPathsAndOverlongPaths) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    // A regular file, a missing path and a null pointer are all refused.
    EXPECT_EQ(dir_open(t.File("plain").c_str()), nullptr);
    EXPECT_EQ(dir_open(t.Path("missing").c_str()), nullptr);
    EXPECT_EQ(dir_open(nullptr), nullptr);
    // Even before the separator, the path is longer than DIR_PATH_MAX bytes, so it is refused on
    // length alone.
    std::string longPath = t.Path() + "/" + std::string(DIR_PATH_MAX, 'x');
    EXPECT_EQ(dir_open(longPath.c_str()), nullptr);
    DirEntryInfo info;
    // The limit is inclusive: one byte over is refused, while exactly DIR_ENTRY_PATH_MAX bytes is
    // accepted.
    std::string tooLong(DIR_ENTRY_PATH_MAX + 1, '/');
    EXPECT_EQ(dir_stat_entry(tooLong.c_str(), &info), nullptr);
    std::string fits(DIR_ENTRY_PATH_MAX, '/');  // "////...": the root directory
    ASSERT_NE(dir_stat_entry(fits.c_str(), &info), nullptr);
    EXPECT_EQ(info.flags & DIR_ENTRY_DIRECTORY, DIR_ENTRY_DIRECTORY);
}

TEST(DirList, EntryPathLongerThanTheFieldIsRefusedNotCut) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    // Nested directories make a directory path of about 1000 bytes; a name of
    // 200 bytes below it no longer fits the entry path field.
    std::string rel = std::string(100, 'd');
    t.Dir(rel);
    // Each pass appends 101 bytes while the result stays within 1000. The loop ends once the size
    // exceeds 899, so dirPath holds 900 to 1000 bytes.
    while (t.Path(rel).size() + 101 <= 1000) {
        rel += "/" + std::string(100, 'd');
        t.Dir(rel);
    }
    std::string dirPath = t.Path(rel);
    // The directory itself must still fit, or dir_open would refuse it before any entry is read.
    ASSERT_LE(dirPath.size(), static_cast<size_t>(DIR_PATH_MAX));
    t.File(rel + "/a");
    t.File(rel + "/" + std::string(200, 'n'));
    DirHandle* dir = dir_open(dirPath.c_str());
    ASSERT_NE(dir, nullptr);
    DirEntryInfo info;
    ASSERT_NE(dir_read_entry(dir, &info), nullptr);
    EXPECT_EQ(std::string(info.path), dirPath + "/a");
    // The 200-byte name sorts after "a", so it comes second. Joined to dirPath it passes 1100
    // bytes, and it gives NULL; being last, it leaves the handle at its end.
    EXPECT_EQ(dir_read_entry(dir, &info), nullptr);
    EXPECT_TRUE(dir_at_end(dir));
    dir_close(dir);
}

TEST(DirList, ManyEntriesInOneDirectoryAllArriveSorted) {
    // Short names pack many entries into few directory bytes, so the entry
    // array outgrows both its first guess (size / 24) and size / 12.
    TempTree t;
    ASSERT_TRUE(t.Ok());
    const int n = 6000;
    std::vector<std::string> names;
    // Creating the names in descending order means that only sorting makes the listing come out
    // ascending. As strings, "10" sorts before "2".
    for (int i = n - 1; i >= 0; i--) {
        names.push_back(std::to_string(i));
        t.File(names.back());
    }
    std::sort(names.begin(), names.end());
    DirHandle* dir = dir_open(t.Path().c_str());
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->count, n + 2);
    auto seen = ReadUntilNull(dir);
    ASSERT_EQ(seen.size(), static_cast<size_t>(n));
    // ASSERT stops at the first mismatch instead of reporting thousands.
    for (int i = 0; i < n; i++) ASSERT_EQ(seen[i].first, names[i]);
    dir_close(dir);
}

// A filter that keeps only names beginning with "k".
int KeepK(const struct dirent* entry) { return entry->d_name[0] == 'k'; }

TEST(DirList, ScanAppliesFilterAndOptionalSort) {
    TempTree t;
    ASSERT_TRUE(t.Ok());
    for (const char* name : {"k3", "x1", "k1", "k2"}) t.File(name);
    struct dirent** records = nullptr;
    // The filter drops x1, and dir_compare_names orders the rest k1, k2, k3.
    int count = dir_scan(t.Path().c_str(), &records, KeepK, dir_compare_names);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(records[0]->d_name, "k1");
    EXPECT_STREQ(records[2]->d_name, "k3");
    for (int i = 0; i < count; i++) free(records[i]);
    free(records);
    // With no filter, four files plus "." and ".." make 6: dir_scan keeps the dot entries. With no
    // sort, only the count is checked.
    count = dir_scan(t.Path().c_str(), &records, nullptr, nullptr);
    EXPECT_EQ(count, 6);
    for (int i = 0; i < count; i++) free(records[i]);
    free(records);
    // A missing directory gives -1 rather than 0.
    EXPECT_EQ(dir_scan(t.Path("none").c_str(), &records, nullptr, nullptr), -1);
}

}  // namespace
