// The real player program under test, run from outside as a user runs it: on
// the test's X server, with a HOME of its own, its sound going to a private
// sound server whose pipe sink the test reads. Its widgets are found through
// the editres protocol and driven with real input.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editres_client.h"
#include "test_home.h"

class SoundServer;

class PlayerProcess {
public:
    PlayerProcess();
    ~PlayerProcess();  // kills the program if it still runs
    // Kills the program (its whole process group) if it still runs.
    void Kill();

    // Starts the sound server; false with why() filled when it cannot run.
    bool StartSound();
    // The program's standard input from `fd` (default: the test's own).
    void SetStandardInput(int fd) { input_ = fd; }
    // The program's standard error to `fd` (default: the test's own).
    void SetStandardError(int fd) { error_ = fd; }
    // The program's working directory (default: the test's own).
    void SetWorkingDirectory(const std::string& dir) { workDir_ = dir; }
    // Starts `program` (default: the static ostrel) with args; extra
    // environment entries NAME=value. Waits for the main window (timeoutMs).
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
               int timeoutMs = 15000, const std::string& program = "");
    // Runs the program to its end without waiting for a window (a second
    // invocation, "-h"): its exit status (-1: killed after timeoutMs),
    // standard output and error.
    static int RunToEnd(const std::vector<std::string>& args, const std::string& home, std::string* out,
                        std::string* err, int timeoutMs = 15000, const std::vector<std::string>& extraEnv = {});

    // Refreshes the widget tree; false when the program did not answer.
    bool ReadWidgets();
    // The window of the widget whose full name ends with `suffix` (0 if none).
    unsigned long WidgetWindow(const std::string& suffix);
    // Real pointer click in the middle of that widget's window.
    bool Click(const std::string& suffix, int button = 1);

    // Which of the LED display's state signs is lit: 1 the play triangle, 0
    // the pause sign, 3 neither (2 both, -1 no display among the widgets read).
    int LedState();

    std::string Title();
    bool WaitTitle(const std::string& title, int timeoutMs = 10000);
    // Waits for the program's end: its exit status, or -1 on time-out.
    int WaitExit(int timeoutMs = 10000);
    bool Running();

    void StartCapture();
    std::vector<short> StopCapture();

    const std::string& home() const { return home_.path; }
    const std::string& why() const { return why_; }
    pid_t pid() const { return pid_; }
    unsigned long shell() const { return shell_; }
    std::vector<RemoteWidget> widgets;

private:
    std::unique_ptr<SoundServer> sound_;
    TestHome home_;  // with its preferences folder: no start-up question
    std::string why_;
    pid_t pid_ = -1;
    int input_ = -1;
    int error_ = -1;
    std::string workDir_;
    unsigned long shell_ = 0;
};

// The player program run in the background without waiting for a window (a
// second invocation), with a HOME and a working directory of the test's: its
// output can be read while it runs.
class Invocation {
public:
    // Empty `workDir`: the test's own working directory.
    Invocation(const std::vector<std::string>& args, const std::string& home, const std::string& workDir = "",
               const std::vector<std::string>& extraEnv = {});
    ~Invocation();  // kills the program if it still runs

    // Whether it has ended (without waiting).
    bool Ended();
    // Waits for its end: its exit status, or -1 after timeoutMs (it is then killed).
    int Wait(int timeoutMs = 15000);
    // What it wrote so far on standard output and error.
    std::string Out();
    std::string Err();

private:
    pid_t pid_ = -1;
    int status_ = -1;
    FILE* out_;
    FILE* err_;
};

// Path of the static player program and of the shared one.
std::string PlayerProgram();
std::string SharedPlayerProgram();
