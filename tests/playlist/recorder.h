// An observer for the tests that records every playlist event as one line
// of text and hands out numbered handles, so that a scenario reads as the
// list of lines it must produce:
//   "G+ name"            GroupAdded with the group's display name
//   "E+ name @ group"    ElementAdded (the group named by its handle)
//   "C location stop=0 [name]"   CurrentChanged; "C none stop=0" without element
//   "P name 1"           PlayedChanged (name of the element's handle, state)
//   "R name"             ItemRemoved (name of the item's handle)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "playlist.h"

class Recorder {
public:
    explicit Recorder(PlayList& list) { list.SetCallback(Observe, this); }

    std::vector<std::string> log;
    // Name of every handle handed out.
    std::map<void*, std::string> names;
    // Handles handed out for groups and elements that were then removed.
    std::vector<void*> removed;
    // Set when a record did not match the list's own state.
    std::vector<std::string> faults;

    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : log)
            if (line.compare(0, prefix.size(), prefix) == 0) n++;
        return n;
    }

private:
    void* NewHandle(const std::string& name) {
        void* handle = reinterpret_cast<void*>(static_cast<uintptr_t>(names.size() + 1) * 16);
        names[handle] = name;
        return handle;
    }
    std::string NameOf(void* handle) const {
        auto it = names.find(handle);
        return it == names.end() ? "?" : it->second;
    }

    static void Observe(PlayList* list, int event, void* data, void* user) {
        Recorder* r = static_cast<Recorder*>(user);
        switch (event) {
        case GroupAdded: {
            GroupAddedInfo* info = static_cast<GroupAddedInfo*>(data);
            if (info->group != list->lastGroup) r->faults.push_back("group not last");
            r->log.push_back("G+ " + std::string(info->name.Text()));
            info->handle = r->NewHandle(info->name.Text());
            break;
        }
        case ElementAdded: {
            ElementAddedInfo* info = static_cast<ElementAddedInfo*>(data);
            if (info->groupHandle != info->group->handle) r->faults.push_back("group handle");
            if (info->element->GetGroup() != info->group) r->faults.push_back("element group");
            r->log.push_back("E+ " + std::string(info->name.Text()) + " @ " + r->NameOf(info->groupHandle));
            info->handle = r->NewHandle(info->name.Text());
            break;
        }
        case CurrentChanged: {
            CurrentChangedInfo* info = static_cast<CurrentChangedInfo*>(data);
            std::string stop = info->stop ? " stop=1" : " stop=0";
            if (info->element == nullptr) {
                if (info->group != nullptr || !info->location.IsEmpty() || !info->name.IsEmpty())
                    r->faults.push_back("empty current with data");
                r->log.push_back("C none" + stop);
            } else {
                if (info->elementHandle != info->element->handle || info->groupHandle != info->group->handle)
                    r->faults.push_back("current handles");
                if (list->currentElement != info->element) r->faults.push_back("current not stored");
                r->log.push_back("C " + std::string(info->location.Text()) + stop);
            }
            break;
        }
        case PlayedChanged: {
            PlayedChangedInfo* info = static_cast<PlayedChangedInfo*>(data);
            if (info->elementHandle != info->element->handle) r->faults.push_back("played handle");
            r->log.push_back("P " + r->NameOf(info->elementHandle) + " " + std::to_string(info->state));
            break;
        }
        case ItemRemoved: {
            ItemRemovedInfo* info = static_cast<ItemRemovedInfo*>(data);
            r->log.push_back("R " + r->NameOf(info->handle));
            r->removed.push_back(info->handle);
            break;
        }
        default:
            r->faults.push_back("unknown event " + std::to_string(event));
        }
    }
};
