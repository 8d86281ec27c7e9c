// The album kinds of playlist groups and elements: an album file (a Cvml
// text) whose root may carry TITLE and ARTIST, and TRACK objects anywhere in
// the tree with CONTENT, TITLE and ARTIST children.
#include <climits>
#include <cstring>
#include <initializer_list>

#include "cvml.h"
#include "playlist.h"

// The value of the first direct child of `object` of type `type` (empty when
// there is none, or when `object` is not a list).
static MyString AlbumKey(CvmlObject* object, const char* type) {
    CvmlObject* found = CvmlFind(object, CvmlIsOfTypeCondition(type), 0);
    return found != nullptr ? found->GetValue() : MyString();
}

// The display-name rule shared by albums and tracks.
static MyString AlbumDisplayName(const MyString& title, const MyString& artist, const MyString& fallback) {
    if (title.IsEmpty()) return artist.IsEmpty() ? fallback : artist;
    if (artist.IsEmpty()) return title;
    return artist + " - " + title;
}

PlayListGroupCvml::PlayListGroupCvml(CvmlObject* root) : root(root) {
    MyString fileName = root->fileName;
    char* slash = std::strrchr(fileName.Chars(), '/');
    if (slash != nullptr) {
        *slash = '\0';
        directory = fileName + "/";
    } else {
        directory = "./";
    }
    title = AlbumKey(root, "TITLE");
    artist = AlbumKey(root, "ARTIST");
}

PlayListGroupCvml::~PlayListGroupCvml() {
    delete root;
    root = nullptr;
}

int PlayListGroupCvml::GetType() { return PLAYLIST_GROUP_CVML; }

MyString PlayListGroupCvml::GetDisplayName() { return AlbumDisplayName(title, artist, directory); }

MyString PlayListGroupCvml::GetFileName() { return root->fileName; }

PlayListElementCvml::PlayListElementCvml(PlayListGroupCvml* group, CvmlObject* track)
    : PlayListElement(group), track(track) {
    MyString content = AlbumKey(track, "CONTENT");
    location = PlayListIsAbsoluteLocation(content.Text()) ? content : group->directory + content;
    title = AlbumKey(track, "TITLE");
    artist = AlbumKey(track, "ARTIST");
    for (const MyString* part : {&group->artist, &group->title, &artist, &title}) {
        if (part->IsEmpty()) continue;
        if (!name.IsEmpty()) name += " / ";
        name += *part;
    }
}

MyString PlayListElementCvml::GetLocation() { return location; }

MyString PlayListElementCvml::GetDisplayName() { return AlbumDisplayName(title, artist, location); }

// Adds the TRACKs of the album file at `path` (those with a direct CONTENT
// child equal to *content, when content is given) to the last group when it
// is the same album, else to a new album group.
char PlayList::AddAlbum(MyString path, const MyString* content) {
    bool wasEmpty = firstGroup == nullptr;
    PlayListGroupCvml* g = nullptr;
    if (lastGroup != nullptr && lastGroup->GetType() == PLAYLIST_GROUP_CVML &&
        static_cast<PlayListGroupCvml*>(lastGroup)->root->fileName == path) {
        g = static_cast<PlayListGroupCvml*>(lastGroup);
    } else {
        int error = 0;
        CvmlObject* root = CvmlLoadFile(path.Text(), &error);
        if (root == nullptr) return 0;
        g = new PlayListGroupCvml(root);
        LinkGroup(g, g->GetDisplayName());
    }
    MyList<CvmlObject*> tracks = CvmlFindAll(g->root, CvmlIsOfTypeCondition("TRACK"));
    PlayListElementCvml* firstAdded = nullptr;
    for (MyListLink* link = tracks.first; link != nullptr; link = link->next) {
        CvmlObject* track = *MyList<CvmlObject*>::Item(link);
        if (content != nullptr) {
            CvmlObject* found = CvmlFind(track, CvmlIsOfTypeCondition("CONTENT"), 0);
            if (found == nullptr || found->GetValue() != *content) continue;
        }
        PlayListElementCvml* e = new PlayListElementCvml(g, track);
        AddElement(e, e->GetDisplayName());
        if (firstAdded == nullptr) firstAdded = e;
    }
    if (wasEmpty && firstAdded != nullptr) SetCurrent(firstAdded->GetLocation(), g, firstAdded, 0);
    return 1;
}

char PlayList::AddCvmlFile(MyString path) { return AddAlbum(path, nullptr); }

char PlayList::AddCvmlTracks(MyString path, MyString content) { return AddAlbum(path, &content); }

// Parses the first object of `length` bytes at `text` (copied, so that the
// reader always meets a NUL) and adds what it names: a track text
// (ALBUM_LOCATION and CONTENT) when `track`, else every LOCATION of an album
// or group text.
char PlayList::AddParsedText(char* text, int length, bool track) {
    if (text == nullptr || length < 0) return 0;
    char* copy = new char[static_cast<size_t>(length) + 1];
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    char* cursor = copy;
    int remaining = length;
    int error = 0;
    CvmlObject* root = CvmlParse(&cursor, &remaining, &error, nullptr);
    delete[] copy;
    if (root == nullptr) return 0;
    if (!track) {
        MyList<CvmlObject*> locations = CvmlFindAll(root, CvmlIsOfTypeCondition("LOCATION"));
        for (MyListLink* link = locations.first; link != nullptr; link = link->next)
            AddCvmlFile((*MyList<CvmlObject*>::Item(link))->GetValue());
        delete root;
        return 1;
    }
    CvmlObject* album = CvmlFind(root, CvmlIsOfTypeCondition("ALBUM_LOCATION"), 0);
    CvmlObject* content = CvmlFind(root, CvmlIsOfTypeCondition("CONTENT"), 0);
    MyString albumPath = album != nullptr ? album->GetValue() : MyString();
    MyString contentValue = content != nullptr ? content->GetValue() : MyString();
    delete root;
    if (album != nullptr) return content != nullptr ? AddCvmlTracks(albumPath, contentValue) : 0;
    return content != nullptr ? Add(contentValue.Text()) : 0;
}

char PlayList::AddTrackItem(char* text, int length) { return AddParsedText(text, length, true); }

char PlayList::AddCategoryItem(char* text, int length) { return AddParsedText(text, length, false); }

char PlayList::AddAlbumItem(char* text, int length) { return AddCategoryItem(text, length); }

char PlayList::AddDatabaseItem(char* text, unsigned length) {
    if (text == nullptr || length <= 5 || length > static_cast<unsigned>(INT_MAX)) return 0;
    int n = static_cast<int>(length);
    if (std::memcmp(text, "TRACK", 5) == 0) return AddTrackItem(text, n);
    if (std::memcmp(text, "ALBUM", 5) == 0 || std::memcmp(text, "GROUP", 5) == 0) return AddAlbumItem(text, n);
    return 0;
}
