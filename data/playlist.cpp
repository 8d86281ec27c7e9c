/*
 * Keeps the current and pending positions of a chain of groups, each holding a chain of elements,
 * and moves them for next, previous, select and remove. Every change of position goes through
 * MakeCurrent to SetCurrent, which reports PlayedChanged for the element left and CurrentChanged
 * for the new one to the single observer. Removing the current or pending item puts what follows
 * it into the pending slot, and NextStep takes that slot before anything else. Random mode picks
 * among unplayed elements; when none is left the flags are reset and the loop flag decides what
 * plays. Removal, Clear and destruction delete the groups.
 */
#include "playlist.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

// Groups without elements (an album without tracks, or whose tracks all
// failed a content filter) stay in the chain but are never stepped into:
// the walks below pass over them.

// The first group from `g` onward that holds an element; none when there is none.
static PlayListGroup* FirstFilledFrom(PlayListGroup* g) {
    while (g != nullptr && g->firstElement == nullptr) g = g->next;
    return g;
}

// The first group from `g` backward that holds an element; none when there is none.
static PlayListGroup* LastFilledFrom(PlayListGroup* g) {
    while (g != nullptr && g->firstElement == nullptr) g = g->prev;
    return g;
}

// The prefixes are compared case-sensitively, so "HTTP:/x" is not taken as a URL.
bool PlayListIsUrl(const char* text) {
    return std::strncmp(text, "http:/", 6) == 0 || std::strncmp(text, "ftp:/", 5) == 0 ||
           std::strncmp(text, "udp:/", 5) == 0;
}

// A relative name such as "a.mp3" is false here; only a leading '/' or a URL prefix counts.
bool PlayListIsAbsoluteLocation(const char* text) { return text[0] == '/' || PlayListIsUrl(text); }

// The plain constructor reseeds rand(). The Unseeded one, used for the temporary lists of Replace
// and Append, leaves the generator's sequence as it was.
PlayList::PlayList() : PlayList(Unseeded()) { std::srand(static_cast<unsigned>(std::time(nullptr))); }

PlayList::PlayList(Unseeded)
    : firstGroup(nullptr),
      lastGroup(nullptr),
      currentGroup(nullptr),
      pendingGroup(nullptr),
      currentElement(nullptr),
      pendingElement(nullptr),
      callback(nullptr),
      userData(nullptr),
      random(0),
      loop(0),
      listDepth(0) {}

PlayList::~PlayList() {
    PlayListGroup* g = firstGroup;
    while (g != nullptr) {
        PlayListGroup* following = g->next;
        delete g;
        g = following;
    }
}

void PlayList::SetCallback(PlayListCallback fn, void* data) {
    callback = fn;
    userData = data;
}

void PlayList::SetRandom(char value) { random = value; }

void PlayList::SetLoop(char value) { loop = value; }

// With no observer registered, the event and its record are simply dropped.
void PlayList::Notify(int event, void* record) {
    if (callback != nullptr) callback(this, event, record, userData);
}

void PlayList::SetCurrent(MyString location, PlayListGroup* group, PlayListElement* element, char stop) {
    // An element is flagged played only while currentGroup is set, so callers clear currentGroup
    // to move on without marking the element.
    if (currentGroup != nullptr) {
        PlayedChangedInfo played = {currentGroup, currentGroup->handle, currentElement,
                                    currentElement != nullptr ? currentElement->handle : nullptr, 1};
        Notify(PlayedChanged, &played);
        if (currentElement != nullptr) currentElement->played = 1;
    }
    currentGroup = group;
    currentElement = element;
    // The group handle is filled only when an element is given, so a group with no element reports
    // no handles.
    CurrentChangedInfo info = {group, nullptr, element, nullptr, location, MyString(), stop};
    if (element != nullptr) {
        info.groupHandle = group != nullptr ? group->handle : nullptr;
        info.elementHandle = element->handle;
        info.name = element->GetName();
    }
    Notify(CurrentChanged, &info);
}

void PlayList::MakeCurrent(PlayListGroup* g, PlayListElement* e, char stop) {
    if (e == nullptr) {
        SetCurrent(MyString(), nullptr, nullptr, stop);
    } else {
        SetCurrent(e->GetLocation(), g, e, stop);
    }
}

void PlayList::Next() { NextStep(false); }

// The order of precedence is: an empty chain, then the pending slot, then a random pick, then the
// end of the order, then nothing current, then the next element in the group, then the first
// filled following group.
void PlayList::NextStep(bool afterReset) {
    if (firstGroup == nullptr) {
        MakeCurrent(nullptr, nullptr, 0);
        return;
    }
    if (pendingGroup != nullptr) {
        PlayListGroup* g = pendingGroup;
        PlayListElement* e = pendingElement;
        MakeCurrent(g, e, 0);
        pendingGroup = nullptr;
        pendingElement = nullptr;
        return;
    }
    if (random) {
        int best = 0;
        PlayListGroup* chosenGroup = nullptr;
        PlayListElement* chosen = nullptr;
        for (PlayListGroup* g = firstGroup; g != nullptr; g = g->next) {
            for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next) {
                if (e->played || e == currentElement) continue;
                int r = std::rand();
                // Only a strictly greater draw replaces the best. For example, draws of 5, 9 and 9
                // keep the second element.
                if (r > best) {
                    best = r;
                    chosenGroup = g;
                    chosen = e;
                }
            }
        }
        if (chosen != nullptr) {
            MakeCurrent(chosenGroup, chosen, 0);
            return;
        }
        // No unplayed candidate was found other than the current element, so every flag is cleared
        // before deciding.
        ResetPlayed();
        if (loop) {
            // A second pass that still finds nothing means no other element exists. Returning here
            // also stops the recursion.
            if (afterReset) {
                // Even with every flag clear nothing but the current element
                // can be picked (a one-element list): play it again.
                MakeCurrent(currentElement != nullptr ? currentElement->GetGroup() : nullptr, currentElement, 0);
                return;
            }
            // Keeping the element excludes it from the next pick; clearing the
            // group keeps SetCurrent from marking it played.
            currentGroup = nullptr;
            NextStep(true);
            return;
        }
        // Without loop, the current slots are emptied so nothing is flagged played. The first
        // element is then named with stop 1, or stop 0 when no group holds an element.
        currentGroup = nullptr;
        currentElement = nullptr;
        PlayListGroup* first = FirstFilledFrom(firstGroup);
        MakeCurrent(first, first != nullptr ? first->firstElement : nullptr, first != nullptr ? 1 : 0);
        return;
    }
    // The current element is the last of the last filled group, so the order restarts. first
    // cannot be none here, because last was found.
    PlayListGroup* last = LastFilledFrom(lastGroup);
    if (currentElement != nullptr && last != nullptr && currentGroup == last && currentElement == last->lastElement) {
        currentGroup = nullptr;
        currentElement = nullptr;
        ResetPlayed();
        PlayListGroup* first = FirstFilledFrom(firstGroup);
        // Loop plays the first element; otherwise it is only named, with stop 1.
        MakeCurrent(first, first->firstElement, loop ? 0 : 1);
        return;
    }
    if (currentElement == nullptr || currentGroup == nullptr) {
        MakeCurrent(nullptr, nullptr, 0);
        return;
    }
    if (currentElement->next != nullptr) {
        MakeCurrent(currentGroup, currentElement->next, 0);
        return;
    }
    PlayListGroup* following = FirstFilledFrom(currentGroup->next);
    MakeCurrent(following, following != nullptr ? following->firstElement : nullptr, 0);
}

void PlayList::Previous() {
    if (currentElement == nullptr || currentGroup == nullptr) {
        MakeCurrent(nullptr, nullptr, 0);
        return;
    }
    PlayListGroup* first = FirstFilledFrom(firstGroup);
    // At the first element of the first filled group nothing happens and no event is sent.
    if (first != nullptr && currentElement == first->firstElement) return;
    if (currentElement->prev != nullptr) {
        MakeCurrent(currentGroup, currentElement->prev, 0);
        return;
    }
    // Across a group boundary: the start of the previous group.
    PlayListGroup* previous = LastFilledFrom(currentGroup->prev);
    // Given groups A(a1, a2) and B(b1), moving back from b1 lands on a1.
    MakeCurrent(previous, previous != nullptr ? previous->firstElement : nullptr, 0);
}

void PlayList::Select(void* item) {
    if (item == nullptr) return;
    // Groups are matched first, so a pointer that is a group is never compared as an element.
    for (PlayListGroup* g = firstGroup; g != nullptr; g = g->next) {
        if (g == item) {
            if (g->firstElement != nullptr) MakeCurrent(g, g->firstElement, 0);
            return;
        }
    }
    for (PlayListGroup* g = firstGroup; g != nullptr; g = g->next) {
        for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next) {
            if (e == item) {
                MakeCurrent(e->GetGroup(), e, 0);
                return;
            }
        }
    }
}

void PlayList::Clear() {
    // The observer hears PlayedChanged and CurrentChanged for the old position before any group is
    // deleted. ItemRemoved is then sent per group, not per element.
    MakeCurrent(nullptr, nullptr, 0);
    PlayListGroup* g = firstGroup;
    while (g != nullptr) {
        PlayListGroup* following = g->next;
        ItemRemovedInfo info = {g, g->handle};
        Notify(ItemRemoved, &info);
        delete g;
        g = following;
    }
    firstGroup = nullptr;
    lastGroup = nullptr;
    pendingGroup = nullptr;
    pendingElement = nullptr;
}

void PlayList::UnlinkAndDelete(PlayListGroup* g) {
    // A missing neighbour means g was an end of the chain, so firstGroup or lastGroup takes over.
    if (g->prev != nullptr) {
        g->prev->next = g->next;
    } else {
        firstGroup = g->next;
    }
    if (g->next != nullptr) {
        g->next->prev = g->prev;
    } else {
        lastGroup = g->prev;
    }
    delete g;
}

void PlayList::Remove(void* item) {
    if (item == nullptr) return;
    for (PlayListGroup* g = firstGroup; g != nullptr; g = g->next) {
        if (g == item) {
            ItemRemovedInfo info = {g, g->handle};
            Notify(ItemRemoved, &info);
            // Either match clears the current slots as well. The pending slot moves to the first
            // filled group after g, which may be none.
            if (g == currentGroup || g == pendingGroup) {
                currentGroup = nullptr;
                currentElement = nullptr;
                pendingGroup = FirstFilledFrom(g->next);
                pendingElement = pendingGroup != nullptr ? pendingGroup->firstElement : nullptr;
            }
            UnlinkAndDelete(g);
            return;
        }
        for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next) {
            if (e != item) continue;
            ItemRemovedInfo info = {e, e->handle};
            Notify(ItemRemoved, &info);
            // The pending slot becomes the next element in the same group, or else the first
            // element of the next filled group. It never points into the group that may be deleted
            // below.
            if (e == currentElement || e == pendingElement) {
                currentGroup = nullptr;
                currentElement = nullptr;
                if (e->next != nullptr) {
                    pendingGroup = g;
                    pendingElement = e->next;
                } else {
                    pendingGroup = FirstFilledFrom(g->next);
                    pendingElement = pendingGroup != nullptr ? pendingGroup->firstElement : nullptr;
                }
            }
            g->RemoveElement(e);
            // A group left empty is reported as removed after its element and unlinked, so the
            // chain holds no group emptied by Remove.
            if (g->firstElement == nullptr) {
                ItemRemovedInfo groupInfo = {g, g->handle};
                Notify(ItemRemoved, &groupInfo);
                UnlinkAndDelete(g);
            }
            return;
        }
    }
}

void PlayList::ResetPlayed() {
    for (PlayListGroup* g = firstGroup; g != nullptr; g = g->next) {
        for (PlayListElement* e = g->firstElement; e != nullptr; e = e->next) {
            // Every element is reported, including those whose flag was already 0.
            e->played = 0;
            PlayedChangedInfo info = {g, g->handle, e, e->handle, 0};
            Notify(PlayedChanged, &info);
        }
    }
}

void PlayList::RemoveGroup(PlayListGroup* group) {
    // A group that is not in this chain is left alone.
    for (PlayListGroup* g = firstGroup; g != nullptr; g = g->next) {
        if (g == group) {
            // Slots that point into the group would dangle: they are emptied.
            if (currentGroup == g) {
                currentGroup = nullptr;
                currentElement = nullptr;
            }
            if (pendingGroup == g) {
                pendingGroup = nullptr;
                pendingElement = nullptr;
            }
            UnlinkAndDelete(g);
            return;
        }
    }
}

void PlayList::AppendGroup(PlayListGroup* group) {
    // Both links are overwritten, so a group moved from another chain, as in Replace, carries no
    // stale neighbours.
    group->next = nullptr;
    group->prev = lastGroup;
    if (lastGroup != nullptr) {
        lastGroup->next = group;
    } else {
        firstGroup = group;
    }
    lastGroup = group;
}
