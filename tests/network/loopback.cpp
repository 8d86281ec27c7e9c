#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

ScriptedServer::ScriptedServer(std::vector<std::vector<ServerStep>> scripts) : scripts_(std::move(scripts))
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
        char c;
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd p{connection, POLLIN, 0};
            if (stop_ || poll(&p, 1, 50) < 0)
                break;
            if (p.revents == 0)
                continue;
            if (read(connection, &c, 1) != 1)
                break;
            request += c;
        }
        {
            std::lock_guard<std::mutex> lock(requests_mutex);
            requests_.push_back(request);
        }
        for (const ServerStep& step : script) {
            if (!step.bytes.empty() && send(connection, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0)
                break;
            for (int waited = 0; waited < step.pauseMs && !stop_; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
