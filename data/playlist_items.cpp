/*
 * Implements the playlist's groups and elements. A group keeps a doubly linked chain of its
 * elements through firstElement and lastElement and each element's prev and next pointers; it
 * appends at the tail, unlinks from any position and deletes the elements still linked when it is
 * destroyed. Concrete groups answer their kind, and concrete elements answer their location; the
 * base versions print a message and end the process. An element's location joins its group's name
 * with its own text, so it casts group to the group kind it was made for.
 */
#include "playlist_items.h"

#include <cstdio>
#include <cstdlib>

PlayListGroup::PlayListGroup()
    : firstElement(nullptr), lastElement(nullptr), prev(nullptr), next(nullptr), handle(nullptr) {}

PlayListGroup::~PlayListGroup() {
    PlayListElement* e = firstElement;
    while (e != nullptr) {
        // The successor is saved first, because e cannot be read once it is deleted.
        PlayListElement* following = e->next;
        delete e;
        e = following;
    }
}

// Only the concrete kinds are ever created; reaching this is a programming error.
int PlayListGroup::GetType() {
    std::fputs("Sorry, this is a pure virtual class.\n", stderr);
    std::exit(1);
}

void PlayListGroup::AppendElement(PlayListElement* e) {
    // Clearing next makes e end the chain whatever it held before; its prev becomes the old tail,
    // or null in an empty group.
    e->next = nullptr;
    e->prev = lastElement;
    if (lastElement != nullptr) {
        lastElement->next = e;
    } else {
        // In an empty group e is both first and last.
        firstElement = e;
    }
    lastElement = e;
}

// Each side either relinks the neighbour or, at an end of the chain, moves the group's first or
// last pointer; removing the only element leaves both null. `e` must belong to this group.
void PlayListGroup::RemoveElement(PlayListElement* e) {
    if (e->prev != nullptr) {
        e->prev->next = e->next;
    } else {
        firstElement = e->next;
    }
    if (e->next != nullptr) {
        e->next->prev = e->prev;
    } else {
        lastElement = e->prev;
    }
    delete e;
}

PlayListGroupDir::PlayListGroupDir(MyString name) : name(name) {}

int PlayListGroupDir::GetType() { return PLAYLIST_GROUP_DIR; }

PlayListGroupUrl::PlayListGroupUrl(MyString name) : name(name) {}

int PlayListGroupUrl::GetType() { return PLAYLIST_GROUP_URL; }

PlayListElement::PlayListElement(PlayListGroup* group)
    : prev(nullptr), next(nullptr), played(0), handle(nullptr), group(group) {}

PlayListElement::~PlayListElement() {}

PlayListGroup* PlayListElement::GetGroup() { return group; }

// Only the concrete kinds are ever created; reaching this is a programming error.
MyString PlayListElement::GetLocation() {
    std::fputs("[PlaylistElement] is purely virtual.\n", stderr);
    std::exit(1);
}

PlayListElementFile::PlayListElementFile(PlayListGroup* group, MyString fileName, bool standardInput)
    : PlayListElement(group), fileName(fileName), standardInput(standardInput) {
    // The displayed name is the bare file name, not the joined location.
    name = fileName;
}

MyString PlayListElementFile::GetLocation() {
    if (standardInput) return fileName;
    // Assumes the group is a PlayListGroupDir: group "music" with file "a.mp3" gives
    // "music/a.mp3".
    return static_cast<PlayListGroupDir*>(group)->name + "/" + fileName;
}

PlayListElementUrl::PlayListElementUrl(PlayListGroup* group, MyString path, bool wholeUrl)
    : PlayListElement(group), path(path), wholeUrl(wholeUrl) {
    // Members are initialised before the body runs, so path and wholeUrl are set here; inside the
    // constructor the call resolves to this class's GetLocation.
    name = GetLocation();
}

MyString PlayListElementUrl::GetLocation() {
    if (wholeUrl) return path;
    return static_cast<PlayListGroupUrl*>(group)->name + "/" + path;
}
