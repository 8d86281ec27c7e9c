// The words of the command line and the command buffer that a second
// invocation hands to the running player: which words are options, building
// the buffer from a command line, and walking a received one word by word.
// Plain functions over bytes (no toolkit), so that tests and the fuzzer reach
// them; the player binds the actions to its panels (remote_control.cpp).
#pragma once

#include <cstddef>
#include <string>

// Range of the SEEK that "-seek <percent>" sends.
const int REMOTE_SEEK_RANGE = 1000;

// What a word of the command line is, matched without regard to case.
enum CommandWord {
    COMMAND_WORD_INPUT,       // no option: a directory, file, URL or "-"
    COMMAND_WORD_HELP,        // "-h", "--help"
    COMMAND_WORD_VERSION,     // "-v", "--version"
    COMMAND_WORD_DEBUG,       // "-debug"
    COMMAND_WORD_PLAY_PAUSE,  // "-play", "-pause"
    COMMAND_WORD_STOP,        // "-stop"
    COMMAND_WORD_START,       // "-start"
    COMMAND_WORD_PREV,        // "-prev"
    COMMAND_WORD_NEXT,        // "-next"
    COMMAND_WORD_ADD,         // "-add"
    COMMAND_WORD_CLEAR,       // "-clear"
    COMMAND_WORD_SEEK,        // "-seek", followed by its percentage
    COMMAND_WORD_QUIT,        // "-quit"
};

CommandWord ClassifyCommandWord(const char* word);

// Whether the word means something only to a running player (every option
// but help, version and debug).
bool IsRemoteOnlyWord(CommandWord word);

// What the words of a command buffer do, with the client pointer given to the
// walk. A NULL slot makes its word do nothing.
struct RemoteCommandActions {
    void (*playPause)(void* client);  // "-play" and "-pause"
    void (*stop)(void* client);       // "-stop"
    void (*seekToStart)(void* client);  // "-start"
    void (*prev)(void* client);       // "-prev"
    void (*next)(void* client);       // "-next"
    void (*about)(void* client);      // "-v", "--version"
    void (*help)(void* client);       // "-h", "--help"
    void (*debug)(void* client);      // "-debug"
    void (*clear)(void* client);      // "-clear"
    void (*add)(void* client, char* location);  // an input after "-add"; `location` lives during the call only
    // A run of inputs that replaces the playlist: the inputs before "-add" (the
    // first run of them unless one replaced the playlist already). True when
    // the playlist was replaced. The locations live during the call only.
    bool (*replace)(void* client, char* const* locations, int count);
    void (*seek)(void* client, int offset, int range);  // "-seek <percent>"
    void (*quit)(void* client);       // "-quit": the walk ends after it
};

// This process's working directory, absolute; "" when it cannot be known.
std::string WorkingDirectory();

// An input word as it names the same input from any working directory: a
// relative name becomes `workingDirectory`, "/" and the name, made plain:
// without "." parts and repeated slashes, and with each "x/.." left out
// where x is a folder that is not a symbolic link, or does not exist ("/.."
// is "/"). After a symbolic link (or a file, or what cannot be examined) the
// ".." stays, as the name would lead elsewhere without it. Absolute names,
// URLs, "-" and option words stay as they are, and so does every word when
// `workingDirectory` is empty.
std::string AbsoluteInputName(const char* word, const std::string& workingDirectory);

// The command buffer for argv[1] to argv[argc - 1]: each word followed by a
// NUL byte, then one more NUL byte (an empty word that ends the list). Empty
// words are left out, as they would end the list early. An input word goes
// as AbsoluteInputName makes it with the sender's `workingDirectory`, so
// that it names the same input for the running player; options and the
// percentage after "-seek" go as they are.
std::string RemoteCommandBuffer(int argc, char* const* argv, const std::string& workingDirectory);

// Executes the words of the `size` bytes at `bytes` in order, until an empty
// word, "-quit" or the end of the bytes. A last word without its NUL byte
// counts as a word. Never reads beyond `size` bytes.
void RemoteWalkCommands(const char* bytes, size_t size, const RemoteCommandActions& actions, void* client);

// The SEEK offset (of REMOTE_SEEK_RANGE) for the percentage text after "-seek":
// the text read as with "%f" (0 when it does not parse), times 10 in single
// precision, truncated toward zero. Below 0 (and NaN) gives 0, above 100 gives
// REMOTE_SEEK_RANGE: the offset stays within the range.
int RemoteSeekOffset(const char* percent);
