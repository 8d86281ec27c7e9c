// Walks arbitrary bytes as a received command buffer (a property that another
// program wrote) and checks what the walk promises: every location handed on
// (alone or in a run that replaces the playlist) is a whole word of the
// bytes, every SEEK stays within its range, and the bytes walk as the buffer
// that a sender builds from the same words does; built in a working
// directory, that buffer hands on only absolute locations.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "playlist.h"
#include "remote_commands.h"

namespace {

struct Log {
    const char* bytes;
    size_t size;
    std::vector<std::string> calls;
};

void Note(void* client, const char* what) { static_cast<Log*>(client)->calls.push_back(what); }

// Ends the run unless `location` is a whole, non-empty word of the bytes.
void CheckLocation(const Log* log, const char* location) {
    size_t length = strlen(location);
    if (length == 0 || length > log->size) abort();
    bool found = false;
    for (size_t at = 0; at + length <= log->size && !found; at++)
        found = memcmp(log->bytes + at, location, length) == 0 &&
                (at + length == log->size || log->bytes[at + length] == '\0');
    if (!found) abort();
}

const RemoteCommandActions actions = {
    [](void* c) { Note(c, "playPause"); },
    [](void* c) { Note(c, "stop"); },
    [](void* c) { Note(c, "seekToStart"); },
    [](void* c) { Note(c, "prev"); },
    [](void* c) { Note(c, "next"); },
    [](void* c) { Note(c, "about"); },
    [](void* c) { Note(c, "help"); },
    [](void* c) { Note(c, "debug"); },
    [](void* c) { Note(c, "clear"); },
    [](void* c, char* location) {
        Log* log = static_cast<Log*>(c);
        CheckLocation(log, location);
        log->calls.push_back(std::string("add ") + location);
    },
    [](void* c, char* const* locations, int count) {
        Log* log = static_cast<Log*>(c);
        if (count < 1) abort();
        std::string call = "replace";
        for (int i = 0; i < count; i++) {
            CheckLocation(log, locations[i]);
            call += std::string(" ") + locations[i];
        }
        log->calls.push_back(call);
        // Some replacements add nothing; which ones does not depend on the
        // folder a relative name is placed in.
        return locations[0][strlen(locations[0]) - 1] != 'x';
    },
    [](void* c, int offset, int range) {
        if (offset < 0 || offset > range || range != REMOTE_SEEK_RANGE) abort();
        static_cast<Log*>(c)->calls.push_back("seek " + std::to_string(offset));
    },
    [](void* c) { Note(c, "quit"); },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    Log received = {bytes, size, {}};
    RemoteWalkCommands(bytes, size, actions, &received);

    // The words up to the first empty one, sent again as a sender would.
    std::vector<std::string> words = {"ostrel"};
    for (size_t at = 0; at < size && bytes[at] != '\0';) {
        size_t end = at;
        while (end < size && bytes[end] != '\0') end++;
        words.emplace_back(bytes + at, end - at);
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    std::string buffer = RemoteCommandBuffer(static_cast<int>(argv.size()), argv.data(), "");
    Log sent = {buffer.data(), buffer.size(), {}};
    RemoteWalkCommands(buffer.data(), buffer.size(), actions, &sent);
    if (sent.calls != received.calls) abort();

    buffer = RemoteCommandBuffer(static_cast<int>(argv.size()), argv.data(), "/wd");
    Log placed = {buffer.data(), buffer.size(), {}};
    RemoteWalkCommands(buffer.data(), buffer.size(), actions, &placed);
    if (placed.calls.size() != sent.calls.size()) abort();
    for (const std::string& call : placed.calls)
        if (call.rfind("add ", 0) == 0 && call != "add -" && !PlayListIsAbsoluteLocation(call.c_str() + 4)) abort();
    return 0;
}
