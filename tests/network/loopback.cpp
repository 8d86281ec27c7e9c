/*
 * Provides loopback TCP and UDP helpers and the test servers built on them. LoopbackServer owns a
 * listening socket on a kernel-chosen port and runs the derived run() on its own thread. run()
 * takes connections from accept_connection(), which polls so that a stop() is noticed within about
 * 50 ms. ScriptedServer replays fixed byte steps on each connection and records the requests under
 * a mutex, while ScriptedFtpServer speaks a small FTP dialogue and drives an active-mode data
 * connection. FtpServer instead forks a Python server and learns its port from the first line the
 * child prints, and PrivateHosts bind-mounts a temporary hosts copy inside a new mount namespace.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
// One lock shared by every ScriptedServer; it keeps the server thread's push_back and requests()
// on the test thread from overlapping.
std::mutex requests_mutex;

sockaddr_in loopback_address(int port)
{
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    return address;
}
}  // namespace

// Binding to port 0 lets the kernel pick a free port, which getsockname then reports. If any step
// fails, the socket is closed, -1 is returned and *port is left untouched.
int loopback_listen(int* port, int backlog)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(fd, backlog) < 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// The socket is left unbound; the kernel gives it a source port on the first sendto.
int loopback_udp_sender()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

// True only when the whole datagram went out in one sendto. An empty string sends a zero-length
// datagram, which succeeds when sendto returns 0.
bool loopback_udp_send(int fd, int port, const std::string& datagram)
{
    sockaddr_in address = loopback_address(port);
    return sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                  sizeof address) == static_cast<ssize_t>(datagram.size());
}

// On a failed listen, listener_ stays -1 and port_ stays 0. The thread is not started here: run()
// is pure virtual until the derived constructor has finished, so that constructor calls start().
LoopbackServer::LoopbackServer()
{
    listener_ = loopback_listen(&port_);
}

LoopbackServer::~LoopbackServer()
{
    if (listener_ >= 0)
        close(listener_);
}

// done_ is set only after run() returns, so finish() can poll it without joining the thread.
void LoopbackServer::start()
{
    thread_ = std::thread([this] {
        run();
        done_ = true;
    });
}

// run() sees stop_ at its next poll or pause; the join then waits for it to return.
void LoopbackServer::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

// Sleeps in 10 ms steps, so the default 5000 allows 500 checks; with a timeoutMs of 0 it returns
// done_ at once.
bool LoopbackServer::finish(int timeoutMs)
{
    for (int waited = 0; !done_ && waited < timeoutMs; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done_;
}

// Polls with a 50 ms timeout instead of blocking in accept, so stop() is noticed between polls.
// Poll errors and timeouts just loop again, while accept's own -1 is passed back as is.
int LoopbackServer::accept_connection()
{
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0)
            return accept(listener_, nullptr, nullptr);
    }
    return -1;
}

// start() comes last, after scripts_ and speaksFirst_ are set, because run() reads both on the new
// thread.
ScriptedServer::ScriptedServer(std::vector<std::vector<ServerStep>> scripts, bool speaksFirst)
    : scripts_(std::move(scripts)), speaksFirst_(speaksFirst)
{
    start();
}

// Returns a copy taken under the lock, since the server thread may still be appending.
std::vector<std::string> ScriptedServer::requests()
{
    std::lock_guard<std::mutex> lock(requests_mutex);
    return requests_;
}

// Reads one byte at a time so that, in head mode, nothing past the empty line is consumed. It
// stops at 65536 bytes, on stop(), on a poll error, or when read does not return one byte (peer
// closed or error). A poll timeout just checks stop_ again.
void ScriptedServer::read_request(int connection, std::string* request, bool headOnly)
{
    char c;
    // The head check runs before each read, so for "GET / HTTP/1.1\r\n\r\n" the loop ends right
    // after the final LF.
    while (request->size() < 65536 && !(headOnly && request->find("\r\n\r\n") != std::string::npos)) {
        pollfd p{connection, POLLIN, 0};
        if (stop_ || poll(&p, 1, 50) < 0)
            break;
        if (p.revents == 0)
            continue;
        if (read(connection, &c, 1) != 1)
            break;
        *request += c;
    }
}

// Each script serves one accepted connection, in order; if accept_connection returns -1 after
// stop(), the remaining scripts are skipped. A failed send drops the rest of that script's steps,
// but the request is still recorded and the connection closed.
void ScriptedServer::run()
{
    for (const auto& script : scripts_) {
        int connection = accept_connection();
        if (connection < 0)
            break;
        std::string request;
        if (!speaksFirst_)
            read_request(connection, &request, true);
        for (const ServerStep& step : script) {
            // MSG_NOSIGNAL turns a send to a closed client into an EPIPE error instead of a
            // SIGPIPE that would end the test process. A step with no bytes only pauses.
            if (!step.bytes.empty() && send(connection, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0)
                break;
            // Pauses in 10 ms slices so stop() cuts them short.
            for (int waited = 0; waited < step.pauseMs && !stop_; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A server that speaks first reads only after its steps, and then until the client closes.
        if (speaksFirst_)
            read_request(connection, &request, false);
        {
            std::lock_guard<std::mutex> lock(requests_mutex);
            requests_.push_back(request);
        }
        close(connection);
    }
}

// With status "HTTP/1.1 200 OK" and headers {"Content-Length: 3"}, this yields "HTTP/1.1 200
// OK\r\nContent-Length: 3\r\n\r\n"; the last CRLF is the empty line that ends the head.
std::string http_head(const std::string& status, const std::vector<std::string>& headers)
{
    std::string head = status + "\r\n";
    for (const std::string& h : headers)
        head += h + "\r\n";
    return head + "\r\n";
}

// Byte k is ((offset + k) * 7) mod 251, so pieces made with consecutive offsets join into one
// pattern: pattern_bytes(0, 700) + pattern_bytes(700, 700) equals pattern_bytes(0, 1400). For
// example, position 37 gives 259 mod 251 = 8.
std::string pattern_bytes(int offset, int count)
{
    std::string bytes(static_cast<size_t>(count), '\0');
    for (int i = 0; i < count; i++)
        bytes[static_cast<size_t>(i)] = static_cast<char>((offset + i) * 7 % 251);
    return bytes;
}

namespace {

// A TCP connection from the local address `from` (any when NULL) to host:port,
// given up after a second: the descriptor, or -1.
int connect_from(const char* from, const std::string& host, int port)
{
    // The socket is made nonblocking so that connect can be bounded by the one-second poll below;
    // it is switched back to blocking before it is returned.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // When from is given, port 0 in this address lets bind pick any source port on that local
    // address.
    sockaddr_in address = loopback_address(0);
    if (from != nullptr && (inet_pton(AF_INET, from, &address.sin_addr) != 1 ||
                            bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)) {
        close(fd);
        return -1;
    }
    address = loopback_address(port);
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // EINPROGRESS is the normal result of a nonblocking connect; the real outcome is read from
    // SO_ERROR once the socket becomes writable.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // A poll result of 0 means the second ran out; a refused connection shows up as a nonzero
    // SO_ERROR.
    if (poll(&p, 1, 1000) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0 || error != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// One send with MSG_NOSIGNAL; a short write or a closed peer both count as failure.
bool send_all(int fd, const std::string& bytes)
{
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

// start() follows the move of the script, since run() reads script_ on the server thread.
ScriptedFtpServer::ScriptedFtpServer(FtpScript script) : script_(std::move(script))
{
    start();
}

// Collects one line without its CR and LF. It gives up after 500 idle 10 ms polls in total for the
// line (about five seconds), on stop(), or when the peer closes. Only a line ended by LF returns
// true.
bool ScriptedFtpServer::read_line(int fd, std::string* line)
{
    line->clear();
    char c;
    for (int idle = 0; idle < 500 && !stop_;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) {
            idle++;
            continue;
        }
        if (read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        if (c != '\r')
            *line += c;
    }
    return false;
}

void ScriptedFtpServer::transfer(int control, const std::string& host, int port)
{
    std::vector<int> others;
    if (script_.intruders) {
        int intruder = connect_from("127.0.0.2", host, port);
        if (intruder >= 0) {
            send_all(intruder, std::string(4096, 'X'));
            others.push_back(intruder);
        }
        int elsewhere = connect_from(nullptr, "127.0.0.3", port);
        if (elsewhere >= 0) {
            otherAddressTaken_ = true;
            others.push_back(elsewhere);
        }
    }
    const std::string& data = script_.data;
    send_all(control, "150 Opening BINARY mode data connection (" + std::to_string(data.size()) + " bytes).\r\n");
    int connection = connect_from("127.0.0.1", host, port);
    // For 10 bytes, half is 5; for an odd size the second part gets the extra byte, so 11 splits
    // into 5 and 6.
    size_t half = data.size() / 2;
    if (connection >= 0 && send_all(connection, data.substr(0, half))) {
        // During the hold, a readable control socket whose MSG_PEEK returns 0 or fails means the
        // client closed it. Peeking leaves any real command bytes for read_line. Once aborted_ is
        // set, the hold ends early and no 226 is sent.
        for (int waited = 0; waited < script_.holdMs && !aborted_; waited += 10) {
            pollfd p{control, POLLIN, 0};
            char c;
            if (poll(&p, 1, 10) > 0 && recv(control, &c, 1, MSG_PEEK) <= 0)
                aborted_ = true;
        }
        if (!aborted_ && !script_.cutShort)
            send_all(connection, data.substr(half));
    }
    if (connection >= 0)
        close(connection);
    for (int fd : others)
        close(fd);
    if (!aborted_)
        send_all(control, "226 Transfer complete.\r\n");
}

// Serves a single control connection: it sends 220 first, then handles one command per line until
// read_line fails. If RETR comes before any PORT, host is empty and port is 0.
void ScriptedFtpServer::run()
{
    int control = accept_connection();
    if (control >= 0) {
        send_all(control, "220 ready\r\n");
        std::string line, host;
        int port = 0;
        while (read_line(control, &line)) {
            // verb is the text before the first space, or the whole line when there is none; the
            // comparisons below are case-sensitive.
            std::string verb = line.substr(0, line.find(' '));
            if (verb == "USER") {
                send_all(control, script_.noPassword ? "230 logged in\r\n" : "331 password please\r\n");
            } else if (verb == "PASS") {
                send_all(control, script_.noPassword ? "503 already logged in\r\n" : "230 logged in\r\n");
            } else if (verb == "TYPE") {
                send_all(control, "200 binary\r\n");
            } else if (verb == "PORT") {
                int a, b, c, d, p1, p2;
                if (sscanf(line.c_str(), "PORT %d,%d,%d,%d,%d,%d", &a, &b, &c, &d, &p1, &p2) == 6) {
                    host = std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
                           std::to_string(d);
                    port = p1 * 256 + p2;
                }
                send_all(control, "200 port taken\r\n");
            } else if (verb == "RETR") {
                transfer(control, host, port);
            } else {
                send_all(control, "502 not here\r\n");
            }
        }
        close(control);
    }
}

// The child's stdout goes to the pipe and its stderr to /dev/null. The parent waits up to ten
// seconds for each byte of the first line, which atoi turns into the port. If python3 cannot be
// run, the child exits with 127 without writing, the read ends at EOF, and port_ stays 0.
FtpServer::FtpServer(const std::string& root, const std::string& user, const std::string& password)
{
    // The command log sits in root's parent directory, not inside root.
    log_ = root + "/../ftp-commands.log";
    std::string script = std::string(OSTREL_SOURCE_DIR) + "/tests/network/ftp_server.py";
    int out[2];
    if (pipe(out) < 0) {
        why_ = "no pipe";
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(out[0]);
        execl("/usr/bin/python3", "python3", script.c_str(), root.c_str(), user.c_str(), password.c_str(),
              log_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    pid_ = pid;
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1)
        line += c;
    close(out[0]);
    // atoi gives 0 for an empty or non-numeric line, which port() then reports as a server that
    // did not start.
    port_ = atoi(line.c_str());
    if (port_ <= 0)
        why_ = "the FTP server did not start (/usr/bin/python3 with python3-pyftpdlib is needed)";
}

// waitpid after SIGTERM reaps the child, so it does not outlive the object as a zombie.
FtpServer::~FtpServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// Reads the log afresh on each call. Lines longer than 1023 bytes come back split over several
// entries, and a missing log gives an empty list.
std::vector<std::string> FtpServer::commands() const
{
    std::vector<std::string> lines;
    FILE* f = fopen(log_.c_str(), "r");
    if (f == nullptr)
        return lines;
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, f) != nullptr) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    fclose(f);
    return lines;
}

namespace {

// Opens without O_CREAT or O_TRUNC; the /proc files it writes already exist.
bool write_text(const char* path, const std::string& text)
{
    int fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

std::string read_text(const char* path)
{
    std::string text;
    FILE* f = fopen(path, "r");
    if (f == nullptr)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

}  // namespace

// The order matters: the copy is written before unshare, setgroups is denied before gid_map is
// written in a user namespace, and the root is made private before the bind so the bind stays
// inside the new namespace. Any failure leaves ok_ false with why_ set. Once copy_ is set, the
// destructor removes the copy.
PrivateHosts::PrivateHosts(const std::string& entries)
{
    std::string hosts = read_text("/etc/hosts") + "\n" + entries + "\n";
    char pattern[] = "/tmp/ostrel-hosts-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0 || write(fd, hosts.data(), hosts.size()) != static_cast<ssize_t>(hosts.size())) {
        why_ = std::string("cannot write a hosts file: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return;
    }
    close(fd);
    copy_ = pattern;
    uid_t uid = geteuid();
    gid_t gid = getegid();
    // As root, only a new mount namespace is needed; otherwise the new user namespace gives the
    // capabilities needed to mount inside it.
    if (uid == 0 ? unshare(CLONE_NEWNS) != 0 : unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        why_ = std::string("no mount namespace of its own: ") + strerror(errno);
        return;
    }
    // Maps the caller's one uid and one gid to 0 in the namespace; for example, uid 1000 writes "0
    // 1000 1".
    if (uid != 0 && !(write_text("/proc/self/setgroups", "deny") &&
                      write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                      write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))) {
        why_ = std::string("cannot map the user into its namespace: ") + strerror(errno);
        return;
    }
    // Nothing mounted from here on may reach the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(copy_.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        why_ = std::string("cannot mount a hosts file: ") + strerror(errno);
        return;
    }
    mounted_ = true;
    // Compares the whole file read back, which confirms the bind is what this process sees.
    ok_ = read_text("/etc/hosts") == hosts;
    if (!ok_)
        why_ = "the mounted hosts file does not read back";
}

// MNT_DETACH unmounts lazily, even if the file is still open somewhere.
PrivateHosts::~PrivateHosts()
{
    if (mounted_)
        umount2("/etc/hosts", MNT_DETACH);
    if (!copy_.empty())
        unlink(copy_.c_str());
}
