/*
 * Implements the launch fixtures on the Linux /proc file system and POSIX descriptors.
 * RecordingCommand writes a shell script whose runs put their pid, parent, process group and
 * arguments into a temporary file renamed to record, so Ran sees either no record or a whole one.
 * Wait pumps events until then and parses it. The process queries all read /proc/<pid>/stat
 * through ReadStat. StderrCapture points descriptor 2 at a temporary file while it lives.
 */
#include "launch_fixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine_test_util.h"
#include "globals.h"
#include "gui_harness.h"
#include "preferences.h"

namespace {

// The state and parent in /proc/<pid>/stat (after the name in parentheses).
bool ReadStat(pid_t pid, char* state, pid_t* ppid) {
    std::string stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
    // The name may hold spaces or ')', so parsing starts after the last ')': "12 (a) b) S 1" gives
    // state 'S' and parent 1; text without ')' gives false.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    int parent = 0;
    if (sscanf(stat.c_str() + close + 1, " %c %d", state, &parent) != 2) return false;
    *ppid = parent;
    return true;
}

}  // namespace

RecordingCommand::RecordingCommand() : path(home.path + "/record_command") {
    std::ofstream script(path);
    // Fields 3 and 4 after the ')' are the parent and process group; writing record.tmp and then
    // moving it keeps a half-written record from being read.
    script << "#!/bin/sh\n"
              "out='" << home.path << "'\n"
              "{\n"
              "  echo $$\n"
              "  cut -d')' -f2 /proc/$$/stat | cut -d' ' -f3,4\n"
              "  for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
              "} > \"$out/record.tmp\"\n"
              "mv \"$out/record.tmp\" \"$out/record\"\n";
    script.close();
    chmod(path.c_str(), 0755);
}

bool RecordingCommand::Ran() const {
    return access((home.path + "/record").c_str(), F_OK) == 0;
}

bool RecordingCommand::Wait(CommandRecord* record, int timeoutMs) {
    if (!PumpUntil([this] { return Ran(); }, timeoutMs)) return false;
    std::istringstream lines(read_text_file(home.path + "/record"));
    std::string line;
    std::getline(lines, line);
    // Line one is the pid, line two "ppid pgid", and each further line one argument.
    record->pid = atoi(line.c_str());
    std::getline(lines, line);
    sscanf(line.c_str(), "%d %d", &record->ppid, &record->pgid);
    record->args.clear();
    while (std::getline(lines, line)) record->args.push_back(line);
    return true;
}

void RecordingCommand::UsePreferences() {
    home.Enter();
    // Settings made on the old store are lost, so callers set theirs after this call.
    delete preferences;
    StartPreferences();
}

std::vector<pid_t> ZombieChildren() {
    std::vector<pid_t> zombies;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return zombies;
    while (struct dirent* entry = readdir(proc)) {
        pid_t pid = atoi(entry->d_name);
        char state = 0;
        pid_t parent = 0;
        // Entries such as "." or "self" give atoi 0 and are skipped.
        if (pid > 0 && ReadStat(pid, &state, &parent) && parent == getpid() && state == 'Z') zombies.push_back(pid);
    }
    closedir(proc);
    return zombies;
}

pid_t ParentOf(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    return ReadStat(pid, &state, &parent) ? parent : 0;
}

StderrCapture::StderrCapture() {
    char pattern[] = "/tmp/ostrel-stderr-XXXXXX";
    int fd = mkstemp(pattern);
    file = pattern;
    // Flushing first sends already buffered text to the real standard error; fd is closed because
    // descriptor 2 now refers to the file.
    fflush(stderr);
    saved = dup(2);
    dup2(fd, 2);
    close(fd);
}

StderrCapture::~StderrCapture() {
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    unlink(file.c_str());
}

std::string StderrCapture::Text() const {
    // Flushing makes this process's buffered writes part of the text read back.
    fflush(stderr);
    return read_text_file(file);
}

bool StderrCapture::WaitFor(const std::string& part, int timeoutMs) const {
    return PumpUntil([&] { return Text().find(part) != std::string::npos; }, timeoutMs);
}

bool ProcessEnded(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    return !ReadStat(pid, &state, &parent) || state == 'Z';
}
