/*
 * Runs a private pulseaudio process for sound tests and records what it plays. Launch finds the
 * program and the preload library, makes a fresh temporary folder for its socket, pipe sink and
 * log, forks the server and polls until the socket answers and the fifo exists. ClientEnvironment
 * gives the entries that point a test program at this server. StartCapture opens the fifo and
 * starts a reader thread that appends bytes to captured_; StopCapture stops and joins that thread
 * and returns the bytes as 16-bit samples. Stop ends any capture, terminates the process and
 * deletes the folder, and the destructor calls it.
 */
#include "sound_server.h"

#include "../required_servers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Read by environment_with, which copies the parent's entries into each child.
extern "C" char** environ;

// The first executable named `name` on PATH, or "".
std::string find_on_path(const char* name)
{
    const char* path = getenv("PATH");
    // An unset PATH falls back to two fixed directories; entries are tried in order and the first
    // executable match wins.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// The pointers point into the strings' own buffers and end with nullptr as execve needs, so
// `strings` must outlive the result and must not be resized.
std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The current environment with `extra` entries replacing those of the same name.
std::vector<std::string> environment_with(const std::vector<std::string>& extra)
{
    std::vector<std::string> env = extra;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        // The name keeps its '=' so a prefix match is exact: for entry "HOME=/root" the name is
        // "HOME=", extra "HOME=/tmp/x" starts with it and the inherited entry is dropped, while
        // "HOMEDIR=..." would not match.
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    return env;
}

// Waits up to timeout_ms for the child; its status, or -1 after a kill.
int wait_child(pid_t pid, int timeout_ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    // WNOHANG returns 0 while the child runs, so the loop checks the deadline every 20 ms instead
    // of blocking.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // The killed child is reaped so it does not remain a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(20000);
    }
    // A child ended by a signal also gives -1, the same as a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool socket_answers(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // A successful connect means the server is listening; the probe socket is closed at once.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

SoundServer::~SoundServer()
{
    Stop();
}

std::string SoundServer::preload_library()
{
    const std::string candidates[] = {
        std::string("/usr/lib/") + OSTREL_MULTIARCH + "/pulseaudio/libpulsedsp.so",
        "/usr/lib/pulseaudio/libpulsedsp.so",
        "/usr/lib64/pulseaudio/libpulsedsp.so",
    };
    for (const std::string& c : candidates)
        if (access(c.c_str(), R_OK) == 0)
            return c;
    return "";
}

bool SoundServer::Start()
{
    if (Launch())
        return true;
    MissingServer("A sound server (" + why_ + ")");
    return false;
}

bool SoundServer::Launch()
{
    std::string server = find_on_path("pulseaudio");
    if (server.empty()) {
        why_ = "no pulseaudio program (Debian packages pulseaudio, pulseaudio-utils)";
        return false;
    }
    if (preload_library().empty()) {
        why_ = "no OSS emulation library libpulsedsp.so (Debian package pulseaudio-utils)";
        return false;
    }
    // mkdtemp fills in the X's in place. HOME and XDG_RUNTIME_DIR point to this folder so the
    // server keeps its state out of the user's own.
    char folder[] = "/tmp/ostrel-sound-XXXXXX";
    if (!mkdtemp(folder)) {
        why_ = "no temporary folder";
        return false;
    }
    folder_ = folder;
    std::string log = folder_ + "/server.log";
    // --daemonize=no keeps the server as this child, so pid_ can be polled and signalled, and
    // --exit-idle-time=-1 keeps it running between tests.
    std::vector<std::string> args = {
        server,
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--disable-shm=yes",
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + folder_ + "/native",
        "-L",
        "module-pipe-sink sink_name=cap file=" + folder_ +
            "/sink.fifo format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes",
    };
    std::vector<std::string> env = environment_with({"HOME=" + folder_, "XDG_RUNTIME_DIR=" + folder_});
    pid_ = fork();
    if (pid_ == 0) {
        // The server's output goes to the log so that why_ can quote it when the start fails.
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv = c_strings(args);
        std::vector<char*> envp = c_strings(env);
        execve(server.c_str(), argv.data(), envp.data());
        // _exit skips the parent's exit handlers and stdio buffers, which the forked copy shares.
        _exit(127);
    }
    if (pid_ < 0) {
        why_ = "fork failed";
        return false;
    }
    // 500 tries at 20 ms each is the 10 s the message states, and both the socket and the fifo
    // must exist.
    for (int i = 0; i < 500; i++) {
        if (socket_answers(folder_ + "/native") && access((folder_ + "/sink.fifo").c_str(), F_OK) == 0)
            return true;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped here, so pid_ is reset and Stop will not signal a pid
            // that may have been reused.
            pid_ = -1;
            why_ = "the sound server exited at start: " + file_text(log);
            return false;
        }
        usleep(20000);
    }
    // The log is read before Stop, because Stop deletes the folder that holds it.
    why_ = "the sound server did not answer within 10 s: " + file_text(log);
    Stop();
    return false;
}

void SoundServer::Stop()
{
    // The reader thread must be joined first, because destroying a joinable std::thread calls
    // std::terminate.
    if (reader_.joinable())
        StopCapture();
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // SIGTERM gets 5 s, after which wait_child sends SIGKILL.
        if (wait_child(pid_, 5000) < 0)
            fprintf(stderr, "sound server %d did not stop on SIGTERM\n", static_cast<int>(pid_));
        pid_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

std::vector<std::string> SoundServer::ClientEnvironment() const
{
    // An existing value is kept and the flag is appended after it, so "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    return {
        "LD_PRELOAD=" + preload_library(),
        "PULSE_SERVER=unix:" + folder_ + "/native",
        "XDG_RUNTIME_DIR=" + folder_,
        "HOME=" + folder_,
        // A sanitized program would refuse to start with a library ahead of its runtime.
        "ASAN_OPTIONS=" + (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0",
    };
}

void SoundServer::StartCapture()
{
    captured_.clear();
    stop_ = false;
    // O_NONBLOCK lets a reader open a fifo that has no writer yet without waiting.
    fifo_ = open((folder_ + "/sink.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    reader_ = std::thread([this] {
        unsigned char buffer[65536];
        while (!stop_) {
            pollfd p = {fifo_, POLLIN, 0};
            // The 50 ms poll limits how long StopCapture waits for the join after it sets stop_.
            ssize_t n = poll(&p, 1, 50) > 0 ? read(fifo_, buffer, sizeof buffer) : 0;
            if (n > 0)
                captured_.insert(captured_.end(), buffer, buffer + n);
        }
    });
}

std::vector<int16_t> SoundServer::StopCapture()
{
    // stop_ is atomic, so the reader sees it within one poll timeout; captured_ is read only after
    // the join.
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
    if (fifo_ >= 0)
        close(fifo_);
    // fifo_ is reset so a second call does not close the descriptor again.
    fifo_ = -1;
    // Bytes are copied two by two in host byte order, and an odd last byte is dropped, so 5 bytes
    // give 2 samples.
    std::vector<int16_t> samples(captured_.size() / 2);
    memcpy(samples.data(), captured_.data(), samples.size() * 2);
    return samples;
}

int run_program(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extra, const std::string& out_path, int timeout_s)
{
    // argv[0] is the program's own path.
    std::vector<std::string> argv_strings = {program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env = environment_with(extra);
    pid_t pid = fork();
    if (pid == 0) {
        // Only standard output goes to the file; standard error stays with the test.
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        std::vector<char*> argv = c_strings(argv_strings);
        std::vector<char*> envp = c_strings(env);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    return wait_child(pid, timeout_s * 1000);
}

long first_sound(const std::vector<int16_t>& samples)
{
    // Samples alternate left and right, so i/2 is the frame: {0,0,0,5} gives frame 1. An unpaired
    // last sample is ignored.
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        if (samples[i] != 0 || samples[i + 1] != 0)
            return static_cast<long>(i / 2);
    return -1;
}
