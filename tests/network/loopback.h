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

// A listening socket on 127.0.0.1 served by a thread of the test that runs
// the derived class's run(); derived destructors call stop() first.
class LoopbackServer {
public:
    int port() const { return port_; }
    // Waits until run() returned (at most timeoutMs); true when it did.
    bool finish(int timeoutMs = 5000);

protected:
    LoopbackServer();
    virtual ~LoopbackServer();
    // Starts run() on the thread; called by the derived constructor.
    void start();
    // Asks run() to end and waits for it.
    void stop();
    // The next connection, or -1 once stop() was asked.
    int accept_connection();
    virtual void run() = 0;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Answers each connection it accepts (up to the number of scripts) by reading
// the request up to its empty line, then sending its script's steps and
// closing. Records every request it read. A server that speaks first (FTP)
// sends its steps at once and then records what the client sends until it
// closes.
class ScriptedServer : public LoopbackServer {
public:
    explicit ScriptedServer(std::vector<std::vector<ServerStep>> scripts, bool speaksFirst = false);
    ~ScriptedServer() override { stop(); }
    // The requests read so far (complete only after the connections ended).
    std::vector<std::string> requests();

private:
    void run() override;
    // Reads from connection into request until it closes, or only up to the
    // empty line that ends a request head.
    void read_request(int connection, std::string* request, bool headOnly);
    std::vector<std::vector<ServerStep>> scripts_;
    bool speaksFirst_;
    std::vector<std::string> requests_;
};

// The bytes of an HTTP reply head: status line, headers, empty line.
std::string http_head(const std::string& status, const std::vector<std::string>& headers = {});

// count bytes of a repeating pattern that starts at offset.
std::string pattern_bytes(int offset, int count);

// A scripted FTP server on 127.0.0.1 that tests the client's data connection.
// It answers USER, PASS, TYPE and PORT, and on RETR announces the size of
// `data`, connects to the PORT address from 127.0.0.1, sends the first half,
// waits holdMs and sends the rest only while the control connection is still
// open (servers abort a transfer whose control connection went away).
struct FtpScript {
    std::string data;
    bool intruders = false;  // first 127.0.0.2 connects to the data port and sends other bytes, and a
                             // connection to the port at 127.0.0.3 is tried
    bool cutShort = false;   // the transfer ends after the first half whatever happens
    bool noPassword = false; // USER is answered with 230 and PASS refused with 503
    int holdMs = 300;
};

class ScriptedFtpServer : public LoopbackServer {
public:
    explicit ScriptedFtpServer(FtpScript script);
    ~ScriptedFtpServer() override { stop(); }
    // The control connection closed while the transfer was on.
    bool aborted() const { return aborted_; }
    // The connection to the data port at 127.0.0.3 was taken.
    bool otherAddressTaken() const { return otherAddressTaken_; }

private:
    void run() override;
    void transfer(int control, const std::string& host, int port);
    bool read_line(int fd, std::string* line);
    FtpScript script_;
    std::atomic<bool> aborted_{false};
    std::atomic<bool> otherAddressTaken_{false};
};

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

// /etc/hosts as this process and its children see it, with `entries` added
// ("127.0.0.1 name" lines), for the life of the object: the process moves to a
// mount namespace of its own (as root; otherwise inside a user namespace) and
// a copy of the file is mounted over it. The process must have no other
// thread yet. The machine's own file is never touched.
class PrivateHosts {
public:
    explicit PrivateHosts(const std::string& entries);
    ~PrivateHosts();
    // False with why() filled when the namespace or the mount could not be made.
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

private:
    bool ok_ = false;
    bool mounted_ = false;
    std::string why_;
    std::string copy_;
};
