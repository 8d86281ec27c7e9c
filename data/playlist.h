// PlayList: the program's one playlist, a chain of groups each holding a
// chain of elements (playlist_items.h), with a current element, a pending
// element (where the next step goes after the current item was removed),
// random and loop flags, and one observer function that every change is
// reported to, synchronously, through five events.
//
// Play order is the group order and, within a group, the element order.
// The playlist never talks to the engine or the screen: the observer (the
// playlist panel) turns the events into tree rows and engine commands.
//
// Results of the operations are chars: 1 success, 0 failure. Nothing is
// printed. Records passed to the observer live only for the call; their
// MyString members are destroyed after it, so the observer copies what it
// keeps, and it does not call back into the playlist during an event.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mystring.h"
#include "playlist_items.h"

class PlayList;

// Deepest nesting of list files (lists named inside lists) that is read.
const int PLAYLIST_MAX_LIST_DEPTH = 16;

// Longest piece of a list-file line that is read as one line, without the NUL.
const int PLAYLIST_LINE_MAX = 1023;

// Event codes passed to the observer, each with its record.
enum PlayListEvent {
    GroupAdded = 0,      // GroupAddedInfo
    ElementAdded = 1,    // ElementAddedInfo
    CurrentChanged = 2,  // CurrentChangedInfo
    PlayedChanged = 3,   // PlayedChangedInfo
    ItemRemoved = 4,     // ItemRemovedInfo
};

struct GroupAddedInfo {
    PlayListGroup* group;
    MyString name;  // the group's display name
    void* handle;   // out: stored in the group's handle
};

struct ElementAddedInfo {
    PlayListGroup* group;
    void* groupHandle;
    PlayListElement* element;
    MyString name;  // the element's display name
    void* handle;   // out: stored in the element's handle
};

// With no element (nothing current) the handles are none and `name` empty.
struct CurrentChangedInfo {
    PlayListGroup* group;
    void* groupHandle;
    PlayListElement* element;
    void* elementHandle;
    MyString location;  // what to play (empty when nothing is current)
    MyString name;      // the element's name
    char stop;          // 1: the order ran out without loop; name it, do not play it
};

struct PlayedChangedInfo {
    PlayListGroup* group;
    void* groupHandle;
    PlayListElement* element;
    void* elementHandle;
    int state;  // 1: the element was left and is now played; 0: its flag was cleared
};

// The item (a PlayListGroup or a PlayListElement) is deleted after the call.
struct ItemRemovedInfo {
    void* item;
    void* handle;
};

// The observer: event is a PlayListEvent, eventData its record.
typedef void (*PlayListCallback)(PlayList* list, int event, void* eventData, void* userData);

// True when `text` begins like a URL the engine streams ("http:/", "ftp:/", "udp:/").
bool PlayListIsUrl(const char* text);
// True when `text` names the same input from any working directory: an
// absolute path or a URL.
bool PlayListIsAbsoluteLocation(const char* text);

class PlayList {
public:
    // Empty, no observer, random and loop off; seeds rand() with the time.
    PlayList();
    // Deletes every group; sends no event.
    ~PlayList();

    // Registers the observer (replacing any earlier one); fn may be NULL.
    void SetCallback(PlayListCallback fn, void* userData);
    void SetRandom(char random);
    void SetLoop(char loop);

    // Marks the current element played (PlayedChanged 1), makes (group,
    // element) current and reports CurrentChanged with `location` and `stop`.
    // Element and group none: nothing is current.
    void SetCurrent(MyString location, PlayListGroup* group, PlayListElement* element, char stop);
    // Advances: to the pending element, a random unplayed one, or the next in
    // list order; at the end of the order starts again (loop) or names the
    // first element with stop 1.
    void Next();
    // Goes back one element in list order (across a group boundary: to the
    // first element of the previous group).
    void Previous();
    // Makes `item` (a group of this list: its first element; or an element
    // of this list) current. Anything else, or an empty group, does nothing.
    void Select(void* item);
    // Nothing current, every group removed and deleted.
    void Clear();
    // Removes and deletes `item` (a group or an element of this list); when
    // it held the current or pending element, what follows becomes pending.
    void Remove(void* item);
    // Clears every element's played flag, one PlayedChanged 0 each.
    void ResetPlayed();
    // Unlinks and deletes one group of this list, without events; a current
    // or pending slot inside it becomes empty.
    void RemoveGroup(PlayListGroup* group);
    // Links a group at the end of the chain, without events.
    void AppendGroup(PlayListGroup* group);

    // Inputs (playlist_input.cpp). `text` is a local file or directory, "-"
    // for standard input, or a URL: dispatches by kind and suffix.
    char Add(const char* text);
    char AddFile(const char* path);
    char AddDirectory(MyString directory, int depth);
    char AddUrl(const char* url);
    char AddCvmlFile(MyString path);
    char AddCvmlTracks(MyString path, MyString content);
    // Database and drag-and-drop texts: `text` holds `length` bytes of Cvml
    // (a NUL after them is not required).
    char AddTrackItem(char* text, int length);
    char AddCategoryItem(char* text, int length);
    char AddAlbumItem(char* text, int length);
    char AddDatabaseItem(char* text, unsigned length);
    // Replaces the list by the saved list at `path` (left as it was when the
    // file cannot be opened).
    char Load(const char* path);
    // Writes every element's location, one per line, to a new file that then
    // replaces `path`; 0 (and `path` untouched) on any failure, with a reason
    // a user can read in `reason` when it is not NULL. A location that Load
    // could not read back as it was (one holding a line break, or longer than
    // a line Load reads) is left out, and appended to `skipped` when that is
    // not NULL; a carriage return is kept, since Load keeps it too.
    char Save(const char* path, std::string* reason = nullptr, std::vector<std::string>* skipped = nullptr);
    // Adds the lines of an .m3u list.
    char AddListFile(const char* path);

    // Adds of inputs that change the list only when they add an element.
    // `fill` runs the adds (Add, Load, the database texts ...) on the list it
    // is given. When they add no element, this list stays exactly as it was,
    // no event is sent, and the result is 0.
    //
    // Replace: the adds run on a new, empty list; when that holds an element,
    // this list is cleared and takes over its groups and elements, reported
    // as their adds report them, and the element the adds made current
    // becomes current (the same events as Clear followed by the adds).
    char Replace(const std::function<void(PlayList&)>& fill);
    // Append: the adds run on a new, empty list first; when that holds an
    // element they run again on this list (the inputs are read twice).
    char Append(const std::function<void(PlayList&)>& fill);

    PlayListGroup* firstGroup;
    PlayListGroup* lastGroup;
    PlayListGroup* currentGroup;
    PlayListGroup* pendingGroup;  // the pending slot is set exactly when this is not none
    PlayListElement* currentElement;
    PlayListElement* pendingElement;
    PlayListCallback callback;
    void* userData;
    char random;
    char loop;

    PlayList(const PlayList&) = delete;
    PlayList& operator=(const PlayList&) = delete;

private:
    struct Unseeded {};
    // An empty list that leaves the pseudo-random generator as it is.
    explicit PlayList(Unseeded);
    // True when a group holds an element.
    bool HasElement() const;

    // Next, remembering whether the played flags were just reset by a
    // random pick that found no candidate.
    void NextStep(bool afterReset);
    // Makes element `e` of group `g` current (none: nothing current).
    void MakeCurrent(PlayListGroup* g, PlayListElement* e, char stop);
    void Notify(int event, void* record);
    // Unlinks `g` from the chain and deletes it.
    void UnlinkAndDelete(PlayListGroup* g);

    // Input helpers (playlist_input.cpp).
    void LinkGroup(PlayListGroup* g, MyString name);
    void AddElement(PlayListElement* e, MyString name);
    char ScanDirectory(MyString directory, int depth);
    char ReadLines(const char* path, const char* mode, bool savedList);
    char AddAlbum(MyString path, const MyString* content);
    char AddParsedText(char* text, int length, bool track);

    // A file or directory told apart by device and inode.
    typedef std::pair<unsigned long long, unsigned long long> FileId;
    // The list files read since the outermost list file was opened: each is
    // read once, so lists naming themselves, or naming one list many times
    // through many levels, end.
    std::set<FileId> readLists;
    // The directories scanned since the top directory of a scan was entered:
    // each is scanned once, so links leading back up the tree, or many links
    // to one directory, end.
    std::set<FileId> scannedDirectories;
    int listDepth;
};
