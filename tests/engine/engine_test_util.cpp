/*
 * Support code for the engine tests: a scratch folder that deletes itself, MPEG fixtures built by
 * piping sox output into lame through the shell, whole-file byte and text I/O over plain read
 * calls, and a reader of notifications from a ControlChannel. NoteReader::next is the only place
 * that receives. until_reply, until and drain loop on it and differ only in when they stop. Each
 * Note carries its own copies of the message strings, and codes_of and only filter the collected
 * notes afterwards.
 */
#include "engine_test_util.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>


TempDir::TempDir()
{
    char pattern[] = "/tmp/ostrel-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    // When mkdtemp fails, the object falls back to /tmp itself; the destructor checks for that
    // exact value so it never deletes the shared folder.
    dir_ = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    if (dir_ != "/tmp") {
        // The path is single-quoted for the shell; mkdtemp only fills the X's of a quote-free
        // pattern.
        std::string command = "rm -rf '" + dir_ + "'";
        if (system(command.c_str()) != 0) {
            // Leftovers in /tmp do no harm.
        }
    }
}

bool make_mp3(const std::string& path, double seconds, int rate, int channels, int kbps, std::string* why,
              double silence)
{
    // Both tools are checked up front, so a missing tool gives a clear reason instead of a broken
    // pipeline.
    if (system("command -v sox >/dev/null 2>&1 && command -v lame >/dev/null 2>&1") != 0) {
        *why = "sox and lame are needed to make MPEG fixtures (scripts/install-deps installs them)";
        return false;
    }
    char command[1024];
    // With two channels sox gets two synth tones, one per channel.
    const char* tones = channels == 1 ? "sine 440" : "sine 440 sine 660";
    // sox writes 16-bit WAV to stdout and pads `silence` seconds at the end. lame reads stdin, -t
    // leaves out the tag frame, and --cbr with -b fixes the bit rate. --resample takes kHz, so
    // rate 44100 is passed as 44.1.
    snprintf(command, sizeof command,
             "sox -q -n -r %d -c %d -b 16 -t wav - synth %.3f %s vol 0.5 pad 0 %.3f 2>/dev/null | "
             "lame --quiet -t --cbr -b %d --resample %g - '%s' 2>/dev/null",
             rate, channels, seconds, tones, silence, kbps, rate / 1000.0, path.c_str());
    // The status of a shell pipeline is that of lame, the last command; the empty-file check also
    // catches a run that exits zero but writes nothing.
    int status = system(command);
    if (status != 0 || read_file(path).empty()) {
        *why = std::string("encoding failed: ") + command;
        return false;
    }
    return true;
}

std::vector<unsigned char> read_file(const std::string& path)
{
    // Plain reads: a file that fails while it is read (a /proc entry of a
    // process that has just ended) gives what arrived before, no exception.
    std::vector<unsigned char> bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    unsigned char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried instead of ending the file early.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(fd);
    return bytes;
}

bool write_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream state reflects both the open and the write, so false means either one failed.
    return static_cast<bool>(out);
}

std::string read_text_file(const std::string& path)
{
    std::vector<unsigned char> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

bool write_text_file(const std::string& path, const std::string& text)
{
    return write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Copies the string fields of a received message before the next receive.
static void copy_strings(Note* note)
{
    const ControlMessage& m = note->message;
    switch (m.code) {
    case CV_MSG_NOTIFY_INPUT_NAME:
    case CV_MSG_NOTIFY_OUTPUT_NAME:
        note->text1 = m.name.name ? m.name.name : "";
        break;
    case CV_MSG_NOTIFY_INPUT_MODULE_INFO:
    case CV_MSG_NOTIFY_OUTPUT_MODULE_INFO:
        note->text1 = m.module_info.name;
        note->text2 = m.module_info.description;
        break;
    case CV_MSG_NOTIFY_INPUT_DEVICE_INFO:
    case CV_MSG_NOTIFY_OUTPUT_DEVICE_INFO:
        note->text1 = m.device_info.name;
        note->text2 = m.device_info.description;
        break;
    case CV_MSG_NOTIFY_PROGRESS:
        note->text1 = m.progress.message;
        break;
    case CV_MSG_NOTIFY_DEBUG:
        note->text1 = m.debug.message;
        break;
    case CV_MSG_NOTIFY_ERROR:
        note->text1 = m.error.message;
        break;
    default:
        break;
    }
}

bool NoteReader::next(Note* note, int timeout_ms)
{
    for (;;) {
        // A result of 1 is a message and a negative result is an error. Any other result makes the
        // loop wait for the read end with select, then try again. The time-out restarts after each
        // wakeup, so the total wait can exceed timeout_ms.
        int result = control_message_get(channel_, &note->message);
        if (result == 1) {
            // Cleared first because copy_strings sets only the fields the code has, and callers
            // reuse one Note across calls.
            note->text1.clear();
            note->text2.clear();
            copy_strings(note);
            return true;
        }
        if (result < 0)
            return false;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(channel_->read_fd, &fds);
        // 5000 ms becomes {5 s, 0 µs}; 1500 ms becomes {1 s, 500000 µs}.
        timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
        // Zero is a time-out and negative is a select error; both end the wait with false.
        if (select(channel_->read_fd + 1, &fds, nullptr, nullptr, &tv) <= 0)
            return false;
    }
}

std::vector<Note> NoteReader::until_reply(int command, int timeout_ms)
{
    std::vector<Note> notes;
    Note note;
    // Stops at the matching ACK or NACK, kept as the last note, or at the first time-out. A reply
    // to another command does not stop it.
    while (next(&note, timeout_ms)) {
        notes.push_back(note);
        int code = note.message.code;
        if ((code == CV_MSG_NOTIFY_ACK && note.message.ack.command == command) ||
            (code == CV_MSG_NOTIFY_NACK && note.message.nack.command == command))
            break;
    }
    return notes;
}

std::vector<Note> NoteReader::until(int code, int timeout_ms)
{
    std::vector<Note> notes;
    Note note;
    while (next(&note, timeout_ms)) {
        notes.push_back(note);
        if (note.message.code == code)
            break;
    }
    return notes;
}

std::vector<Note> NoteReader::drain(int quiet_ms)
{
    std::vector<Note> notes;
    Note note;
    // Ends only once no note arrives for quiet_ms, so a steady stream keeps it going.
    while (next(&note, quiet_ms))
        notes.push_back(note);
    return notes;
}

std::vector<int> codes_of(const std::vector<Note>& notes)
{
    std::vector<int> codes;
    for (const Note& n : notes)
        codes.push_back(n.message.code);
    return codes;
}

std::vector<Note> only(const std::vector<Note>& notes, int code)
{
    std::vector<Note> result;
    for (const Note& n : notes)
        if (n.message.code == code)
            result.push_back(n);
    return result;
}
