// The network input module: MPEG audio streams over HTTP/1.0, FTP in active
// mode (PORT) and UDP datagrams sent to a local port, served to the decoder
// from a prebuffer ring so that a read never blocks for long.
//
// Names: http://host[:port][/path], ftp://[user[:password]@]host[:port][/path]
// and udp://host:port (the host of a udp name is not used: the port is bound
// on every interface). Opening is the only blocking phase; each of its waits
// is bounded (connect and accept 10 s, each reply byte 10 s (HTTP) or 5 s
// (FTP), and all the replies of one open together NET_REPLIES_DEADLINE_MS,
// redirects included).
//
// Reads answer CV_ERROR_TIMEOUT while the ring is being filled (16384 bytes
// before the first read and again after an underflow) and CV_ERROR_INPUT_END
// once the stream ended and its bytes were served; a stream whose size was
// announced (HTTP Content-Length, FTP "(N bytes)") and that ended short of it
// answers CV_ERROR_SOCKET_CLOSED instead, with an error report.
//
// An FTP stream keeps its control connection open until the input is closed
// (servers abort a transfer whose control connection goes). Its data socket
// listens on the control connection's local address and takes only a
// connection from the control connection's peer.
#pragma once

#include "common/cirq.h"
#include "decoder.h"
#include "socket.h"
#include "url.h"

enum {
    NET_RING_SIZE = 126976,
    NET_SPARE_SIZE = 4096,             // takes a receive that runs past the ring's end
    NET_REFILL_THRESHOLD = 16384,      // bytes buffered before reads are served again
    NET_REFILL_CHUNK = 4096,           // least free space worth a receive
    NET_REFILL_PERIOD = 2048,          // bytes consumed between two receives when flowing
    NET_REFILL_WAIT_MS = 100,          // longest wait of one read while refilling
    NET_HTTP_PIECE = 128,              // HTTP reply lines are read in pieces of this many
    NET_HTTP_BYTE_TIMEOUT_MS = 10000,  // per byte of an HTTP reply line
    NET_FTP_PIECE = 256,               // FTP reply lines are read in pieces of this many
    NET_FTP_BYTE_TIMEOUT_MS = 5000,    // per byte of an FTP reply line
    NET_CONNECT_TIMEOUT_MS = 10000,    // connect and accept
    NET_LINE_SIZE = 1024,              // longest reply line kept; the rest of a line is dropped
    NET_REPLIES_DEADLINE_MS = 30000,   // longest time the replies of one open may take
    NET_REPLY_LINES_MAX = 256,         // most lines of one reply (HTTP head, FTP multi-line reply)
    NET_REDIRECTS_MAX = 10,            // HTTP redirects followed for one open
};

// The module instance.
struct NetInput {
    int source;                   // module id: the source of the buffer reports
    const char* name;             // the decoder's copy of the input name
    ModuleCallbacks* callbacks;   // may be NULL
    int* reserved;
    Url url;                      // the parsed name; freed at close
    NetSocket* stream;            // where the audio bytes come from, or NULL
    NetSocket* control;           // an FTP stream's control connection, kept open until close; else NULL
    CircularQueue ring;           // over the first NET_RING_SIZE bytes of storage
    char storage[NET_RING_SIZE + NET_SPARE_SIZE];
    int buffered;                 // bytes in the ring
    int threshold;                // bytes that must be buffered before a read is served
    int consumed;                 // bytes read since the last receive
    int refilling;                // 1 while the ring is being (re)filled
    int contentLength;            // from the HTTP or FTP reply; 0 when unknown
    int ended;                    // 1 once the stream reported its end or an error
    long long received;           // bytes received from the stream since open
    int shortReported;            // 1 once an end short of contentLength was reported
    long long repliesDeadline;    // socket_clock_ms time by which the replies must have come
};

// Fills slots 0 to 9 of table with this module's functions and initialises
// the socket library. 0.
int net_input_module_register(InputModule* table);

int net_input_probe(const char* name);
int net_input_query(ModuleQueryInfo* info, int flags);
int net_input_new(void** device_out, const char* name, int module_id, ModuleCallbacks* callbacks,
                  int* reserved);
int net_input_delete(void* device);
int net_input_open(void* device);
int net_input_close(void* device);
int net_input_read(void* device, void* buffer, int n);
int net_input_seek(void* device, int offset);
int net_input_can_seek(void* device);
int net_input_get_size(void* device);

// --- Exchange steps, used by open (and by the tests and fuzz targets).

// Sets the ring up empty and refilling, with no stream and no size, and
// starts the time allowed for the replies.
void net_input_reset(NetInput* in);

// Connects to in->url, sends the GET request and reads the reply, following
// up to NET_REDIRECTS_MAX redirects. 0 with in->stream at the first byte of
// the body; a negative code with in->stream closed (NULL).
int http_open(NetInput* in);

// Reads the status line and headers from in->stream. 0: the body follows;
// 1: a redirect whose location text went to location (size bytes, terminated);
// a negative code. Closes in->stream on everything but 0.
int http_read_reply(NetInput* in, char* location, int size);

// Connects to in->url's FTP server and runs ftp_session.
int ftp_open(NetInput* in);

// Logs in on the control connection, asks for in->url's path in binary mode
// and accepts the server's data connection, which becomes in->stream. On
// success the control connection becomes in->control; on failure it is
// closed. 0 or a negative code; an exchange that fails without a code of its
// own gives CV_ERROR_FTP_ERROR_REPLY.
int ftp_session(NetInput* in, NetSocket* control);

// Binds in->url's port on every interface as in->stream; the bound port goes
// back into in->url.port.
int udp_open(NetInput* in);

// Close in->stream of a stream opened by the protocol's open (and forget it).
int http_close(NetInput* in);
int ftp_close(NetInput* in);
int udp_close(NetInput* in);
