// Servers on 127.0.0.1 for the network tests, run on a thread of the test.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// A listening TCP socket on 127.0.0.1 with the given backlog; its port goes to
// *port. Returns the descriptor, or -1.
int loopback_listen(int* port, int backlog = 8);

// A UDP socket on 127.0.0.1 that sends to 127.0.0.1:port; -1 on failure.
int loopback_udp_sender();
bool loopback_udp_send(int fd, int port, const std::string& datagram);

// One step of a scripted reply: bytes to send, then a pause.
struct ServerStep {
    std::string bytes;
    int pauseMs = 0;
};

// Answers each connection it accepts (up to the number of scripts) by reading
// the request up to its empty line, then sending its script's steps and
// closing. Records every request it read. A server that speaks first (FTP)
// sends its steps at once and then records what the client sends until it
// closes.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<std::vector<ServerStep>> scripts, bool speaksFirst = false);
    ~ScriptedServer();
    int port() const { return port_; }
    // The requests read so far (complete only after the connections ended).
    std::vector<std::string> requests();
    // Waits until every script was played (at most timeoutMs); true when done.
    bool finish(int timeoutMs = 5000);

private:
    void run();
    // Reads from connection into request until it closes, or only up to the
    // empty line that ends a request head.
    void read_request(int connection, std::string* request, bool headOnly);
    int listener_ = -1;
    int port_ = 0;
    std::vector<std::vector<ServerStep>> scripts_;
    bool speaksFirst_;
    std::vector<std::string> requests_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The bytes of an HTTP reply head: status line, headers, empty line.
std::string http_head(const std::string& status, const std::vector<std::string>& headers = {});

// count bytes of a repeating pattern that starts at offset.
std::string pattern_bytes(int offset, int count);

// The FTP server of ftp_server.py (pyftpdlib under /usr/bin/python3) serving
// root to one user, started by the test and stopped with it.
class FtpServer {
public:
    FtpServer(const std::string& root, const std::string& user, const std::string& password);
    ~FtpServer();
    // 0 when the server did not start (why() says why).
    int port() const { return port_; }
    const std::string& why() const { return why_; }
    // The command lines the server received so far.
    std::vector<std::string> commands() const;

private:
    int pid_ = -1;
    int port_ = 0;
    std::string log_;
    std::string why_;
};
