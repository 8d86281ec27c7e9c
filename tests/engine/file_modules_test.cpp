// The file input and file output modules, called through their tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine_test_util.h"
#include "errors.h"
#include "fake_modules.h"
#include "file_input.h"
#include "file_output.h"

namespace {

// Collects the modules' reports as one string per report, in the order they were made. SetUp
// clears it, so each test sees only its own reports.
std::vector<std::string> reports;

// Debug callback installed by SetUp. It formats each report as "message (reason)", and a null
// reason gives empty parentheses. The tests compare against these exact strings.
int record_report(void*, int, int, const char* message, const char* reason)
{
    reports.push_back(std::string(message) + " (" + (reason ? reason : "") + ")");
    return 0;
}

// Reads a little-endian 32-bit field of a WAV header at offset `at`. The top byte is cast to
// uint32_t before the shift, so a byte of 0x80 or more does not shift into the sign bit of int.
// For example, bytes 0x24 0 0 0 give 36.
uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Two-byte counterpart of le32, used for the header's format, channel, block-align and bit-depth
// fields. For example, bytes 2 0 give 2.
unsigned le16(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | b[at + 1] << 8;
}

// Each test gets fresh file-module tables, callbacks with only the debug slot set, and a temporary
// directory that its files go into.
class FileModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reports.clear();
        // The tables are value-initialised before registration, so any slot a module leaves unset
        // stays null, as the first test checks.
        file_input_module_register(&in);
        file_output_module_register(&out);
        callbacks.debug = record_report;
    }

    // Opens an output instance named `name`; its device in *device.
    int open_output(const std::string& name, void** device)
    {
        // A list never moves its elements when another is appended. Each c_str pointer handed to
        // new_device therefore stays valid for the rest of the test, however many outputs are
        // opened.
        names.push_back(name);
        int result = out.new_device(device, names.back().c_str(), 0, &callbacks, &reserved);
        // A failing new_device returns its code without calling open. Callers still pass *device
        // to delete_device afterwards.
        if (result < 0)
            return result;
        return out.open(*device);
    }

    // Writes `frames` frames of `bytes` bytes each, the byte value of frame i being i + 1.
    void write_frames(void* device, int frames, int bytes, int stereo, int rate)
    {
        // Frame i is filled with the value i + 1, so the first data byte is 1 and the last byte of
        // frame n is n. The WAV and PCM tests check both ends of the data. Every write must return
        // the full byte count, and 2 is the bytes per sample.
        for (int i = 0; i < frames; ++i) {
            std::vector<unsigned char> frame(static_cast<size_t>(bytes), static_cast<unsigned char>(i + 1));
            EXPECT_EQ(out.write(device, frame.data(), bytes, 2, stereo, rate), bytes);
        }
    }

    InputModule in{};
    OutputModule out{};
    ModuleCallbacks callbacks{};
    int reserved = 0;
    std::list<std::string> names;
    TempDir dir;
};

// The file modules leave the buffer, control and caps slots null and fill get_size. Both probes
// answer 0 for a null, empty or URL name.
TEST_F(FileModulesTest, TablesLeaveTheDecoderDefaults)
{
    EXPECT_NE(in.get_size, nullptr);
    EXPECT_EQ(in.reserved, nullptr);
    EXPECT_EQ(out.get_buffer, nullptr);
    EXPECT_EQ(out.set_control, nullptr);
    EXPECT_EQ(out.get_control, nullptr);
    EXPECT_EQ(out.get_caps, nullptr);
    EXPECT_EQ(in.probe(nullptr), 0);
    EXPECT_EQ(in.probe(""), 0);
    EXPECT_EQ(out.probe("http://x/"), 0);
}

// flags starts at -1 in each case, so a query that does not fill it shows -1. This happens for the
// module-name queries and the out-of-range index. Named files report device flag 1 and the
// standard streams report 0.
TEST_F(FileModulesTest, QueriesAnswerFromTheirTables)
{
    struct Case {
        const InputModule* input;  // NULL: the output module
        int flags, index;
        int result;
        const char* name;
        const char* description;
        int device_flags;
    };
    const Case cases[] = {
        {&in, MODULE_QUERY_NAME, 0, 0, "Input From File", "Version 1.2", -1},
        {&in, MODULE_QUERY_DEVICE, 0, 0, "*", "any file name", 1},
        {&in, MODULE_QUERY_DEVICE, 1, 0, "-", "standard input", 0},
        {&in, MODULE_QUERY_DEVICE, 2, CV_ERROR_INVALID_PARAMETERS, "", "", -1},
        {nullptr, MODULE_QUERY_NAME, 0, 0, "Output To File", "Version 1.2", -1},
        {nullptr, MODULE_QUERY_DEVICE, 0, 0, "*, or raw:*", "file name (raw PCM format)", 1},
        {nullptr, MODULE_QUERY_DEVICE, 1, 0, "wav:*", "file name (WAV format)", 1},
        {nullptr, MODULE_QUERY_DEVICE, 2, 0, "-", "standard output", 0},
        {nullptr, MODULE_QUERY_DEVICE, 3, CV_ERROR_INVALID_PARAMETERS, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input ? "input " : "output ") + std::to_string(c.index));
        ModuleQueryInfo info{};
        info.index = c.index;
        info.flags = -1;
        // A null input pointer in a case selects the output module's query.
        int result = c.input ? in.query(&info, c.flags) : out.query(&info, c.flags);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_STREQ(info.description, c.description);
        EXPECT_EQ(info.flags, c.device_flags);
    }
    // The player asks for name and device count at once.
    ModuleQueryInfo info{};
    // With MODULE_QUERY_DEVICE_COUNT the count comes back in info.index. The output has 3 devices
    // and the input has 2, one more than the highest valid index in the cases above.
    EXPECT_EQ(out.query(&info, MODULE_QUERY_NAME | MODULE_QUERY_DEVICE_COUNT), 0);
    EXPECT_EQ(info.index, 3);
    EXPECT_EQ(in.query(&info, MODULE_QUERY_NAME | MODULE_QUERY_DEVICE_COUNT), 0);
    EXPECT_EQ(info.index, 2);
}

TEST_F(FileModulesTest, NewRefusesEmptyNamesAndStoresNothing)
{
    // Non-null start value, so the test does not depend on device being null beforehand.
    void* device = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(in.new_device(&device, "", 3, &callbacks, &reserved), CV_ERROR_INVALID_PARAMETERS);
    EXPECT_EQ(out.new_device(&device, nullptr, 4, &callbacks, &reserved), CV_ERROR_INVALID_PARAMETERS);
    // This third call succeeds with null callbacks. Both expected reports therefore come from the
    // first two calls, in order.
    EXPECT_EQ(out.new_device(&device, "x", 4, nullptr, &reserved), 0);  // callbacks may be absent
    out.delete_device(device);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "internal error (null params or null/empty input name)",
                           "internal error (null params or null/empty output name)",
                       }));
}

// The file holds bytes 0 to 9. After 4 bytes are read, a request for 8 with 6 left returns 0 and
// nothing partial. Seeking to 8 and reading 2 returns bytes 8 and 9, so the seek offset is
// absolute.
TEST_F(FileModulesTest, InputReadsWholeBlocksOnly)
{
    std::vector<unsigned char> bytes(10);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i);
    std::string path = dir.path("in.bin");
    ASSERT_TRUE(write_file(path, bytes));
    void* device = nullptr;
    ASSERT_EQ(in.new_device(&device, path.c_str(), 0, &callbacks, &reserved), 0);
    ASSERT_EQ(in.open(device), 0);
    EXPECT_EQ(in.can_seek(device), 1);
    EXPECT_EQ(in.get_size(device), 10);
    unsigned char buffer[8];
    EXPECT_EQ(in.read(device, buffer, 4), 4);
    EXPECT_EQ(buffer[3], 3);
    EXPECT_EQ(in.read(device, buffer, 8), 0);  // 6 left: not delivered
    EXPECT_EQ(in.seek(device, 8), 0);
    EXPECT_EQ(in.read(device, buffer, 2), 2);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(in.close(device), 0);
    in.delete_device(device);
}

TEST_F(FileModulesTest, StandardInputCannotSeekAndStaysOpen)
{
    void* device = nullptr;
    ASSERT_EQ(in.new_device(&device, "-", 0, &callbacks, &reserved), 0);
    ASSERT_EQ(in.open(device), 0);
    EXPECT_EQ(in.can_seek(device), 0);
    // Standard input reports no size (0). After close, descriptor 0 must still be valid, which
    // fcntl F_GETFD checks.
    EXPECT_EQ(in.get_size(device), 0);
    EXPECT_EQ(in.close(device), 0);
    EXPECT_NE(fcntl(0, F_GETFD), -1);
    in.delete_device(device);
}

TEST_F(FileModulesTest, OnlyRegularFilesCanSeek)
{
    // A FIFO nobody writes to opens at once (the engine must keep answering)
    // and ends; neither it nor a device can go back to re-read a header.
    std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(write_file(dir.path("empty"), {}));
    const struct {
        std::string name;
        int can_seek;
    } cases[] = {{fifo, 0}, {"/dev/zero", 0}, {dir.path("empty"), 0}};
    for (const auto& c : cases) {
        void* device = nullptr;
        ASSERT_EQ(in.new_device(&device, c.name.c_str(), 0, &callbacks, &reserved), 0);
        ASSERT_EQ(in.open(device), 0) << c.name;
        EXPECT_EQ(in.can_seek(device), c.can_seek) << c.name;
        unsigned char buffer[4];
        if (c.name == fifo) {
            // With no writer, the FIFO read returns 0 immediately rather than blocking the test.
            EXPECT_EQ(in.read(device, buffer, 4), 0);
        }
        EXPECT_EQ(in.close(device), 0);
        in.delete_device(device);
    }
}

// A missing file and a permission failure get their own codes and fixed reasons. Other open
// failures give CV_ERROR_OPEN_FAILED with the system's error text as the reason, for example a
// path through a regular file or a 5000-character name.
TEST_F(FileModulesTest, InputOpenFailuresGiveTheirCodes)
{
    struct Case {
        std::string name;
        int result;
        const char* report;
    };
    std::string missing = dir.path("missing.mp3");
    std::string folder_file = dir.path("in.bin") + "/x";  // a file used as a folder
    // The regular file is created before the cases run, so opening "in.bin/x" fails with "Not a
    // directory" rather than with file not found.
    ASSERT_TRUE(write_file(dir.path("in.bin"), {1}));
    const Case cases[] = {
        {missing, CV_ERROR_NO_SUCH_FILE, "cannot open input file (file not found)"},
        {folder_file, CV_ERROR_OPEN_FAILED, "cannot open input file (Not a directory)"},
        {std::string(5000, 'a'), CV_ERROR_OPEN_FAILED, "cannot open input file (File name too long)"},
    };
    for (const Case& c : cases) {
        reports.clear();
        void* device = nullptr;
        ASSERT_EQ(in.new_device(&device, c.name.c_str(), 2, &callbacks, &reserved), 0);
        EXPECT_EQ(in.open(device), c.result);
        EXPECT_EQ(reports, (std::vector<std::string>{c.report}));
        in.delete_device(device);
    }
    // Root ignores permission bits and could open a mode-0 file, so this case runs only for other
    // users.
    if (geteuid() != 0) {
        std::string locked = dir.path("locked.mp3");
        ASSERT_TRUE(write_file(locked, {1}));
        chmod(locked.c_str(), 0);
        void* device = nullptr;
        reports.clear();
        ASSERT_EQ(in.new_device(&device, locked.c_str(), 2, &callbacks, &reserved), 0);
        EXPECT_EQ(in.open(device), CV_ERROR_PERMISSION_DENIED);
        EXPECT_EQ(reports, (std::vector<std::string>{"cannot open input file (permission denied)"}));
        in.delete_device(device);
    }
}

// Three 4608-byte stereo frames at 44100 Hz give a file of 44 + 13824 = 13868 bytes. In the
// header, the RIFF size is 13824 + 36 and the format is 1 with 2 channels. Block align is 4 (2
// channels of 2 bytes), so the byte rate is 44100 * 4 = 176400, and the data size is 13824.
TEST_F(FileModulesTest, WavFileGetsItsHeaderRewrittenAtClose)
{
    void* device = nullptr;
    ASSERT_EQ(open_output("wav:" + dir.path("out.wav"), &device), 0);
    write_frames(device, 3, 4608, 1, 44100);
    EXPECT_EQ(out.close(device), 0);
    out.delete_device(device);

    std::vector<unsigned char> wav = read_file(dir.path("out.wav"));
    ASSERT_EQ(wav.size(), 44u + 3 * 4608);
    EXPECT_EQ(memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(wav, 4), 3u * 4608 + 36);
    EXPECT_EQ(memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1u);
    EXPECT_EQ(le16(wav, 22), 2u);
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 28), 44100u * 4);
    EXPECT_EQ(le16(wav, 32), 4u);
    EXPECT_EQ(le16(wav, 34), 16u);
    EXPECT_EQ(memcmp(wav.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(wav, 40), 3u * 4608);
    EXPECT_EQ(wav[44], 1);
    EXPECT_EQ(wav.back(), 3);
}

// Error callback that puts the numeric code in front of "message (reason)", so each case can check
// the code as well as the text.
int record_error(void*, int, int code, const char* message, const char* reason)
{
    reports.push_back(std::to_string(code) + " " + message + " (" + (reason ? reason : "") + ")");
    return 0;
}

// Writes that the system refuses (a full device, a file past the process's
// size limit) are reported and fail, and the header at close claims only
// the bytes that reached the file.
TEST_F(FileModulesTest, RefusedWritesFailAndTheHeaderClaimsOnlyWhatWasWritten)
{
    callbacks.error = record_error;
    // SIGXFSZ is ignored so that exceeding RLIMIT_FSIZE makes the write fail with "File too large"
    // instead of killing the test process. The previous action is saved so it can be put back at
    // the end.
    struct sigaction ignore{}, saved{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit drops, to 10000 bytes. The hard limit stays, so the process can raise
    // the soft limit back afterwards.
    const rlimit small = {10000, limit.rlim_max};
    const struct {
        std::string name;
        bool limited;
        const char* report;
    } cases[] = {
        {"raw:/dev/full", false, "-503 cannot write output file (No space left on device)"},
        {"wav:/dev/full", false, "-503 cannot write output file (No space left on device)"},
        {"wav:" + dir.path("limited.wav"), true, "-503 cannot write output file (File too large)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        void* device = nullptr;
        ASSERT_EQ(open_output(c.name, &device), 0);
        // The limit is applied only after open succeeds, so it affects only the writes.
        if (c.limited)
            setrlimit(RLIMIT_FSIZE, &small);
        std::vector<unsigned char> frame(4608, 7);
        int result = 0;
        // The loop makes at most five 4608-byte writes and stops at the first negative result. For
        // the limited file, 44 + 2 * 4608 = 9260 bytes fit, and the third write goes past 10000
        // and fails.
        for (int i = 0; i < 5 && result >= 0; ++i)
            result = out.write(device, frame.data(), 4608, 2, 1, 44100);
        // The limit is restored before any assertion, so an ASSERT that returns early cannot leave
        // the process limited.
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_EQ(result, CV_ERROR_WRITE_FAILED);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), c.report);
        EXPECT_EQ(out.close(device), 0);
        out.delete_device(device);
        // The file stops at exactly 10000 bytes. The header rewritten at close counts what reached
        // the file: 10000 - 44 = 9956 data bytes and a RIFF size of 10000 - 8 = 9992.
        if (c.limited) {
            std::vector<unsigned char> wav = read_file(dir.path("limited.wav"));
            ASSERT_EQ(wav.size(), 10000u);
            EXPECT_EQ(le32(wav, 40), 10000u - 44);
            EXPECT_EQ(le32(wav, 4), 10000u - 8);
        }
    }
    // Restores the saved SIGXFSZ action for the rest of the test run.
    sigaction(SIGXFSZ, &saved, nullptr);
}

// The first frame is 1152 bytes of mono at 22050 Hz and the second is stereo at 44100 Hz. The
// header keeps 1 channel and 22050 Hz. Its byte rate is 22050 * 2 = 44100, and the data size
// counts both frames: 1152 + 4608 = 5760.
TEST_F(FileModulesTest, WavHeaderKeepsTheFirstFramesFormat)
{
    void* device = nullptr;
    ASSERT_EQ(open_output("wav:" + dir.path("mono.wav"), &device), 0);
    write_frames(device, 1, 1152, 0, 22050);
    write_frames(device, 1, 4608, 1, 44100);
    out.close(device);
    out.delete_device(device);
    std::vector<unsigned char> wav = read_file(dir.path("mono.wav"));
    ASSERT_EQ(wav.size(), 44u + 1152 + 4608);
    EXPECT_EQ(le16(wav, 22), 1u);
    EXPECT_EQ(le32(wav, 24), 22050u);
    EXPECT_EQ(le32(wav, 28), 44100u);
    EXPECT_EQ(le32(wav, 40), 1152u + 4608);
}

// With no writes, the file is only a header with stereo, 44100 Hz, data size 0 and a RIFF size of
// 36.
TEST_F(FileModulesTest, WavWithoutWritesHoldsOnlyAHeader)
{
    void* device = nullptr;
    ASSERT_EQ(open_output("wav:" + dir.path("empty.wav"), &device), 0);
    out.close(device);
    out.delete_device(device);
    std::vector<unsigned char> wav = read_file(dir.path("empty.wav"));
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 4), 36u);
    EXPECT_EQ(le16(wav, 22), 2u);
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 40), 0u);
}

TEST_F(FileModulesTest, OtherPrefixesWriteHeaderlessPcm)
{
    // Only "wav:" adds a header. Each of these prefixes is stripped from the name, and the file
    // holds just the 200 PCM bytes.
    const char* prefixes[] = {"", "raw:", "aiff:", "sun:"};
    for (const char* prefix : prefixes) {
        SCOPED_TRACE(prefix);
        // Each case gets its own file, named from the prefix without its colon. For example,
        // "raw:" gives "out-raw" and the empty prefix gives "out-none".
        std::string file = dir.path(std::string("out-") + (prefix[0] ? std::string(prefix, strlen(prefix) - 1) : "none"));
        void* device = nullptr;
        ASSERT_EQ(open_output(prefix + file, &device), 0);
        write_frames(device, 2, 100, 1, 44100);
        out.close(device);
        out.delete_device(device);
        std::vector<unsigned char> pcm = read_file(file);
        ASSERT_EQ(pcm.size(), 200u);
        EXPECT_EQ(pcm[0], 1);
        EXPECT_EQ(pcm[199], 2);
    }
}

TEST_F(FileModulesTest, OutputOpenFailuresGiveTheirCodes)
{
    void* device = nullptr;
    // An empty path after "wav:" and a path under a missing directory both fail in open.
    // delete_device is still called on the device that new_device gave.
    EXPECT_EQ(open_output("wav:", &device), CV_ERROR_OPEN_FAILED);
    out.delete_device(device);
    EXPECT_EQ(open_output(dir.path("no/such/dir.pcm"), &device), CV_ERROR_OPEN_FAILED);
    out.delete_device(device);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "cannot open output file (No such file or directory)",
                           "cannot open output file (No such file or directory)",
                       }));
}

// wav:- on a pipe: the header goes out with the first write and cannot be
// rewritten. Runs in a child whose standard output is the pipe.
TEST_F(FileModulesTest, WavToAPipeKeepsTheFirstHeader)
{
    // The child redirects descriptor 1 to the pipe. This keeps the test runner's own standard
    // output untouched.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        void* device = nullptr;
        if (open_output("wav:-", &device) != 0)
            _exit(1);
        write_frames(device, 2, 8, 1, 48000);
        out.close(device);
        // _exit does not flush stdio buffers, so stdout is closed explicitly to push out anything
        // still held there.
        fclose(stdout);
        _exit(0);
    }
    // The parent closes its copy of the write end. Without this, read would never see end of file
    // after the child exits, and the loop would block.
    close(fds[1]);
    std::vector<unsigned char> bytes;
    unsigned char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Status 0 means the child ran to _exit(0). A failed open would have given _exit(1).
    ASSERT_EQ(status, 0);
    // Two 8-byte frames follow the 44-byte header. That header still claims a data size of 0 and a
    // RIFF size of 36, the values it had before any data.
    ASSERT_EQ(bytes.size(), 44u + 16);
    EXPECT_EQ(le32(bytes, 4), 36u);
    EXPECT_EQ(le32(bytes, 24), 48000u);
    EXPECT_EQ(le32(bytes, 40), 0u);
}

}  // namespace
