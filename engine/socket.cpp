/*
 * Opens, uses and closes IPv4 TCP and UDP sockets with POSIX calls: name resolution, connecting,
 * binding and listening, accepting (optionally from one peer only), sending, receiving and reading
 * text lines. Each NetSocket is a heap record whose fd stays -1 until the socket exists; every
 * failure path goes through socket_discard, so a caller gets either a record in *out or NULL plus
 * an error code. Calls that cannot be polled (getaddrinfo, connect, accept4) are bounded by a
 * SIGALRM alarm, where timeoutMs 0 means no limit. Receives are bounded by poll against a
 * monotonic deadline, where 0 means do not wait and a negative value means wait forever.
 */
#include "socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "errors.h"

// Empty on purpose: SIGALRM's default action ends the process, while a caught signal only makes
// the blocking call fail with EINTR.
void socket_alarm_handler(int)
{
}

// Rounds up to whole seconds, because alarm() counts seconds: 1 ms gives 1, 1000 gives 1, 1500
// gives 2.
int socket_alarm_seconds(int timeoutMs)
{
    return static_cast<int>((static_cast<long long>(timeoutMs) + 999) / 1000);
}

// A monotonic clock, so changing the wall clock neither stretches nor cuts the deadlines built
// from it.
long long socket_clock_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Installs the do-nothing SIGALRM handler (one delivery, no restart of the
// interrupted call) and arms the alarm; nothing when timeoutMs is 0.
static void alarm_guard_arm(int timeoutMs)
{
    if (timeoutMs == 0)
        return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = socket_alarm_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
#ifdef SA_INTERRUPT
    action.sa_flags |= SA_INTERRUPT;
#endif
    sigaction(SIGALRM, &action, nullptr);
    // Rounding up keeps a timeout under one second from becoming alarm(0), which would arm
    // nothing.
    alarm(static_cast<unsigned>(socket_alarm_seconds(timeoutMs)));
}

// Cancels the alarm of alarm_guard_arm, whatever the guarded call's outcome.
static void alarm_guard_cancel(int timeoutMs)
{
    if (timeoutMs != 0)
        alarm(0);
}

// Reads a complete dotted quad: four decimal numbers of 0 to 255 (one to three
// digits each) joined by single dots, nothing before or after. True with the
// four bytes in order.
static bool socket_read_dotted_quad(const char* host, unsigned char bytes[4])
{
    const char* p = host;
    for (int i = 0; i < 4; i++) {
        if (i > 0 && *p++ != '.')
            return false;
        int value = 0;
        int digits = 0;
        // At most three digits are taken, so value stays below 1000 and cannot overflow.
        // "0001.1.1.1" fails because the fourth digit is not the expected dot.
        for (; *p >= '0' && *p <= '9' && digits < 3; p++, digits++)
            value = value * 10 + (*p - '0');
        if (digits == 0 || value > 255)
            return false;
        bytes[i] = static_cast<unsigned char>(value);
    }
    // Rejects trailing text, such as the fifth number of "1.2.3.4.5".
    return *p == '\0';
}

int socket_resolve_address(const char* host, int port, struct sockaddr_in* out, int timeoutMs)
{
    if (host == nullptr || host[0] == '\0')
        return CV_ERROR_HOST_UNKNOWN;
    // Zeroes sin_zero and sets family and port before any check, so on success only the address
    // remains to fill.
    memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<unsigned short>(port));

    // The four bytes are written in order straight into s_addr, which is already network byte
    // order, so no htonl is needed.
    if (socket_read_dotted_quad(host, reinterpret_cast<unsigned char*>(&out->sin_addr.s_addr)))
        return 0;
    // Digits and dots that make no dotted quad ("300.1.1.1", "1.2.3") name no
    // host (no top-level domain is numeric), and the lookup would read some of
    // them as another address ("127.1"): refused without a lookup.
    if (strspn(host, "0123456789.") == strlen(host))
        return CV_ERROR_HOST_UNKNOWN;

    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* result = nullptr;
    // getaddrinfo may block on a name server. The alarm bounds it, but whether an interrupted
    // lookup returns early is up to the resolver.
    alarm_guard_arm(timeoutMs);
    int status = getaddrinfo(host, nullptr, &hints, &result);
    alarm_guard_cancel(timeoutMs);
    if (status != 0 || result == nullptr) {
        if (result != nullptr)
            freeaddrinfo(result);
        return CV_ERROR_HOST_UNKNOWN;
    }
    // The cast holds because the AF_INET hint only allows IPv4 results. The first result is taken
    // and the others are ignored.
    out->sin_addr = reinterpret_cast<struct sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return 0;
}

// A zeroed record of the given type with no descriptor yet, or NULL.
static NetSocket* socket_record_new(int type)
{
    NetSocket* s = static_cast<NetSocket*>(calloc(1, sizeof(NetSocket)));
    if (s != nullptr) {
        s->fd = -1;
        s->type = type;
    }
    return s;
}

// Closes the descriptor (if any) and frees the record; returns code.
static int socket_discard(NetSocket* s, int code)
{
    if (s->fd >= 0)
        close(s->fd);
    free(s);
    return code;
}

int socket_connect_tcp(NetSocket** out, const char* host, unsigned short port, int timeoutMs)
{
    *out = nullptr;
    struct sockaddr_in address;
    // Any resolution failure is reported as HOST_UNKNOWN.
    if (socket_resolve_address(host, port, &address, timeoutMs) < 0)
        return CV_ERROR_HOST_UNKNOWN;
    NetSocket* s = socket_record_new(NET_SOCKET_TCP);
    if (s == nullptr)
        return CV_ERROR_OUT_OF_MEMORY;
    // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
    s->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s->fd < 0)
        return socket_discard(s, CV_ERROR_SOCKET_FAILED);

    alarm_guard_arm(timeoutMs);
    int status = connect(s->fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
    // errno is saved before alarm_guard_cancel, whose calls may overwrite it.
    int error = errno;
    alarm_guard_cancel(timeoutMs);
    if (status == 0) {
        *out = s;
        return 0;
    }
    // EINTR here means the alarm fired during connect. ETIMEDOUT is the kernel's own connect
    // timeout; both are reported as TIMEOUT.
    if (error == EINTR || error == ETIMEDOUT)
        return socket_discard(s, CV_ERROR_TIMEOUT);
    if (error == ECONNREFUSED)
        return socket_discard(s, CV_ERROR_CONNECTION_REFUSED);
    return socket_discard(s, CV_ERROR_CONNECT_FAILED);
}

// The IPv4 address of the socket's own end (peer false) or of its peer.
static bool socket_read_address(int fd, bool peer, struct sockaddr_in* address)
{
    socklen_t length = sizeof *address;
    struct sockaddr* raw = reinterpret_cast<struct sockaddr*>(address);
    int status = peer ? getpeername(fd, raw, &length) : getsockname(fd, raw, &length);
    // The length and family checks reject an address that is not a complete IPv4 sockaddr_in.
    return status == 0 && length >= sizeof *address && address->sin_family == AF_INET;
}

int socket_get_local_address(NetSocket* s, int* portOut, unsigned char addressOut[4])
{
    struct sockaddr_in address;
    if (s == nullptr || !socket_read_address(s->fd, false, &address))
        return -1;
    // Also caches the port and address in the record, whether or not the caller asked for them.
    s->localPort = ntohs(address.sin_port);
    memcpy(s->localAddress, &address.sin_addr.s_addr, 4);
    if (portOut != nullptr)
        *portOut = s->localPort;
    if (addressOut != nullptr)
        memcpy(addressOut, s->localAddress, 4);
    return 0;
}

int socket_get_peer_address(NetSocket* s, unsigned char addressOut[4])
{
    struct sockaddr_in address;
    if (s == nullptr || !socket_read_address(s->fd, true, &address))
        return -1;
    memcpy(addressOut, &address.sin_addr.s_addr, 4);
    return 0;
}

// socket_listen_tcp and socket_bind_udp: a socket of the given type bound to
// `local` (NULL: the wildcard address) and *port, listening when it is a stream.
static int socket_open_bound(NetSocket** out, int type, const unsigned char local[4], int* port,
                             unsigned char addressOut[4])
{
    *out = nullptr;
    NetSocket* s = socket_record_new(type);
    if (s == nullptr)
        return CV_ERROR_OUT_OF_MEMORY;
    s->fd = socket(AF_INET, (type == NET_SOCKET_TCP ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (s->fd < 0)
        return socket_discard(s, CV_ERROR_SOCKET_FAILED);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (local != nullptr)
        memcpy(&address.sin_addr.s_addr, local, 4);
    // Port 0 lets the kernel choose one. socket_get_local_address below writes the chosen port
    // back through *port.
    address.sin_port = htons(static_cast<unsigned short>(*port & 0xffff));
    if (bind(s->fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) < 0)
        return socket_discard(s, CV_ERROR_BIND_FAILED);
    // A backlog of one: at most one connection waits to be accepted.
    if (type == NET_SOCKET_TCP && listen(s->fd, 1) < 0)
        return socket_discard(s, CV_ERROR_LISTEN_FAILED);
    if (socket_get_local_address(s, port, addressOut) < 0)
        return socket_discard(s, -1);
    *out = s;
    return 0;
}

int socket_listen_tcp(NetSocket** out, int* port, unsigned char addressOut[4])
{
    return socket_open_bound(out, NET_SOCKET_TCP, nullptr, port, addressOut);
}

int socket_listen_tcp_at(NetSocket** out, const unsigned char address[4], int* port, unsigned char addressOut[4])
{
    return socket_open_bound(out, NET_SOCKET_TCP, address, port, addressOut);
}

int socket_bind_udp(NetSocket** out, int* port, unsigned char addressOut[4])
{
    return socket_open_bound(out, NET_SOCKET_UDP, nullptr, port, addressOut);
}

// accept4 on listener, closing every connection whose peer is not `peer`
// (any peer when NULL): the descriptor, or -1 with errno.
static int socket_accept_peer(NetSocket* listener, const unsigned char peer[4])
{
    for (;;) {
        struct sockaddr_in address;
        socklen_t length = sizeof address;
        // The alarm set by the caller covers this whole loop, rejected peers included. A
        // connection from another address is closed and accepting continues.
        int fd = accept4(listener->fd, reinterpret_cast<struct sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (fd < 0 || peer == nullptr)
            return fd;
        if (length >= sizeof address && address.sin_family == AF_INET &&
            memcmp(&address.sin_addr.s_addr, peer, 4) == 0)
            return fd;
        close(fd);
    }
}

int socket_accept_from(NetSocket** out, NetSocket* listener, const unsigned char peer[4], int* portOut,
                       unsigned char addressOut[4], int timeoutMs)
{
    *out = nullptr;
    NetSocket* s = socket_record_new(NET_SOCKET_TCP);
    if (s == nullptr)
        return CV_ERROR_OUT_OF_MEMORY;
    alarm_guard_arm(timeoutMs);
    s->fd = socket_accept_peer(listener, peer);
    // errno is kept before the alarm is cancelled, so an alarm-interrupted accept4 (EINTR) maps to
    // TIMEOUT.
    int error = errno;
    alarm_guard_cancel(timeoutMs);
    if (s->fd < 0)
        return socket_discard(s, error == EINTR ? CV_ERROR_TIMEOUT : CV_ERROR_ACCEPT_FAILED);
    if (socket_get_local_address(s, portOut, addressOut) < 0)
        return socket_discard(s, -1);
    *out = s;
    return 0;
}

int socket_accept(NetSocket** out, NetSocket* listener, int* portOut, unsigned char addressOut[4],
                  int timeoutMs)
{
    return socket_accept_from(out, listener, nullptr, portOut, addressOut, timeoutMs);
}

int socket_open_udp_peer(NetSocket** out, const char* host, int port, int timeoutMs)
{
    *out = nullptr;
    NetSocket* s = socket_record_new(NET_SOCKET_UDP);
    if (s == nullptr)
        return CV_ERROR_OUT_OF_MEMORY;
    // Resolving before creating the socket means a bad host leaves no descriptor to close. The
    // resolved peer is later used by socket_send's sendto; the socket is never connected.
    if (socket_resolve_address(host, port, &s->peer, timeoutMs) < 0)
        return socket_discard(s, CV_ERROR_HOST_UNKNOWN);
    s->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s->fd < 0)
        return socket_discard(s, CV_ERROR_SOCKET_FAILED);
    *out = s;
    return 0;
}

int socket_get_fd(NetSocket* s, int* fdOut)
{
    if (s == nullptr)
        return -1;
    *fdOut = s->fd;
    return 0;
}

// Waits until s is readable: 0 ready, TIMEOUT or SELECT_FAILED. A signal that
// interrupts the wait does not shorten or lengthen it.
static int socket_wait_readable(NetSocket* s, int timeoutMs)
{
    // A fixed deadline: after EINTR the remaining time is recomputed, so repeated signals cannot
    // extend the wait.
    long long deadline = timeoutMs > 0 ? socket_clock_ms() + timeoutMs : 0;
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            long long left = deadline - socket_clock_ms();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        struct pollfd p;
        p.fd = s->fd;
        p.events = POLLIN;
        p.revents = 0;
        // timeoutMs 0 polls once without waiting, and a negative value waits without limit. Once
        // the deadline has passed, wait is 0, which makes the last poll immediate.
        int status = poll(&p, 1, timeoutMs < 0 ? -1 : wait);
        if (status > 0)
            return 0;
        if (status == 0)
            return CV_ERROR_TIMEOUT;
        if (errno != EINTR)
            return CV_ERROR_SELECT_FAILED;
    }
}

// socket_receive into `count` parts filled in order (one datagram of a UDP
// socket is spread over them and cut to their total size).
static int socket_receive_parts(NetSocket* s, struct iovec* parts, int count, int timeoutMs)
{
    if (s->type != NET_SOCKET_TCP && s->type != NET_SOCKET_UDP)
        return CV_ERROR_INTERNAL;
    // One deadline covers all retries, so a wake-up with no data (EAGAIN) does not restart the
    // full timeout.
    long long deadline = timeoutMs > 0 ? socket_clock_ms() + timeoutMs : 0;
    int wait = timeoutMs;
    for (;;) {
        int status = socket_wait_readable(s, wait);
        if (status < 0)
            return status;
        struct msghdr message;
        memset(&message, 0, sizeof message);
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        ssize_t received = recvmsg(s->fd, &message, 0);
        if (received > 0)
            return static_cast<int>(received);
        // A zero-byte read means the peer closed the connection; a zero-length UDP datagram also
        // reads as 0 and is reported the same way.
        if (received == 0)
            return CV_ERROR_SOCKET_CLOSED;
        // EAGAIN after poll reported readiness means no data was actually there, so the loop waits
        // again.
        if (errno != EINTR && errno != EAGAIN)
            return CV_ERROR_READ_FAILED;
        if (timeoutMs > 0) {
            long long left = deadline - socket_clock_ms();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

int socket_receive(NetSocket* s, void* buffer, int size, int timeoutMs)
{
    struct iovec part = {buffer, static_cast<size_t>(size)};
    return socket_receive_parts(s, &part, 1, timeoutMs);
}

int socket_receive_wrapped(NetSocket* s, void* first, int firstSize, void* second, int secondSize, int timeoutMs)
{
    struct iovec parts[2] = {{first, static_cast<size_t>(firstSize)}, {second, static_cast<size_t>(secondSize)}};
    // Bytes fill first up to firstSize, then second. A second part of size 0 or less is left out
    // of the vector.
    return socket_receive_parts(s, parts, secondSize > 0 ? 2 : 1, timeoutMs);
}

int socket_send(NetSocket* s, const void* data, int length)
{
    if (s->type != NET_SOCKET_TCP && s->type != NET_SOCKET_UDP)
        return CV_ERROR_INTERNAL;
    const char* bytes = static_cast<const char*>(data);
    // send may write fewer bytes than asked, so the loop advances past what was sent until length
    // reaches 0.
    while (length > 0) {
        ssize_t count;
        if (s->type == NET_SOCKET_TCP)
            count = send(s->fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
        else
            count = sendto(s->fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                           reinterpret_cast<struct sockaddr*>(&s->peer), sizeof s->peer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return CV_ERROR_WRITE_FAILED;
        }
        if (count == 0)
            return CV_ERROR_SOCKET_CLOSED;
        bytes += count;
        length -= static_cast<int>(count);
    }
    return 0;
}

int socket_send_string(NetSocket* s, const char* text)
{
    return socket_send(s, text, static_cast<int>(strlen(text)));
}

int socket_read_line_until(NetSocket* s, char* line, int max, int timeoutMs, long long deadlineMs)
{
    int count = 0;
    while (count < max) {
        // Each byte waits for the smaller of timeoutMs and the time left before deadlineMs. For
        // example, timeoutMs 5000 with 1200 ms left waits 1200. A negative deadlineMs means no
        // overall deadline.
        int wait = timeoutMs;
        if (deadlineMs >= 0) {
            long long left = deadlineMs - socket_clock_ms();
            if (left <= 0)
                return CV_ERROR_TIMEOUT;
            if (wait < 0 || left < wait)
                wait = static_cast<int>(left);
        }
        char c;
        int status = socket_receive(s, &c, 1, wait);
        if (status < 0)
            return status;
        if (c == '\n') {
            line[count] = '\0';
            return count;
        }
        // Carriage returns are dropped, so "ok\r\n" yields "ok" with count 2.
        if (c != '\r')
            line[count++] = c;
    }
    // When max bytes arrive without a newline, max is returned and no terminator is written; a
    // result equal to max marks a line that was cut short.
    return max;
}

int socket_read_line(NetSocket* s, char* line, int max, int timeoutMs)
{
    return socket_read_line_until(s, line, max, timeoutMs, -1);
}

int socket_close(NetSocket* s)
{
    // NULL is accepted, and the result is always 0.
    if (s != nullptr)
        socket_discard(s, 0);
    return 0;
}

// Holds no state: both library calls do nothing and return 0.
int socket_library_init()
{
    return 0;
}

int socket_library_term()
{
    return 0;
}
