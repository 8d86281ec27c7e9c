// Helpers of the engine tests: temporary folders, MPEG fixtures made with sox
// and lame, and a reader of the engine's notifications.
#pragma once

#include <string>
#include <vector>

#include "control.drv/control_pipe.h"

// A fresh folder under /tmp, removed with its contents at the end of its life.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& root() const { return dir_; }

private:
    std::string dir_;
};

// Encodes `seconds` of a two-tone sine (440 Hz left, 660 Hz right; one channel
// when `channels` is 1) at `rate` Hz as MPEG Layer III at `kbps` (constant bit
// rate, no tag frame) into `path`, followed by `silence` seconds of digital
// silence. False with `why` filled when sox or lame are missing or fail.
bool make_mp3(const std::string& path, double seconds, int rate, int channels, int kbps, std::string* why,
              double silence = 0.0);

// Reads the whole file; empty when it cannot be opened, and what arrived
// before a read error.
std::vector<unsigned char> read_file(const std::string& path);
bool write_file(const std::string& path, const std::vector<unsigned char>& bytes);
// The same for text, byte for byte.
std::string read_text_file(const std::string& path);
bool write_text_file(const std::string& path, const std::string& text);

// One received notification with its strings copied out of the channel.
struct Note {
    ControlMessage message;
    std::string text1;  // first string field (name, message), when the code has one
    std::string text2;  // second string field (description)
};

// Receives notifications on a channel, with a time-out so that a silent
// engine fails the test instead of hanging it.
class NoteReader {
public:
    explicit NoteReader(ControlChannel* channel) : channel_(channel) {}
    // The next notification within `timeout_ms`; false on time-out or error.
    bool next(Note* note, int timeout_ms = 5000);
    // Every notification up to and including the ACK or NACK of `command`.
    std::vector<Note> until_reply(int command, int timeout_ms = 5000);
    // Every notification up to and including the first with `code`.
    std::vector<Note> until(int code, int timeout_ms = 10000);
    // Every notification that arrives within `quiet_ms` of the previous one.
    std::vector<Note> drain(int quiet_ms = 100);

private:
    ControlChannel* channel_;
};

// The codes of a sequence of notifications.
std::vector<int> codes_of(const std::vector<Note>& notes);

// The notifications of `notes` with `code`.
std::vector<Note> only(const std::vector<Note>& notes, int code);
