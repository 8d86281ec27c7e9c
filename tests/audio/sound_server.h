// A private PulseAudio server for sound tests: user mode, anonymous access on
// a socket in a temporary folder, and one pipe sink (44.1 kHz, 16-bit stereo)
// whose fifo receives exactly the samples played. Programs reach its OSS
// emulation by preloading the library that preload_library() names.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class SoundServer {
public:
    ~SoundServer();

    // Starts the server and waits (at most 10 s) for its socket. false with
    // why() filled when the server or the OSS emulation is not available;
    // then under CI=true the test has also failed.
    bool Start();
    void Stop();
    const std::string& why() const { return why_; }
    const std::string& folder() const { return folder_; }

    // The OSS emulation library of the server, or "" when it is not installed.
    static std::string preload_library();

    // Environment entries (NAME=value) that send a program's sound here
    // through the preloaded emulation.
    std::vector<std::string> ClientEnvironment() const;

    // Collects what the sink plays from StartCapture to StopCapture.
    void StartCapture();
    std::vector<int16_t> StopCapture();

private:
    bool Launch();  // Start without the CI rule

    std::string folder_;
    std::string why_;
    pid_t pid_ = -1;
    int fifo_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::vector<unsigned char> captured_;
};

// Runs program with args, the current environment plus extra, standard output
// into out_path; kills it after timeout_s seconds. Its exit status, or -1
// when it could not run or was killed.
int run_program(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extra, const std::string& out_path, int timeout_s);

// Offset of the first frame (left/right pair) that is not silent; -1 if none.
long first_sound(const std::vector<int16_t>& samples);
