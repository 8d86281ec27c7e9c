#include "loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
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

int loopback_udp_sender()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

bool loopback_udp_send(int fd, int port, const std::string& datagram)
{
    sockaddr_in address = loopback_address(port);
    return sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                  sizeof address) == static_cast<ssize_t>(datagram.size());
}

ScriptedServer::ScriptedServer(std::vector<std::vector<ServerStep>> scripts, bool speaksFirst)
    : scripts_(std::move(scripts)), speaksFirst_(speaksFirst)
{
    listener_ = loopback_listen(&port_);
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer()
{
    stop_ = true;
    thread_.join();
    if (listener_ >= 0)
        close(listener_);
}

std::vector<std::string> ScriptedServer::requests()
{
    std::lock_guard<std::mutex> lock(requests_mutex);
    return requests_;
}

bool ScriptedServer::finish(int timeoutMs)
{
    for (int waited = 0; !done_ && waited < timeoutMs; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done_;
}

void ScriptedServer::read_request(int connection, std::string* request, bool headOnly)
{
    char c;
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

void ScriptedServer::run()
{
    for (const auto& script : scripts_) {
        int connection = -1;
        while (connection < 0 && !stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0)
                connection = accept(listener_, nullptr, nullptr);
        }
        if (connection < 0)
            break;
        std::string request;
        if (!speaksFirst_)
            read_request(connection, &request, true);
        for (const ServerStep& step : script) {
            if (!step.bytes.empty() && send(connection, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0)
                break;
            for (int waited = 0; waited < step.pauseMs && !stop_; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (speaksFirst_)
            read_request(connection, &request, false);
        {
            std::lock_guard<std::mutex> lock(requests_mutex);
            requests_.push_back(request);
        }
        close(connection);
    }
    done_ = true;
}

std::string http_head(const std::string& status, const std::vector<std::string>& headers)
{
    std::string head = status + "\r\n";
    for (const std::string& h : headers)
        head += h + "\r\n";
    return head + "\r\n";
}

std::string pattern_bytes(int offset, int count)
{
    std::string bytes(static_cast<size_t>(count), '\0');
    for (int i = 0; i < count; i++)
        bytes[static_cast<size_t>(i)] = static_cast<char>((offset + i) * 7 % 251);
    return bytes;
}

FtpServer::FtpServer(const std::string& root, const std::string& user, const std::string& password)
{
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
    port_ = atoi(line.c_str());
    if (port_ <= 0)
        why_ = "the FTP server did not start (/usr/bin/python3 with python3-pyftpdlib is needed)";
}

FtpServer::~FtpServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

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
