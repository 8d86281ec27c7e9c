/*
 * Runs the player program as a child process for GUI tests and drives it. PlayerProcess can first
 * start a sound server, then spawns the player with that server's client environment and its own
 * HOME, waits for its top-level window and reads its widget tree; clicks, LED reading and title
 * checks all go through that tree. Invocation runs a short-lived second copy of the player with
 * standard output and error captured in temporary files, which RunToEnd waits for and reads. Both
 * kinds of child lead their own process group, so a kill sent to the negative pid also reaches
 * what they started.
 */
#include "player_process.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "../audio/sound_server.h"
#include "globals.h"
#include "gui_harness.h"
#include "led_panel.h"

namespace {

long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Forks and execs program with args and the current environment plus extra,
// in `workDir` (empty: the current one); standard input, output and error
// from and to the given descriptors (-1: unchanged).
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            int out, int err, int in = -1, const std::string& workDir = "") {
    pid_t pid = fork();
    if (pid != 0) return pid;
    // The child's group id equals its pid, which is why Kill and Invocation signal -pid_ to reach
    // the whole group.
    setpgid(0, 0);
    // A failed chdir exits with 126 and a failed exec with 127, so the two show up as different
    // statuses.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    // putenv keeps the pointer it is given, so each entry gets its own copy that lasts until exec.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(strdup(program.c_str()));
    for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// The whole file; pread leaves the offset alone, which a running writer shares.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) text.append(buffer, n);
    return text;
}

// Polls without blocking and runs PumpFor(10) between tries. It returns the exit code, or 128 plus
// the signal (SIGKILL, 9, gives 137), and -1 on timeout or when waitpid fails, for example because
// the child was already reaped.
int WaitPid(pid_t pid, int timeoutMs) {
    long deadline = NowMs() + timeoutMs;
    int status;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 || NowMs() >= deadline) return -1;
        PumpFor(10);
    }
}

// Red pixels (lit LED segments) in a rectangle of window `led`.
int RedPixels(Window led, int x, int y, int w, int h) {
    XImage* image = XGetImage(display, led, x, y, w, h, AllPlanes, ZPixmap);
    if (!image) return -1;
    int red = 0;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            if (XGetPixel(image, i, j) == 0xff0000) red++;
    XDestroyImage(image);
    return red;
}

}  // namespace

std::string PlayerProgram() {
    return std::string(OSTREL_BINARY_DIR) + "/frontend/ostrel";
}

std::string SharedPlayerProgram() {
    return std::string(OSTREL_BINARY_DIR) + "/frontend/ostrel-shared";
}

PlayerProcess::PlayerProcess() = default;

PlayerProcess::~PlayerProcess() {
    Kill();
    if (sound_) sound_->Stop();
}

void PlayerProcess::Kill() {
    // Running reaps a child that has already exited, so only a live player is signalled and waited
    // for.
    if (pid_ > 0 && Running()) {
        kill(-pid_, SIGKILL);
        WaitPid(pid_, 2000);
    }
}

bool PlayerProcess::StartSound() {
    sound_.reset(new SoundServer());
    if (!sound_->Start()) {
        why_ = sound_->why();
        return false;
    }
    return true;
}

bool PlayerProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                          int timeoutMs, const std::string& program) {
    std::vector<std::string> env;
    if (sound_)
        for (const std::string& e : sound_->ClientEnvironment()) env.push_back(e);
    // After the sound server's HOME: the player's home holds its preferences.
    env.push_back("HOME=" + home_.path);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    pid_ = Spawn(program.empty() ? PlayerProgram() : program, args, env, -1, error_, input_, workDir_);
    long deadline = NowMs() + timeoutMs;
    // Ends early if the player exits. Finding the window is not enough: its widget tree must also
    // be read.
    while (NowMs() < deadline && Running()) {
        shell_ = FindTopLevelByName(display, "Ostrel", 200, false);  // not one of its boxes
        if (shell_ && ReadWidgets()) return true;
    }
    why_ = "the player's main window did not appear";
    return false;
}

int PlayerProcess::RunToEnd(const std::vector<std::string>& args, const std::string& home, std::string* out,
                            std::string* err, int timeoutMs, const std::vector<std::string>& extraEnv) {
    Invocation invocation(args, home, "", extraEnv);
    int status = invocation.Wait(timeoutMs);
    if (out) *out = invocation.Out();
    if (err) *err = invocation.Err();
    return status;
}

Invocation::Invocation(const std::vector<std::string>& args, const std::string& home, const std::string& workDir,
                       const std::vector<std::string>& extraEnv)
    : out_(tmpfile()), err_(tmpfile()) {
    std::vector<std::string> env = {"HOME=" + home};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    pid_ = Spawn(PlayerProgram(), args, env, fileno(out_), fileno(err_), -1, workDir);
}

Invocation::~Invocation() {
    // A negative status_ means the child has not been reaped yet, so its group is killed and
    // reaped here.
    if (status_ < 0 && pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    fclose(out_);
    fclose(err_);
}

bool Invocation::Ended() {
    int status;
    // The status is cached, so later calls need no more waitpid.
    if (status_ < 0 && waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_ >= 0;
}

int Invocation::Wait(int timeoutMs) {
    if (status_ >= 0) return status_;
    status_ = WaitPid(pid_, timeoutMs);
    // On timeout the group is killed and reaped, and pid_ becomes -1 so the destructor kills
    // nothing more.
    if (status_ < 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    return status_;
}

std::string Invocation::Out() {
    return ReadAll(fileno(out_));
}

std::string Invocation::Err() {
    return ReadAll(fileno(err_));
}

bool PlayerProcess::ReadWidgets() {
    widgets.clear();
    return shell_ && EditresWidgetTree(display, shell_, &widgets, 3000);
}

unsigned long PlayerProcess::WidgetWindow(const std::string& suffix) {
    const RemoteWidget* w = FindRemoteWidget(widgets, suffix);
    // A widget whose window value is 2 or less counts as having no window and gives 0.
    return w && w->window > 2 ? w->window : 0;
}

bool PlayerProcess::Click(const std::string& suffix, int button) {
    Window w = WidgetWindow(suffix);
    if (w == 0) return false;
    ClickWindow(w, button);
    return true;
}

int PlayerProcess::LedState() {
    const RemoteWidget* w = FindRemoteWidget(widgets, "driver_frame.drawing_area");
    if (!w) return -1;
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display, w->window, &root, &x, &y, &width, &height, &border, &depth);
    LedLayout layout = LedComputeLayout(width, LedBuiltinSizes());
    // Two 10x13 areas at y 12 and 26: 1 if only the top has red, 0 if only the bottom, 3 if
    // neither, and 2 if both or if a pixel read fails.
    int top = RedPixels(w->window, layout.stateIconX, 12, 10, 13);
    int bottom = RedPixels(w->window, layout.stateIconX, 12 + 14, 10, 13);
    if (top > 0 && bottom == 0) return 1;
    if (bottom > 0 && top == 0) return 0;
    if (top == 0 && bottom == 0) return 3;
    return 2;
}

std::string PlayerProcess::Title() {
    return WindowName(display, shell_);
}

bool PlayerProcess::WaitTitle(const std::string& title, int timeoutMs) {
    return PumpUntil([&] { return Title() == title; }, timeoutMs);
}

int PlayerProcess::WaitExit(int timeoutMs) {
    int status = WaitPid(pid_, timeoutMs);
    // On timeout pid_ is kept, so Kill and the destructor can still end the player.
    if (status >= 0) pid_ = -1;
    return status;
}

bool PlayerProcess::Running() {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void PlayerProcess::StartCapture() {
    if (sound_) sound_->StartCapture();
}

std::vector<short> PlayerProcess::StopCapture() {
    std::vector<short> samples;
    // Converts each int16_t sample to short one at a time.
    if (sound_)
        for (int16_t s : sound_->StopCapture()) samples.push_back(s);
    return samples;
}
