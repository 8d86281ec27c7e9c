// IPv4 socket operations with time-outs, shared by the network input module
// (engine process) and the radio naming service (player process).
//
// Time-outs are in milliseconds. Host-name lookup, connect and accept cannot be
// bounded by the system, so they run under the process's SIGALRM alarm, armed
// for the time-out rounded up to whole seconds ((ms + 999) / 1000); a time-out
// of 0 arms no alarm (the call may block without bound). socket_receive waits
// with poll: 0 means no waiting at all, a negative time-out waits without bound.
//
// The alarm-guarded calls assume a single-threaded process that uses SIGALRM
// for nothing else. Every operation returns 0 or a byte count on success and a
// negative CV_ERROR_* code on failure; a failed create operation leaves *out
// NULL and closes what it opened.
#pragma once

#include <netinet/in.h>

enum {
    NET_SOCKET_TCP = 0,
    NET_SOCKET_UDP = 1,
};

struct NetSocket {
    int fd;
    int localPort;                    // host order; filled after bind, listen or accept
    unsigned char localAddress[4];    // dotted order: first byte = first number
    int type;                         // NET_SOCKET_TCP or NET_SOCKET_UDP
    struct sockaddr_in peer;          // destination of socket_send on a UDP socket
};

// Whole seconds the alarm is armed for a time-out of timeoutMs (> 0).
int socket_alarm_seconds(int timeoutMs);

// Fills *out (family, port in network order, address) for host and port. A
// complete dotted quad (four numbers of 0 to 255 joined by dots) is the
// address, without lookup; any other text of digits and dots is refused; other
// names (those beginning with a digit too) are looked up under the alarm
// guard. 0, or CV_ERROR_HOST_UNKNOWN.
int socket_resolve_address(const char* host, int port, struct sockaddr_in* out, int timeoutMs);

// Opens a TCP connection; the lookup and the connect each get timeoutMs.
// 0 with *out set; HOST_UNKNOWN, OUT_OF_MEMORY, SOCKET_FAILED, TIMEOUT,
// CONNECTION_REFUSED or CONNECT_FAILED with *out NULL.
int socket_connect_tcp(NetSocket** out, const char* host, unsigned short port, int timeoutMs);

// A TCP socket listening (backlog 1) on every interface. *port: in the wanted
// port (0 = any), out the bound one; addressOut (may be NULL) receives the
// local address. 0; OUT_OF_MEMORY, SOCKET_FAILED, BIND_FAILED, LISTEN_FAILED or
// -1 (own address unreadable) with *out NULL.
int socket_listen_tcp(NetSocket** out, int* port, unsigned char addressOut[4]);

// socket_listen_tcp on one local address only (dotted order) instead of
// every interface.
int socket_listen_tcp_at(NetSocket** out, const unsigned char address[4], int* port, unsigned char addressOut[4]);

// A UDP socket bound on every interface; arguments and results as for
// socket_listen_tcp (no LISTEN_FAILED).
int socket_bind_udp(NetSocket** out, int* port, unsigned char addressOut[4]);

// Accepts one connection on listener under the alarm guard. portOut and
// addressOut (may be NULL) receive the new socket's own port and address.
// 0; OUT_OF_MEMORY, TIMEOUT, ACCEPT_FAILED or -1 with *out NULL.
int socket_accept(NetSocket** out, NetSocket* listener, int* portOut, unsigned char addressOut[4],
                  int timeoutMs);

// socket_accept that takes only a connection from the address `peer`
// (dotted order): one from elsewhere is closed at once and the wait goes on,
// all of it within timeoutMs. Results as for socket_accept.
int socket_accept_from(NetSocket** out, NetSocket* listener, const unsigned char peer[4], int* portOut,
                       unsigned char addressOut[4], int timeoutMs);

// An unbound UDP socket whose socket_send goes to host:port.
// 0; OUT_OF_MEMORY, HOST_UNKNOWN or SOCKET_FAILED with *out NULL.
int socket_open_udp_peer(NetSocket** out, const char* host, int port, int timeoutMs);

// Reads the socket's own IPv4 address into the record and the optional
// outputs (either may be NULL). 0, or -1 when it cannot be read.
int socket_get_local_address(NetSocket* s, int* portOut, unsigned char addressOut[4]);

// The IPv4 address of the connected socket's peer into addressOut (dotted
// order). 0, or -1 when it cannot be read.
int socket_get_peer_address(NetSocket* s, unsigned char addressOut[4]);

// *fdOut := the descriptor. 0; -1 for a NULL socket.
int socket_get_fd(NetSocket* s, int* fdOut);

// Receives up to size bytes (TCP) or one datagram cut to size (UDP) into
// buffer, waiting up to timeoutMs for data. The count (> 0); TIMEOUT,
// SOCKET_CLOSED (peer closed), SELECT_FAILED, READ_FAILED, or INTERNAL for a
// record of unknown type.
int socket_receive(NetSocket* s, void* buffer, int size, int timeoutMs);

// socket_receive into first (firstSize bytes) and then second (secondSize,
// may be 0): what does not fit the first part continues in the second, so a
// datagram is cut only to the two sizes together.
int socket_receive_wrapped(NetSocket* s, void* first, int firstSize, void* second, int secondSize, int timeoutMs);

// Sends every byte (TCP), or the bytes to the peer address (UDP). Never raises
// SIGPIPE. 0; SOCKET_CLOSED, WRITE_FAILED or INTERNAL.
int socket_send(NetSocket* s, const void* data, int length);

// socket_send of text without its terminating NUL.
int socket_send_string(NetSocket* s, const char* text);

// Reads one line a byte at a time (never a byte past the line feed), each byte
// waiting up to timeoutMs. Carriage returns are dropped. A line feed ends the
// line: a NUL follows the characters and their count is returned. When max
// characters were stored without a line feed, max is returned WITHOUT a NUL and
// the rest of the line is left for the next call. Errors of socket_receive are
// returned at once (the characters read so far stay, unterminated).
int socket_read_line(NetSocket* s, char* line, int max, int timeoutMs);

// socket_read_line that also gives up with CV_ERROR_TIMEOUT once the monotonic
// clock passes deadlineMs (socket_clock_ms time); a negative deadline means none.
int socket_read_line_until(NetSocket* s, char* line, int max, int timeoutMs, long long deadlineMs);

// Milliseconds of the monotonic clock.
long long socket_clock_ms();

// Closes the descriptor and frees the record; NULL is ignored. 0.
int socket_close(NetSocket* s);

// Library set-up and tear-down; both return 0.
int socket_library_init();
int socket_library_term();

// The SIGALRM handler of the guarded calls; does nothing.
void socket_alarm_handler(int signalNumber);
