// Holds a UDP port of the machine, as a running player holds the radio's, while
// a command runs; for the check that tests in private networks do not mind.
//
//   port_holder PORT COMMAND [ARG...]
//
// Binds 0.0.0.0:PORT (which takes every address's PORT), runs the command and
// exits with its status. A port that another program already holds is held
// all the same: the command runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: port_holder PORT COMMAND [ARG...]\n");
        return 2;
    }
    int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(atoi(argv[1]));
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (holder < 0 || (bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 && errno != EADDRINUSE)) {
        fprintf(stderr, "port_holder: cannot bind UDP port %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a killed check leaves nothing behind
        execvp(argv[2], argv + 2);
        fprintf(stderr, "port_holder: cannot run %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
