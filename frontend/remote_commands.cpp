#include "remote_commands.h"

#include <strings.h>

#include <cstdio>
#include <vector>

std::string RemoteCommandBuffer(int argc, char* const* argv) {
    std::string buffer;
    for (int i = 1; i < argc; i++) {
        buffer += argv[i];
        buffer += '\0';
    }
    buffer += '\0';
    return buffer;
}

int RemoteSeekOffset(const char* percent) {
    float p = 0.0f;
    if (std::sscanf(percent, "%f", &p) != 1) p = 0.0f;
    if (!(p > 0.0f)) return 0;
    if (p >= 100.0f) return REMOTE_SEEK_RANGE;
    return static_cast<int>(p * 10.0f);
}

namespace {

typedef void (*SimpleAction)(void* client);

// The words that call one action and nothing else.
struct SimpleWord {
    const char* word;
    SimpleAction RemoteCommandActions::*action;
};
const SimpleWord simpleWords[] = {
    {"-play", &RemoteCommandActions::playPause}, {"-pause", &RemoteCommandActions::playPause},
    {"-stop", &RemoteCommandActions::stop},      {"-start", &RemoteCommandActions::seekToStart},
    {"-prev", &RemoteCommandActions::prev},      {"-next", &RemoteCommandActions::next},
    {"-v", &RemoteCommandActions::about},        {"-h", &RemoteCommandActions::help},
    {"-clear", &RemoteCommandActions::clear},
};

void Call(SimpleAction action, void* client) {
    if (action != nullptr) action(client);
}

const SimpleWord* FindSimpleWord(const char* word) {
    for (const SimpleWord& simple : simpleWords)
        if (strcasecmp(word, simple.word) == 0) return &simple;
    return nullptr;
}

// True for a word that names an input: none of the command words.
bool IsInput(const char* word) {
    return FindSimpleWord(word) == nullptr && strcasecmp(word, "-add") != 0 && strcasecmp(word, "-quit") != 0 &&
           strcasecmp(word, "-seek") != 0;
}

}  // namespace

void RemoteWalkCommands(const char* bytes, size_t size, const RemoteCommandActions& actions, void* client) {
    // A copy with a NUL after every byte received: the last word ends there
    // even when the sender left out its NUL, and nothing beyond is read.
    std::string words(bytes, size);
    words += '\0';
    bool addMode = false;
    bool replaced = false;
    size_t at = 0;
    while (at < size && words[at] != '\0') {
        char* word = &words[at];
        at = words.find('\0', at) + 1;
        if (!addMode && !replaced && IsInput(word)) {
            // This input and those right after it replace the playlist together.
            std::vector<char*> run = {word};
            while (at < size && words[at] != '\0' && IsInput(&words[at])) {
                run.push_back(&words[at]);
                at = words.find('\0', at) + 1;
            }
            replaced = actions.replace != nullptr && actions.replace(client, run.data(), static_cast<int>(run.size()));
        } else if (const SimpleWord* simple = FindSimpleWord(word)) {
            Call(actions.*simple->action, client);
        } else if (strcasecmp(word, "-add") == 0) {
            addMode = true;
        } else if (strcasecmp(word, "-quit") == 0) {
            Call(actions.quit, client);
            return;
        } else if (strcasecmp(word, "-seek") == 0) {
            if (at >= size || words[at] == '\0') continue;  // the last word: nothing to seek to
            const char* percent = &words[at];
            at = words.find('\0', at) + 1;
            if (actions.seek != nullptr) actions.seek(client, RemoteSeekOffset(percent), REMOTE_SEEK_RANGE);
        } else if (actions.add != nullptr) {
            actions.add(client, word);
        }
    }
}
