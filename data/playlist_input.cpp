// The inputs of the playlist: single files and standard input, directories
// (an index.cvm album, or a sorted scan of MPEG files), URLs, .m3u lists and
// the player's own saved lists, and Save. Album files and the database texts
// are in playlist_album.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "common/dirlist.h"
#include "file_replace.h"
#include "playlist.h"

// Deepest directory level that a directory scan descends to (the top is 0).
static const int PLAYLIST_MAX_DIRECTORY_DEPTH = 10;

// True when `text` ends with `suffix`.
static bool EndsWith(const char* text, size_t length, const char* suffix) {
    size_t n = std::strlen(suffix);
    return length >= n && std::memcmp(text + length - n, suffix, n) == 0;
}

// True for the names of MPEG audio files that a directory scan adds.
static bool HasMpegSuffix(const char* path) {
    size_t n = std::strlen(path);
    if (n <= 4) return false;
    for (const char* suffix : {".mp1", ".mp2", ".mp3", ".MP1", ".MP2", ".MP3"})
        if (EndsWith(path, n, suffix)) return true;
    return false;
}

void PlayList::LinkGroup(PlayListGroup* g, MyString name) {
    AppendGroup(g);
    if (callback == nullptr) return;
    GroupAddedInfo info = {g, name, nullptr};
    Notify(GroupAdded, &info);
    g->handle = info.handle;
}

void PlayList::AddElement(PlayListElement* e, MyString name) {
    PlayListGroup* g = lastGroup;
    g->AppendElement(e);
    if (callback == nullptr) return;
    ElementAddedInfo info = {g, g->handle, e, name, nullptr};
    Notify(ElementAdded, &info);
    e->handle = info.handle;
}

char PlayList::Add(const char* text) {
    if (text == nullptr) return 0;
    if (PlayListIsUrl(text)) return AddUrl(text);
    if (std::strcmp(text, "-") == 0) return AddFile(text);
    DirEntryInfo info;
    if (dir_stat_entry(text, &info) == nullptr) return 0;
    if (info.flags & DIR_ENTRY_DIRECTORY) return AddDirectory(text, 0);
    if ((info.flags & DIR_ENTRY_REGULAR) == 0) return 0;
    size_t n = std::strlen(text);
    if (n <= 4) return AddFile(text);
    if (EndsWith(text, n, ".cvm") || EndsWith(text, n, ".CVM")) return AddCvmlFile(text);
    if (EndsWith(text, n, ".m3u") || EndsWith(text, n, ".M3U")) return ReadLines(text, "r", false);
    if (EndsWith(text, n, ".pls") || EndsWith(text, n, ".PLS")) return ReadLines(text, "rb", true);
    return AddFile(text);
}

char PlayList::AddFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    bool standardInput = std::strcmp(path, "-") == 0;
    MyString directory(path);
    MyString fileName;
    char* slash = std::strrchr(directory.Chars(), '/');
    if (slash != nullptr) {
        fileName = slash + 1;
        *slash = '\0';
        directory = MyString(directory.Text());  // a text cut to nothing becomes the shared empty one
    } else {
        fileName = directory;
        directory = standardInput ? "system" : ".";
    }
    bool wasEmpty = firstGroup == nullptr;
    PlayListGroup* g = lastGroup;
    if (g == nullptr || g->GetType() != PLAYLIST_GROUP_DIR || static_cast<PlayListGroupDir*>(g)->name != directory) {
        g = new PlayListGroupDir(directory);
        LinkGroup(g, directory);
    }
    PlayListElementFile* e = new PlayListElementFile(g, fileName, standardInput);
    AddElement(e, fileName);
    if (wasEmpty) SetCurrent(MyString(path), g, e, 0);
    return 1;
}

char PlayList::AddDirectory(MyString directory, int depth) {
    if (depth == 0) scannedDirectories.clear();
    char result = ScanDirectory(directory, depth);
    if (depth == 0) scannedDirectories.clear();
    return result;
}

// AddDirectory without the reset of the scanned directories: a directory
// already scanned in this scan (reached again through a symbolic link) adds
// nothing and answers 1.
char PlayList::ScanDirectory(MyString directory, int depth) {
    struct stat st;
    if (stat(directory.Text(), &st) == 0 && !scannedDirectories.insert(FileId(st.st_dev, st.st_ino)).second)
        return 1;
    if (AddCvmlFile(directory + "/index.cvm")) return 1;
    DirHandle* dir = dir_open(directory.Text());
    if (dir == nullptr) return 0;
    DirEntryInfo info;
    while (!dir_at_end(dir)) {
        // An entry whose status cannot be read (a dangling link) or whose
        // path is too long is passed over; the rest of the listing still counts.
        if (dir_read_entry(dir, &info) == nullptr) continue;
        if (info.flags & DIR_ENTRY_REGULAR) {
            if (HasMpegSuffix(info.path)) AddFile(info.path);
        } else if (info.flags & DIR_ENTRY_DIRECTORY) {
            if (depth == PLAYLIST_MAX_DIRECTORY_DEPTH) {
                dir_close(dir);
                return 0;
            }
            ScanDirectory(info.path, depth + 1);
        }
    }
    dir_close(dir);
    return 1;
}

char PlayList::AddUrl(const char* url) {
    if (url == nullptr) return 0;
    const char* slashes = std::strstr(url, "//");
    if (slashes == nullptr) return 0;
    const char* slash = std::strchr(slashes + 2, '/');
    MyString name(url);
    MyString path;
    bool wholeUrl = slash == nullptr;
    if (wholeUrl) {
        path = name;
    } else {
        path = slash + 1;
        name.Chars()[slash - url] = '\0';
    }
    bool wasEmpty = firstGroup == nullptr;
    PlayListGroup* g = lastGroup;
    if (g == nullptr || g->GetType() != PLAYLIST_GROUP_URL || static_cast<PlayListGroupUrl*>(g)->name != name) {
        g = new PlayListGroupUrl(name);
        LinkGroup(g, name);
    }
    PlayListElementUrl* e = new PlayListElementUrl(g, path, wholeUrl);
    AddElement(e, path);
    if (wasEmpty) SetCurrent(MyString(url), g, e, 0);
    return 1;
}

// Reads a list file line by line and adds every line. A saved list
// (`savedList`) clears the playlist once the file is open, drops only
// trailing LF bytes and skips empty lines; an .m3u list drops trailing LF,
// CR and space bytes (never the first byte) and skips lines shorter than two
// bytes. Lines longer than PLAYLIST_LINE_MAX bytes are read as several. Only
// regular files are read (a FIFO would block the open, a device may never
// end). A list file is read at most once while the outermost list is being
// read (so a list named inside itself, directly or through other lists, is
// refused), and nesting deeper than PLAYLIST_MAX_LIST_DEPTH is refused.
// A relative line of an .m3u list is taken relative to the current
// directory; when it names nothing there, relative to the list's directory.
char PlayList::ReadLines(const char* path, const char* mode, bool savedList) {
    if (listDepth >= PLAYLIST_MAX_LIST_DEPTH) return 0;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    std::FILE* file = std::fopen(path, mode);
    if (file == nullptr) return 0;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) ||
        !readLists.insert(FileId(st.st_dev, st.st_ino)).second) {
        std::fclose(file);
        return 0;
    }
    listDepth++;
    if (savedList) Clear();
    const char* slash = std::strrchr(path, '/');
    std::string listDirectory = slash != nullptr ? std::string(path, static_cast<size_t>(slash - path + 1)) : "";
    char line[PLAYLIST_LINE_MAX + 1];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        size_t n = std::strlen(line);
        if (savedList) {
            while (n > 0 && line[n - 1] == '\n') n--;
            line[n] = '\0';
            if (n == 0) continue;
        } else {
            while (n > 1 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) n--;
            line[n] = '\0';
            if (n < 2) continue;
            DirEntryInfo info;
            if (!listDirectory.empty() && line[0] != '/' && !PlayListIsUrl(line) && std::strcmp(line, "-") != 0 &&
                dir_stat_entry(line, &info) == nullptr) {
                Add((listDirectory + line).c_str());
                continue;
            }
        }
        Add(line);
    }
    if (--listDepth == 0) readLists.clear();
    std::fclose(file);
    return 1;
}

char PlayList::Load(const char* path) {
    if (path == nullptr) return 0;
    return ReadLines(path, "rb", true);
}

char PlayList::AddListFile(const char* path) {
    if (path == nullptr) return 0;
    return ReadLines(path, "r", false);
}

// True when a saved list can hold `location` as one line that Load reads
// back byte for byte.
static bool SavedListCanHold(const char* location) {
    size_t length = std::strlen(location);
    return length > 0 && length <= static_cast<size_t>(PLAYLIST_LINE_MAX) &&
           std::memchr(location, '\n', length) == nullptr;
}

char PlayList::Save(const char* path, std::string* reason, std::vector<std::string>* skipped) {
    std::vector<std::string> left;
    bool saved = ReplaceFileContents(path, [this, &left](std::FILE* file) {
        left.clear();
        for (PlayListGroup* g = firstGroup; g != nullptr; g = g->next) {
            for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next) {
                MyString location = e->GetLocation();
                if (!SavedListCanHold(location.Text())) {
                    left.push_back(location.Text());
                    continue;
                }
                if (std::fprintf(file, "%s\n", location.Text()) < 0) return false;
            }
        }
        return true;
    }, reason);
    if (saved && skipped != nullptr) skipped->insert(skipped->end(), left.begin(), left.end());
    return saved ? 1 : 0;
}

bool PlayList::HasElement() const {
    for (PlayListGroup* g = firstGroup; g != nullptr; g = g->next)
        if (g->firstElement != nullptr) return true;
    return false;
}

namespace {

// What the adds into a new list reported: the display name of every group
// and element, and where the current element was reported: its location,
// and how many elements the list held then.
struct AddedNames {
    std::map<void*, MyString> names;
    size_t elements = 0;
    MyString currentLocation;
    size_t elementsAtCurrent = 0;
};

void RecordAddedNames(PlayList*, int event, void* data, void* user) {
    AddedNames* added = static_cast<AddedNames*>(user);
    switch (event) {
    case GroupAdded: {
        GroupAddedInfo* info = static_cast<GroupAddedInfo*>(data);
        added->names[info->group] = info->name;
        break;
    }
    case ElementAdded: {
        ElementAddedInfo* info = static_cast<ElementAddedInfo*>(data);
        added->names[info->element] = info->name;
        added->elements++;
        break;
    }
    case CurrentChanged: {
        // Only Clear (a saved list read among the inputs) makes nothing current.
        CurrentChangedInfo* info = static_cast<CurrentChangedInfo*>(data);
        if (info->element == nullptr) added->elements = 0;
        added->currentLocation = info->location;
        added->elementsAtCurrent = added->elements;
        break;
    }
    }
}

}  // namespace

char PlayList::Replace(const std::function<void(PlayList&)>& fill) {
    PlayList fresh{Unseeded()};
    AddedNames added;
    fresh.SetCallback(RecordAddedNames, &added);
    fill(fresh);
    if (!fresh.HasElement()) return 0;

    // The groups and elements move over in their order, each reported as
    // its add reported it, and the current element is reported where the
    // adds reported it.
    Clear();
    PlayListGroup* current = fresh.currentGroup;
    PlayListElement* currentElement = fresh.currentElement;
    PlayListGroup* g = fresh.firstGroup;
    fresh.firstGroup = fresh.lastGroup = fresh.currentGroup = nullptr;
    fresh.currentElement = nullptr;
    size_t moved = 0;
    while (g != nullptr) {
        PlayListGroup* following = g->next;
        PlayListElement* e = g->firstElement;
        g->firstElement = g->lastElement = nullptr;
        LinkGroup(g, added.names[g]);
        while (e != nullptr) {
            PlayListElement* nextElement = e->next;
            AddElement(e, added.names[e]);
            if (++moved == added.elementsAtCurrent && currentElement != nullptr)
                SetCurrent(added.currentLocation, current, currentElement, 0);
            e = nextElement;
        }
        g = following;
    }
    return 1;
}

char PlayList::Append(const std::function<void(PlayList&)>& fill) {
    PlayList probe{Unseeded()};
    fill(probe);
    if (!probe.HasElement()) return 0;
    fill(*this);
    return 1;
}
