// Feeds arbitrary server replies to the network input module's reply
// handling. The first byte chooses the protocol:
// - even: an HTTP status line and headers (and the body behind them) arrive
//   on a socket pair whose other end is closed after them; the reply is read
//   with http_read_reply and the body through the module's reads;
// - odd: FTP replies arrive on a loopback control connection; a helper thread
//   reads the client's commands until the client closes the control
//   connection and connects to the port of every PORT command, so that the
//   session can reach the data connection.
// Every report text must be terminated within its buffer (strlen runs on it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "errors.h"
#include "net_input.h"
#include "socket.h"

namespace {

size_t report_bytes = 0;

int check_report(void*, int, int, const char* message, const char* reason)
{
    report_bytes += strlen(message) + (reason != nullptr ? strlen(reason) : 0);
    return 0;
}

ModuleCallbacks callbacks = {nullptr, nullptr, check_report, nullptr};

// A NetSocket record around an existing descriptor.
NetSocket* wrap(int fd)
{
    NetSocket* s = static_cast<NetSocket*>(calloc(1, sizeof(NetSocket)));
    s->fd = fd;
    s->type = NET_SOCKET_TCP;
    return s;
}

bool write_all(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void fuzz_http(NetInput* in, const uint8_t* data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) < 0)
        return;
    bool written = write_all(pair[1], data, size);
    close(pair[1]);
    if (!written) {
        close(pair[0]);
        return;
    }
    in->stream = wrap(pair[0]);
    char location[NET_LINE_SIZE];
    int status = http_read_reply(in, location, sizeof location);
    if (status == 1) {
        if (in->stream != nullptr || strlen(location) >= sizeof location)
            abort();
        Url url;
        url_parse(&url, location);
        url_free(&url);
    } else if (status == 0) {
        // Served until the end: a clean one, or one short of the announced size.
        char buffer[1024];
        int read;
        while ((read = net_input_read(in, buffer, sizeof buffer)) > 0 || read == CV_ERROR_TIMEOUT) {
        }
        if (read != CV_ERROR_INPUT_END && read != CV_ERROR_SOCKET_CLOSED)
            abort();
    } else if (in->stream != nullptr) {
        abort();
    }
}

// The FTP server side: reads the client's commands until the client closes
// the control connection and answers every PORT by connecting to its port on
// 127.0.0.1.
void ftp_server_side(int control)
{
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    std::string line;
    int data = -1;
    char c;
    while (read(control, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        int a, b, d, e, p1, p2;
        if (sscanf(line.c_str(), "PORT %d,%d,%d,%d,%d,%d", &a, &b, &d, &e, &p1, &p2) == 6 && data < 0) {
            data = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address;
            memset(&address, 0, sizeof address);
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<unsigned short>(p1 * 256 + p2));
            connect(data, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        line.clear();
    }
    if (data >= 0)
        close(data);
    close(control);
}

void fuzz_ftp(NetInput* in, const uint8_t* data, size_t size)
{
    static int listener = -1;
    static int port = 0;
    if (listener < 0) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address;
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(listener, 4) < 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) < 0)
            abort();
        port = ntohs(address.sin_port);
    }
    NetSocket* control = nullptr;
    if (socket_connect_tcp(&control, "127.0.0.1", static_cast<unsigned short>(port), 10000) < 0)
        return;
    int server = accept(listener, nullptr, nullptr);
    if (server < 0 || !write_all(server, data, size)) {
        socket_close(control);
        if (server >= 0)
            close(server);
        return;
    }
    shutdown(server, SHUT_WR);
    std::thread side(ftp_server_side, server);
    int status = ftp_session(in, control);
    if (status == 0) {
        if (in->stream == nullptr || in->control == nullptr)
            abort();
        ftp_close(in);  // the server side ends with the control connection
    } else if (status > 0 || in->stream != nullptr || in->control != nullptr) {
        abort();
    }
    side.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    bool ftp = data[0] & 1;
    const char* name = ftp ? "ftp://user:password@127.0.0.1/dir/a.mp3" : "http://127.0.0.1:1/dir/a.mp3";
    void* device = nullptr;
    if (net_input_new(&device, name, 1, &callbacks, nullptr) < 0)
        return 0;
    NetInput* in = static_cast<NetInput*>(device);
    net_input_reset(in);
    if (url_parse(&in->url, name) == 0) {
        if (ftp)
            fuzz_ftp(in, data + 1, size - 1);
        else
            fuzz_http(in, data + 1, size - 1);
    }
    net_input_delete(device);
    return 0;
}
