/*
 * Maps engine error codes to their fixed texts. The hundreds of the negated code pick a table of
 * texts and the remainder picks the row. Slot 0 of the group table is empty, so group numbers
 * equal their hundreds.
 */
#include "errors.h"

namespace {

const char* const general_errors[] = {
    "out of memory", "invalid parameters", "internal error", "timeout",
};

const char* const network_errors[] = {
    "connect timed out", "connect failed", "connection refused", "accept failed",
    "listen failed", "socket failed", "socket closed", "bind failed", "host unknown",
    "invalid http reply", "http error reply", "http error", "invalid ftp reply",
    "ftp error reply", "ftp error",
};

const char* const pipe_errors[] = {
    "pipe failed", "fork failed", "select failed", "pipe closed", "pipe read failed",
    "pipe write failed", "invalid message", "circular queue full", "post failed",
};

const char* const url_errors[] = {
    "unsupported url scheme", "invalid url syntax",
};

const char* const device_errors[] = {
    "open failed", "close failed", "read failed", "write failed", "permission denied",
    "no such device", "ioctl failed", "plugin module not found", "unsupported input type",
    "unsupported output type", "device busy", "no such device", "no such file", "input end",
};

const char* const frame_errors[] = {
    "invalid frame",
};

const char* const plugin_errors[] = {
    "library not found", "symbol not found",
};

struct ErrorGroup {
    const char* const* texts;
    int count;
};

// N is deduced from the array, so each group's count always matches its table.
template <int N>
constexpr ErrorGroup group(const char* const (&texts)[N]) { return {texts, N}; }

// Indexed by (-code) / 100.
const ErrorGroup error_groups[] = {
    {nullptr, 0},
    group(general_errors),
    group(network_errors),
    group(pipe_errors),
    group(url_errors),
    group(device_errors),
    group(frame_errors),
    group(plugin_errors),
};

}  // namespace

const char* decoder_error_string(int code)
{
    if (code >= 0)
        return "";
    // Widening to long before negating keeps INT_MIN from overflowing.
    long n = -static_cast<long>(code);
    // For -507, n is 507, so index 5 selects the device group and row 7 gives "plugin module not
    // found".
    long index = n / 100;
    long row = n % 100;
    // Codes -1 to -99 (index 0) and codes beyond the last group fall here.
    if (index < 1 || index >= static_cast<long>(sizeof error_groups / sizeof error_groups[0]))
        return "unknown error";
    const ErrorGroup& g = error_groups[index];
    // A row past the end of its group, such as -104 with 4 general texts, gives "".
    return row < g.count ? g.texts[row] : "";
}
