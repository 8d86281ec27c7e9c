#include "remote_commands.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "playlist.h"

namespace {

const struct {
    const char* text;
    CommandWord word;
} optionWords[] = {
    {"-h", COMMAND_WORD_HELP},           {"--help", COMMAND_WORD_HELP},      {"-v", COMMAND_WORD_VERSION},
    {"--version", COMMAND_WORD_VERSION}, {"-debug", COMMAND_WORD_DEBUG},     {"-play", COMMAND_WORD_PLAY_PAUSE},
    {"-pause", COMMAND_WORD_PLAY_PAUSE}, {"-stop", COMMAND_WORD_STOP},       {"-start", COMMAND_WORD_START},
    {"-prev", COMMAND_WORD_PREV},        {"-next", COMMAND_WORD_NEXT},       {"-add", COMMAND_WORD_ADD},
    {"-clear", COMMAND_WORD_CLEAR},      {"-seek", COMMAND_WORD_SEEK},       {"-quit", COMMAND_WORD_QUIT},
};

void Call(void (*action)(void* client), void* client) {
    if (action != nullptr) action(client);
}

// Whether "x/.." names the same as the folder holding x, for the absolute
// `path` of x: x is a folder and not a symbolic link, or x does not exist.
bool StepBackIsPlain(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
    return errno == ENOENT;
}

// The absolute `name` without "." parts, repeated slashes and the "x/.."
// pairs that StepBackIsPlain allows; "/.." is "/". A ".." that stays (after
// a symbolic link, a file, or what cannot be examined) stays as it is, and
// the parts after it are made plain in the same way. A slash at the end stays.
std::string PlainAbsoluteName(const std::string& name) {
    std::vector<std::string> parts;
    std::string path;  // the parts so far, each after a slash
    for (size_t at = 0; at < name.size();) {
        size_t end = std::min(name.find('/', at), name.size());
        std::string part = name.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) continue;
            if (parts.back() != ".." && StepBackIsPlain(path)) {
                path.resize(path.size() - parts.back().size() - 1);
                parts.pop_back();
                continue;
            }
        }
        parts.push_back(part);
        path += "/" + part;
    }
    if (path.empty() || name.back() == '/') path += "/";
    return path;
}

}  // namespace

CommandWord ClassifyCommandWord(const char* word) {
    for (const auto& option : optionWords)
        if (strcasecmp(word, option.text) == 0) return option.word;
    return COMMAND_WORD_INPUT;
}

bool IsRemoteOnlyWord(CommandWord word) {
    return word != COMMAND_WORD_INPUT && word != COMMAND_WORD_HELP && word != COMMAND_WORD_VERSION &&
           word != COMMAND_WORD_DEBUG;
}

std::string WorkingDirectory() {
    char* path = getcwd(nullptr, 0);
    std::string directory = path != nullptr ? path : "";
    free(path);
    return directory;
}

std::string AbsoluteInputName(const char* word, const std::string& workingDirectory) {
    if (workingDirectory.empty() || ClassifyCommandWord(word) != COMMAND_WORD_INPUT || strcmp(word, "-") == 0 ||
        PlayListIsAbsoluteLocation(word))
        return word;
    return PlainAbsoluteName(workingDirectory + "/" + word);
}

std::string RemoteCommandBuffer(int argc, char* const* argv, const std::string& workingDirectory) {
    std::string buffer;
    bool percentage = false;  // the word after "-seek"
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (word[0] == '\0') continue;
        bool input = !percentage && ClassifyCommandWord(word) == COMMAND_WORD_INPUT;
        percentage = !percentage && ClassifyCommandWord(word) == COMMAND_WORD_SEEK;
        buffer += input ? AbsoluteInputName(word, workingDirectory) : word;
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
        CommandWord kind = ClassifyCommandWord(word);
        if (kind == COMMAND_WORD_INPUT && !addMode && !replaced) {
            // This input and those right after it replace the playlist together.
            std::vector<char*> run = {word};
            while (at < size && words[at] != '\0' && ClassifyCommandWord(&words[at]) == COMMAND_WORD_INPUT) {
                run.push_back(&words[at]);
                at = words.find('\0', at) + 1;
            }
            replaced = actions.replace != nullptr && actions.replace(client, run.data(), static_cast<int>(run.size()));
            continue;
        }
        switch (kind) {
        case COMMAND_WORD_HELP: Call(actions.help, client); break;
        case COMMAND_WORD_VERSION: Call(actions.about, client); break;
        case COMMAND_WORD_DEBUG: Call(actions.debug, client); break;
        case COMMAND_WORD_PLAY_PAUSE: Call(actions.playPause, client); break;
        case COMMAND_WORD_STOP: Call(actions.stop, client); break;
        case COMMAND_WORD_START: Call(actions.seekToStart, client); break;
        case COMMAND_WORD_PREV: Call(actions.prev, client); break;
        case COMMAND_WORD_NEXT: Call(actions.next, client); break;
        case COMMAND_WORD_CLEAR: Call(actions.clear, client); break;
        case COMMAND_WORD_ADD: addMode = true; break;
        case COMMAND_WORD_QUIT: Call(actions.quit, client); return;
        case COMMAND_WORD_SEEK: {
            if (at >= size || words[at] == '\0') break;  // the last word: nothing to seek to
            const char* percent = &words[at];
            at = words.find('\0', at) + 1;
            if (actions.seek != nullptr) actions.seek(client, RemoteSeekOffset(percent), REMOTE_SEEK_RANGE);
            break;
        }
        case COMMAND_WORD_INPUT:
            if (actions.add != nullptr) actions.add(client, word);
            break;
        }
    }
}
