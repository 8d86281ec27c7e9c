#include "net_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "errors.h"

static const char net_agent_name[] = "corvane";
static const char net_agent_version[] = "0.7a";

// Protocol reports carry source 0; buffer reports the module's id. A detail
// that holds a URL (the name, a reply line, a redirect) shows no password.
static void net_report(NetInput* in, int level, const char* message, const char* detail)
{
    module_report_debug(in->callbacks, 0, level, message, detail ? url_hide_password(detail).c_str() : nullptr);
}

static void net_report_buffer(NetInput* in, const char* message)
{
    module_report_debug(in->callbacks, in->source, 1, message, "");
}

// "host %s, port %d" for the url, with a host of more than 199 characters cut
// to its first 200 and "...".
static void net_host_text(const Url* url, char* text, size_t size)
{
    if (strlen(url->host) > 199)
        snprintf(text, size, "host %.200s...", url->host);
    else
        snprintf(text, size, "host %s, port %d", url->host, url->port);
}

// Connects in->url's host and port as `*out`, with the reports of both protocols.
static int net_connect(NetInput* in, NetSocket** out)
{
    char host[256];
    net_host_text(&in->url, host, sizeof host);
    net_report(in, 0, "connecting", host);
    int status = socket_connect_tcp(out, in->url.host, static_cast<unsigned short>(in->url.port),
                                    NET_CONNECT_TIMEOUT_MS);
    if (status < 0) {
        net_report(in, 0, "connection failed", decoder_error_string(status));
        return status;
    }
    net_report(in, 0, "connected", host);
    return 0;
}

// 1 when text holds a carriage return or a line feed (which would let a name
// smuggle extra protocol lines into a request).
static int net_has_line_break(const char* text)
{
    return strpbrk(text, "\r\n") != nullptr;
}

// Reads one reply line in pieces of at most `piece` characters, each piece
// terminated inside its own buffer. Keeps the first NET_LINE_SIZE - 1
// characters of the line in `line` (terminated) and drops the rest; a piece
// that fills its buffer is followed by the rest of the same line, never taken
// for a line of its own. The line's kept length, or an error of socket_receive.
static int net_read_reply_line(NetSocket* s, char* line, int piece, int timeoutMs, long long deadline)
{
    int length = 0;
    char buffer[NET_FTP_PIECE + 1];
    if (piece > NET_FTP_PIECE)
        piece = NET_FTP_PIECE;
    for (;;) {
        int count = socket_read_line_until(s, buffer, piece, timeoutMs, deadline);
        if (count < 0)
            return count;
        int keep = count < NET_LINE_SIZE - 1 - length ? count : NET_LINE_SIZE - 1 - length;
        memcpy(line + length, buffer, static_cast<size_t>(keep));
        length += keep;
        if (count < piece) {
            line[length] = '\0';
            return length;
        }
    }
}

void net_input_reset(NetInput* in)
{
    in->stream = nullptr;
    in->control = nullptr;
    in->contentLength = 0;
    in->ended = 0;
    in->received = 0;
    in->shortReported = 0;
    cirq_setup(&in->ring, in->storage, NET_RING_SIZE);
    in->threshold = NET_REFILL_THRESHOLD;
    in->buffered = 0;
    in->consumed = 0;
    in->refilling = 1;
    in->repliesDeadline = socket_clock_ms() + NET_REPLIES_DEADLINE_MS;
}

// ---------------------------------------------------------------------------
// HTTP

// The path as it may stand in a request line: blanks, control characters
// and bytes above 0x7e are written as "%XX"; every other byte, '%' among
// them, is kept.
static std::string http_request_path(const char* path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p != '\0'; p++) {
        if (*p <= 0x20 || *p > 0x7e) {
            out += '%';
            out += hex[*p >> 4];
            out += hex[*p & 15];
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

// Sends "GET <path> HTTP/1.0", "Host: <host>[:<port>]" (the port only when it
// is not 80) and the User-Agent header on in->stream.
static int http_send_request(NetInput* in)
{
    net_report(in, 1, "requesting data", in->url.full);
    std::string request = "GET " + http_request_path(in->url.path) + " HTTP/1.0\r\nHost: " + in->url.host;
    if (in->url.port != 80)
        request += ":" + std::to_string(in->url.port);
    request += std::string("\r\nUser-Agent: ") + net_agent_name + "/" + net_agent_version + "\r\n\r\n";
    int status = socket_send_string(in->stream, request.c_str());
    if (status < 0)
        net_report(in, 0, "error while sending request", decoder_error_string(status));
    return status;
}

// Closes in->stream and returns code.
static int net_drop_stream(NetInput* in, int code)
{
    socket_close(in->stream);
    in->stream = nullptr;
    return code;
}

int http_read_reply(NetInput* in, char* location, int size)
{
    long long deadline = in->repliesDeadline;
    char line[NET_LINE_SIZE];
    int status = net_read_reply_line(in->stream, line, NET_HTTP_PIECE, NET_HTTP_BYTE_TIMEOUT_MS, deadline);
    if (status < 0)
        return net_drop_stream(in, status);
    if (status == 0)
        return 0;

    net_report(in, 1, "got http reply", line);
    char major, minor, status1, status2, status3;
    char reason[NET_LINE_SIZE];
    if (sscanf(line, "HTTP/%c.%c %c%c%c %s", &major, &minor, &status1, &status2, &status3, reason) < 5)
        return net_drop_stream(in, CV_ERROR_INVALID_HTTP_REPLY);
    if (status1 < '0' || status1 > '5')
        return net_drop_stream(in, CV_ERROR_HTTP);
    if (status1 == '0')
        return net_drop_stream(in, CV_ERROR_INVALID_HTTP_REPLY);
    if (status1 == '4' || status1 == '5') {
        net_drop_stream(in, 0);
        net_report(in, 0, "http request failed", line);
        return CV_ERROR_HTTP_ERROR_REPLY;
    }
    int redirects = status1 == '3';

    for (int lines = 0;; lines++) {
        if (lines == NET_REPLY_LINES_MAX)
            return net_drop_stream(in, CV_ERROR_INVALID_HTTP_REPLY);
        status = net_read_reply_line(in->stream, line, NET_HTTP_PIECE, NET_HTTP_BYTE_TIMEOUT_MS, deadline);
        if (status < 0)
            return net_drop_stream(in, status);
        net_report(in, 1, "http header", line);
        if (redirects && strncasecmp(line, "Location:", 9) == 0) {
            const char* target = line + 9;
            if (*target == ' ')
                target++;
            net_report(in, 1, "http redirect, new location", target);
            snprintf(location, static_cast<size_t>(size), "%s", target);
            return net_drop_stream(in, 1);
        }
        if (strncasecmp(line, "Content-Length:", 15) == 0) {
            long length = strtol(line + 15, nullptr, 10);
            in->contentLength = length > 0 && length <= 0x7fffffff ? static_cast<int>(length) : 0;
        }
        if (line[0] == '\0' && redirects) {
            // The page of a redirect is not the stream.
            net_report(in, 0, "http redirect without a location", nullptr);
            return net_drop_stream(in, CV_ERROR_INVALID_HTTP_REPLY);
        }
        if (line[0] == '\0') {
            net_report(in, 0, "http request successfull", nullptr);
            return 0;
        }
    }
}

// The absolute URL of a redirect's location: a location with a scheme (a
// ':' after at least two characters and before any '/', '?' or '#') as it
// is; "//host/..." takes the current scheme; "/path" the current host and
// port; any other relative text replaces the last segment of the current
// path. The result always names a host; an empty location gives "".
static std::string http_resolve_location(const Url* current, const char* location)
{
    if (location[0] == '\0')
        return "";
    if (strncmp(location, "//", 2) == 0)
        return std::string("http:") + location;
    size_t schemeEnd = strcspn(location, ":/?#");
    if (location[schemeEnd] == ':' && schemeEnd >= 2)
        return location;
    std::string base = "http://" + std::string(current->host) + ":" + std::to_string(current->port);
    if (location[0] == '/')
        return base + location;
    std::string path = current->path;
    return base + path.substr(0, path.rfind('/') + 1) + location;
}

int http_open(NetInput* in)
{
    for (int redirects = 0;; redirects++) {
        if (net_has_line_break(in->url.path) || net_has_line_break(in->url.host))
            return CV_ERROR_INVALID_URL_SYNTAX;
        int status = net_connect(in, &in->stream);
        if (status < 0)
            return status;
        status = http_send_request(in);
        if (status < 0)
            return net_drop_stream(in, status);

        char location[NET_LINE_SIZE];
        status = http_read_reply(in, location, sizeof location);
        if (status <= 0)
            return status;
        if (redirects == NET_REDIRECTS_MAX) {
            net_report(in, 0, "too many http redirects", location);
            return CV_ERROR_HTTP;
        }
        std::string target = http_resolve_location(&in->url, location);
        if (target.empty())
            return CV_ERROR_INVALID_HTTP_REPLY;
        in->contentLength = 0;
        url_free(&in->url);
        status = url_parse(&in->url, target.c_str());
        if (status < 0)
            return status;
        if (in->url.scheme != URL_SCHEME_HTTP) {
            net_report(in, 0, "http redirect to another protocol refused", in->url.full);
            return CV_ERROR_UNSUPPORTED_URL_SCHEME;
        }
    }
}

// ---------------------------------------------------------------------------
// FTP

enum FtpState {
    FTP_CONNECTED = 0,  // greeting awaited
    FTP_USER_SENT = 1,
    FTP_PASS_SENT = 2,
    FTP_TYPE_SENT = 3,
    FTP_PORT_SENT = 4,
    FTP_RETR_SENT = 5,
    FTP_RECEIVING = 6,
    FTP_FAILED = 7,
};

struct FtpSession {
    NetSocket* control;
    NetSocket* listener;  // the data socket awaiting the server's connection
    unsigned char server[4];  // the control connection's peer: the only host whose data is taken
    int error;            // the code recorded by the step that failed
};

// Sends "<verb> <argument>\r\n" on the control connection, in a buffer as
// large as the command needs. The next state, or FTP_FAILED with the error
// recorded (an argument with a line break is refused).
static int ftp_send_command(FtpSession* session, const char* verb, const char* argument, int next)
{
    if (net_has_line_break(argument)) {
        session->error = CV_ERROR_INVALID_URL_SYNTAX;
        return FTP_FAILED;
    }
    std::string command = std::string(verb) + " " + argument + "\r\n";
    int status = socket_send_string(session->control, command.c_str());
    if (status < 0) {
        session->error = status;
        return FTP_FAILED;
    }
    return next;
}

// Opens the data socket on the control connection's own address and sends
// PORT with that address and the data socket's port.
static int ftp_send_port(NetInput* in, FtpSession* session)
{
    unsigned char a[4];
    if (socket_get_local_address(session->control, nullptr, a) < 0 ||
        socket_get_peer_address(session->control, session->server) < 0) {
        session->error = -1;
        return FTP_FAILED;
    }
    int port = 0;
    int status = socket_listen_tcp_at(&session->listener, a, &port, nullptr);
    if (status < 0) {
        session->error = status;
        return FTP_FAILED;
    }
    char text[64];
    snprintf(text, sizeof text, "%d", port);
    net_report(in, 2, "sending PORT", text);
    snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], port / 256, port % 256);
    return ftp_send_command(session, "PORT", text, FTP_PORT_SENT);
}

// Takes the size from every "(%d bytes)" of a 150 reply (the last wins) and
// accepts the server's data connection as in->stream.
static int ftp_accept_data(NetInput* in, FtpSession* session, const char* line)
{
    for (const char* p = strchr(line, '('); p != nullptr; p = strchr(p + 1, '(')) {
        char* end = nullptr;
        long size = strtol(p + 1, &end, 10);
        if (end != p + 1 && size >= 0 && size <= 0x7fffffff)
            in->contentLength = static_cast<int>(size);
    }
    net_report(in, 1, "accepting data socket", nullptr);
    int status = socket_accept_from(&in->stream, session->listener, session->server, nullptr, nullptr,
                                    NET_CONNECT_TIMEOUT_MS);
    if (status < 0) {
        net_report(in, 1, "cannot accept data socket", decoder_error_string(status));
        session->error = status;
        return FTP_FAILED;
    }
    net_report(in, 1, "got connection on data socket", nullptr);
    return FTP_RECEIVING;
}

// One step of the exchange: the reply (its last line and three-digit code)
// to the command of `state` gives the next command and state.
static int ftp_handle_reply(NetInput* in, FtpSession* session, int state, const char* line, const char* code)
{
    static const char expected[] = {'2', '3', '2', '2', '2', '1'};
    char type = code[0];
    if (type != '1' && type != '2' && type != '3') {
        net_report(in, 2, "errror code returned", code);
        session->error = CV_ERROR_FTP_ERROR_REPLY;
        return FTP_FAILED;
    }
    // A server that needs no password accepts the user at once: PASS is skipped.
    if (state == FTP_USER_SENT && type == '2')
        return ftp_send_command(session, "TYPE", "I", FTP_TYPE_SENT);
    if (state < FTP_CONNECTED || state > FTP_RETR_SENT || type != expected[state]) {
        session->error = CV_ERROR_FTP_ERROR_REPLY;
        return FTP_FAILED;
    }
    switch (state) {
    case FTP_CONNECTED:
        net_report(in, 1, "logging in as", in->url.user);
        return ftp_send_command(session, "USER", in->url.user, FTP_USER_SENT);
    case FTP_USER_SENT:
        net_report(in, 2, "sending PASS", "****");
        return ftp_send_command(session, "PASS", in->url.password, FTP_PASS_SENT);
    case FTP_PASS_SENT:
        return ftp_send_command(session, "TYPE", "I", FTP_TYPE_SENT);
    case FTP_TYPE_SENT:
        return ftp_send_port(in, session);
    case FTP_PORT_SENT:
        net_report(in, 2, "sending RETR", in->url.path);
        return ftp_send_command(session, "RETR", in->url.path, FTP_RETR_SENT);
    default:
        return ftp_accept_data(in, session, line);
    }
}

// Reads one reply, multi-line replies ("123-" ... "123 ") counted as one:
// its last line goes to line and its code (three digits) to code. 0, a line
// read error, or CV_ERROR_INVALID_FTP_REPLY for a code that is not three digits
// or a reply of more than NET_REPLY_LINES_MAX lines. The whole reply must come
// before deadline (socket_clock_ms time).
static int ftp_read_reply(NetSocket* control, char* line, char code[4], long long deadline)
{
    int status = net_read_reply_line(control, line, NET_FTP_PIECE, NET_FTP_BYTE_TIMEOUT_MS, deadline);
    if (status < 0)
        return status;
    if (status < 3 || line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9' || line[2] < '0' ||
        line[2] > '9')
        return CV_ERROR_INVALID_FTP_REPLY;
    memcpy(code, line, 3);
    code[3] = '\0';
    if (line[3] != '-')
        return 0;
    for (int lines = 1; lines < NET_REPLY_LINES_MAX; lines++) {
        status = net_read_reply_line(control, line, NET_FTP_PIECE, NET_FTP_BYTE_TIMEOUT_MS, deadline);
        if (status < 0)
            return status;
        if (strncmp(line, code, 3) == 0 && line[3] != '-')
            return 0;
    }
    return CV_ERROR_INVALID_FTP_REPLY;
}

int ftp_session(NetInput* in, NetSocket* control)
{
    FtpSession session = {control, nullptr, {0, 0, 0, 0}, 0};
    int state = FTP_CONNECTED;
    while (state != FTP_RECEIVING && state != FTP_FAILED) {
        char line[NET_LINE_SIZE];
        char code[4];
        int status = ftp_read_reply(control, line, code, in->repliesDeadline);
        if (status < 0) {
            session.error = status;
            break;
        }
        state = ftp_handle_reply(in, &session, state, line, code);
    }
    socket_close(session.listener);
    if (state == FTP_RECEIVING) {
        // Servers end a transfer whose control connection goes away.
        in->control = control;
        net_report(in, 0, "connected and receiving", "");
        return 0;
    }
    socket_close(control);
    return session.error < 0 ? session.error : CV_ERROR_FTP_ERROR_REPLY;
}

int ftp_open(NetInput* in)
{
    NetSocket* control = nullptr;
    int status = net_connect(in, &control);
    if (status < 0)
        return status;
    in->contentLength = 0;
    return ftp_session(in, control);
}

// ---------------------------------------------------------------------------
// UDP

int udp_open(NetInput* in)
{
    int port = in->url.port;
    int status = socket_bind_udp(&in->stream, &port, nullptr);
    if (status < 0)
        return status;
    in->url.port = port;
    return 0;
}

static int net_close_stream(NetInput* in)
{
    socket_close(in->stream);
    in->stream = nullptr;
    socket_close(in->control);
    in->control = nullptr;
    return 0;
}

int http_close(NetInput* in) { return net_close_stream(in); }
int ftp_close(NetInput* in) { return net_close_stream(in); }
int udp_close(NetInput* in) { return net_close_stream(in); }

// ---------------------------------------------------------------------------
// The module table

int net_input_probe(const char* name)
{
    static const char* const prefixes[] = {"http://", "ftp://", "udp://", "HTTP://", "FTP://", "UDP://"};
    if (name == nullptr)
        return -1;
    for (const char* prefix : prefixes)
        if (strncmp(name, prefix, strlen(prefix)) == 0)
            return 0;
    return -1;
}

int net_input_query(ModuleQueryInfo* info, int flags)
{
    if (flags & MODULE_QUERY_NAME) {
        snprintf(info->name, sizeof info->name, "%s", "Network Streaming Module");
        snprintf(info->description, sizeof info->description, "%s", "Version 1.3");
    } else if (flags & MODULE_QUERY_DEVICE) {
        if (info->index != 0)
            return CV_ERROR_INVALID_PARAMETERS;
        snprintf(info->name, sizeof info->name, "%s", "http://*, ftp://*, udp://*");
        snprintf(info->description, sizeof info->description, "%s", "streaming url");
        info->flags = MODULE_DEVICE_PATTERN;
    }
    if (flags & MODULE_QUERY_DEVICE_COUNT)
        info->index = 1;
    return 0;
}

int net_input_new(void** device_out, const char* name, int module_id, ModuleCallbacks* callbacks, int* reserved)
{
    NetInput* in = static_cast<NetInput*>(calloc(1, sizeof(NetInput)));
    if (in == nullptr)
        return CV_ERROR_OUT_OF_MEMORY;
    if (device_out == nullptr || name == nullptr || name[0] == '\0') {
        module_report_debug(callbacks, module_id, 0, "internal error", "null params or null/empty input name");
        free(in);
        return CV_ERROR_INVALID_PARAMETERS;
    }
    in->source = module_id;
    in->name = name;
    in->callbacks = callbacks;
    in->reserved = reserved;
    net_input_reset(in);
    *device_out = in;
    return 0;
}

int net_input_delete(void* device)
{
    NetInput* in = static_cast<NetInput*>(device);
    if (in != nullptr) {
        net_close_stream(in);
        url_free(&in->url);
        free(in);
    }
    return 0;
}

int net_input_open(void* device)
{
    NetInput* in = static_cast<NetInput*>(device);
    net_close_stream(in);
    url_free(&in->url);
    net_input_reset(in);
    int status = url_parse(&in->url, in->name);
    if (status < 0)
        return status;
    switch (in->url.scheme) {
    case URL_SCHEME_HTTP:
        return http_open(in);
    case URL_SCHEME_FTP:
        return ftp_open(in);
    case URL_SCHEME_UDP:
        return udp_open(in);
    default:
        return -1;
    }
}

int net_input_close(void* device)
{
    NetInput* in = static_cast<NetInput*>(device);
    if (in == nullptr)
        return 0;
    if (in->stream == nullptr)
        return CV_ERROR_INTERNAL;
    url_free(&in->url);
    return net_close_stream(in);
}

// Receives what the stream has into the ring, waiting at most waitMs, when at
// least NET_REFILL_CHUNK bytes are free. A receive may run past the ring's end
// into the spare bytes; that overhang is moved to the ring's start. A UDP
// stream takes every datagram that is already waiting (one per receive), so
// that small datagrams keep up with the reads; each is received over the free
// bytes up to the ring's end and on from its start, so that a datagram longer
// than the spare bytes is not cut at the wrap. An empty datagram (which the
// receive reports as a closed socket) ends only this refill: a datagram
// socket has no end, and a flood of empty ones must not keep the read here.
static void net_refill(NetInput* in, int waitMs)
{
    bool datagrams = in->stream->type == NET_SOCKET_UDP;
    do {
        if (in->ended || cirq_can_write(&in->ring) < NET_REFILL_CHUNK)
            return;
        int chunk = cirq_can_write_contiguous(&in->ring);
        int count;
        if (datagrams) {
            count = socket_receive_wrapped(in->stream, in->ring.in, chunk, in->ring.data.start,
                                           cirq_can_write(&in->ring) - chunk, waitMs);
        } else {
            if (chunk < NET_REFILL_CHUNK)
                chunk = NET_REFILL_CHUNK;
            count = socket_receive(in->stream, in->ring.in, chunk, waitMs);
        }
        if (count == CV_ERROR_TIMEOUT)
            return;
        if (count == CV_ERROR_SOCKET_CLOSED && datagrams)
            return;
        if (count < 0) {
            in->ended = 1;
            return;
        }
        int overhang = datagrams ? 0 : static_cast<int>(in->ring.in + count - in->ring.data.end);
        if (overhang > 0)
            memcpy(in->ring.data.start, in->ring.data.end, static_cast<size_t>(overhang));
        cirq_move_in_wrapped(&in->ring, count);
        in->buffered += count;
        in->received += count;
        waitMs = 0;
    } while (datagrams);
}

// The answer to a read past the last byte of an ended stream: the input's
// end, or CV_ERROR_SOCKET_CLOSED for a stream that ended short of the size
// its reply announced (reported once, as an error).
static int net_input_end(NetInput* in)
{
    if (in->contentLength <= 0 || in->received >= in->contentLength)
        return CV_ERROR_INPUT_END;
    if (!in->shortReported) {
        char detail[64];
        snprintf(detail, sizeof detail, "%lld of %d bytes", in->received, in->contentLength);
        module_report_error(in->callbacks, in->source, CV_ERROR_SOCKET_CLOSED, "stream ended early", detail);
        in->shortReported = 1;
    }
    return CV_ERROR_SOCKET_CLOSED;
}

int net_input_read(void* device, void* buffer, int n)
{
    NetInput* in = static_cast<NetInput*>(device);
    if (in->stream == nullptr)
        return CV_ERROR_INTERNAL;
    if (n <= 0 || n >= NET_RING_SIZE - NET_REFILL_CHUNK)
        return CV_ERROR_INVALID_PARAMETERS;

    if (in->buffered >= in->threshold && in->buffered >= n) {
        if (in->refilling) {
            in->refilling = 0;
            in->threshold = 0;
            net_report_buffer(in, "buffer refilled");
        }
        cirq_read(&in->ring, buffer, n);
        in->buffered -= n;
        if (in->consumed > NET_REFILL_PERIOD || in->buffered < NET_REFILL_PERIOD) {
            net_refill(in, 0);
            in->consumed = 0;
        } else {
            in->consumed += n;
        }
        return n;
    }

    if (!in->refilling) {
        in->threshold = NET_REFILL_THRESHOLD;
        in->refilling = 1;
        net_report_buffer(in, "buffer underflow");
    }
    if (in->ended) {
        if (n > in->buffered)
            return net_input_end(in);
        cirq_read(&in->ring, buffer, n);
        in->buffered -= n;
        return n;
    }
    net_refill(in, NET_REFILL_WAIT_MS);
    if (in->buffered >= in->threshold && in->buffered >= n) {
        cirq_read(&in->ring, buffer, n);
        in->buffered -= n;
        return n;
    }
    return CV_ERROR_TIMEOUT;
}

int net_input_seek(void*, int)
{
    return 0;
}

int net_input_can_seek(void*)
{
    return 0;
}

int net_input_get_size(void* device)
{
    return static_cast<NetInput*>(device)->contentLength;
}

int net_input_module_register(InputModule* table)
{
    table->probe = net_input_probe;
    table->query = net_input_query;
    table->new_device = net_input_new;
    table->delete_device = net_input_delete;
    table->open = net_input_open;
    table->close = net_input_close;
    table->read = net_input_read;
    table->seek = net_input_seek;
    table->can_seek = net_input_can_seek;
    table->get_size = net_input_get_size;
    return socket_library_init();
}
