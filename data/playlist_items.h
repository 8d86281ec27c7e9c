// The groups and elements of a PlayList (playlist.h). A group is one
// directory, one album file or one network host, and holds a chain of
// elements, each one playable location. The classes hold data and compute
// names and locations; they send no events (linking and events are the
// PlayList's work).
//
// Ownership: a group owns its elements (and an album group its parsed album
// tree); every MyString field owns its text.
#pragma once

#include "mystring.h"

class CvmlObject;
class PlayListElement;

// Kinds that PlayListGroup::GetType answers.
enum {
    PLAYLIST_GROUP_DIR = 0,
    PLAYLIST_GROUP_CVML = 1,
    PLAYLIST_GROUP_URL = 2,
};

class PlayListGroup {
public:
    // An empty element chain; prev, next and handle are none until the group
    // is linked and reported.
    PlayListGroup();
    // Deletes every element, first to last.
    virtual ~PlayListGroup();
    // PLAYLIST_GROUP_DIR, _CVML or _URL; only the concrete kinds answer.
    virtual int GetType();

    // Links `e` after the last element (e's group is set by its constructor).
    void AppendElement(PlayListElement* e);
    // Unlinks `e` (an element of this group) and deletes it.
    void RemoveElement(PlayListElement* e);

    PlayListElement* firstElement;
    PlayListElement* lastElement;
    PlayListGroup* prev;
    PlayListGroup* next;
    void* handle;  // the observer's handle from GroupAdded

    PlayListGroup(const PlayListGroup&) = delete;
    PlayListGroup& operator=(const PlayListGroup&) = delete;
};

// The audio files of one directory; also "system" (standard input) and "."
// (names given without a directory).
class PlayListGroupDir : public PlayListGroup {
public:
    explicit PlayListGroupDir(MyString name);
    int GetType() override;
    MyString GetName() { return name; }

    MyString name;  // the directory text as split off the added path
};

// The tracks of one album file, whose parsed tree the group owns.
class PlayListGroupCvml : public PlayListGroup {
public:
    // Takes over `root` (as CvmlLoadFile returned it, fileName set).
    explicit PlayListGroupCvml(CvmlObject* root);
    // Deletes the tree, then (base) the elements.
    ~PlayListGroupCvml() override;
    int GetType() override;

    // "artist - title", or whichever of the two is set, or the directory.
    MyString GetDisplayName();
    CvmlObject* GetRoot() { return root; }
    MyString GetFileName();
    MyString GetDirectory() { return directory; }

    CvmlObject* root;
    MyString directory;  // the album file's directory, always ending in "/"
    MyString title;
    MyString artist;
};

// The URLs of one network host.
class PlayListGroupUrl : public PlayListGroup {
public:
    explicit PlayListGroupUrl(MyString name);
    int GetType() override;
    MyString GetName() { return name; }

    MyString name;  // scheme and host (with any port): the text before the first "/" after "//"
};

class PlayListElement {
public:
    // Not played, no handle, empty name; belongs to `group`.
    explicit PlayListElement(PlayListGroup* group);
    virtual ~PlayListElement();
    virtual PlayListGroup* GetGroup();
    // What the engine is to open; only the concrete kinds answer.
    virtual MyString GetLocation();

    MyString GetName() { return name; }

    PlayListElement* prev;
    PlayListElement* next;
    char played;   // 1 after the element stopped being current
    void* handle;  // the observer's handle from ElementAdded
    PlayListGroup* group;
    MyString name;  // the title reported with CurrentChanged

    PlayListElement(const PlayListElement&) = delete;
    PlayListElement& operator=(const PlayListElement&) = delete;
};

// One file of a directory group, or standard input.
class PlayListElementFile : public PlayListElement {
public:
    // `standardInput` marks the element made for the name "-", whose location
    // is "-" (a file named "-" in a directory "system" keeps its path).
    PlayListElementFile(PlayListGroup* group, MyString fileName, bool standardInput = false);
    // The group's name, "/", the file name; "-" for standard input.
    MyString GetLocation() override;

    MyString fileName;
    bool standardInput;
};

// One TRACK of an album group.
class PlayListElementCvml : public PlayListElement {
public:
    // Reads CONTENT, TITLE and ARTIST of `track` (an object inside the
    // group's tree, not owned).
    PlayListElementCvml(PlayListGroupCvml* group, CvmlObject* track);
    MyString GetLocation() override;
    // "artist - title", or whichever is set, or the location.
    MyString GetDisplayName();

    CvmlObject* track;
    MyString location;
    MyString title;
    MyString artist;
};

// One URL of a host group.
class PlayListElementUrl : public PlayListElement {
public:
    // `path` is the part after the "/" that ends the host; `wholeUrl` marks
    // a URL without such a "/", whose path is the whole URL and whose
    // location is that URL.
    PlayListElementUrl(PlayListGroup* group, MyString path, bool wholeUrl = false);
    // The group's name, "/", the path; the URL itself when `wholeUrl`.
    MyString GetLocation() override;

    MyString path;
    bool wholeUrl;
};
