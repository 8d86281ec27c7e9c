// The real player program under test, run from outside as a user runs it: on
// the test's X server, with a HOME of its own, its sound going to a private
// sound server whose pipe sink the test reads. Its widgets are found through
// the editres protocol and driven with real input.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "editres_client.h"

class SoundServer;

class PlayerProcess {
public:
    PlayerProcess();
    ~PlayerProcess();  // kills the program if it still runs

    // Starts the sound server; false with why() filled when it cannot run.
    bool StartSound();
    // Starts `program` (default: the static ostrel) with args; extra
    // environment entries NAME=value. Waits for the main window (timeoutMs).
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
               int timeoutMs = 15000, const std::string& program = "");
    // Runs the program to its end without waiting for a window (a second
    // invocation, "-h"): its exit status, standard output and error.
    static int RunToEnd(const std::vector<std::string>& args, const std::string& home, std::string* out,
                        std::string* err, int timeoutMs = 15000, const std::vector<std::string>& extraEnv = {});

    // Refreshes the widget tree; false when the program did not answer.
    bool ReadWidgets();
    // The window of the widget whose full name ends with `suffix` (0 if none).
    unsigned long WidgetWindow(const std::string& suffix);
    // Real pointer click in the middle of that widget's window.
    bool Click(const std::string& suffix, int button = 1);

    std::string Title();
    bool WaitTitle(const std::string& title, int timeoutMs = 10000);
    // Waits for the program's end: its exit status, or -1 on time-out.
    int WaitExit(int timeoutMs = 10000);
    bool Running();

    void StartCapture();
    std::vector<short> StopCapture();

    const std::string& home() const { return home_; }
    const std::string& why() const { return why_; }
    pid_t pid() const { return pid_; }
    unsigned long shell() const { return shell_; }
    std::vector<RemoteWidget> widgets;

private:
    std::unique_ptr<SoundServer> sound_;
    std::string home_;
    std::string why_;
    pid_t pid_ = -1;
    unsigned long shell_ = 0;
};

// Path of the static player program and of the shared one.
std::string PlayerProgram();
std::string SharedPlayerProgram();
