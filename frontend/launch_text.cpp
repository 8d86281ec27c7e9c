/*
 * Text helpers for launching programs and talking to the browser, with no X or toolkit calls; null
 * inputs are read as empty strings.
 */
#include "launch_text.h"

#include <cstring>

std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> words;
    const char* p = commandLine != nullptr ? commandLine : "";
    for (;;) {
        const char* end = std::strchr(p, ' ');
        if (end == nullptr) end = p + std::strlen(p);
        words.emplace_back(p, end);
        while (*end == ' ') end++;
        if (*end == '\0') return words;
        p = end;
    }
}

std::string FormatBrowserCommand(const char* format, const char* url) {
    std::string line;
    if (format == nullptr) return line;
    if (url == nullptr) url = "";
    for (const char* p = format; *p != '\0'; p++) {
        if (p[0] == '%' && p[1] == 's') {
            line += url;
            // Skips the 's' as well. A lone "%" at the end stays, since p[1] is then NUL. Example:
            // "x %s %d" with "u" gives "x u %d".
            p++;
        } else {
            line += *p;
        }
    }
    return line;
}

std::string NetscapeOpenUrlCommand(const char* url) {
    return std::string("openurl(") + (url != nullptr ? url : "") + ",new-window)";
}

std::string NetscapeNoRaiseCommand(const char* command) {
    std::string copy(command != nullptr ? command : "");
    size_t close = copy.rfind(')');
    if (close == std::string::npos) return copy + "(noraise)";
    return copy.substr(0, close) + ", noraise)";
}

NetscapeReplyKind NetscapeClassifyReply(const char* reply, unsigned long length, const char** text) {
    if (text != nullptr) *text = "";
    if (reply == nullptr || length <= 4) return NETSCAPE_REPLY_INVALID;
    // The kind comes from the first byte alone, except that "200" is told apart from other 2xx
    // replies. The text starts after three code bytes and one separator, so "201 saved" gives
    // "saved".
    if (text != nullptr) *text = reply + 4;
    switch (reply[0]) {
    case '1': return NETSCAPE_REPLY_PROGRESS;
    case '2': return std::strncmp(reply, "200", 3) == 0 ? NETSCAPE_REPLY_OK : NETSCAPE_REPLY_OK_TEXT;
    case '3': return NETSCAPE_REPLY_MORE_INFO;
    case '4': return NETSCAPE_REPLY_CLIENT_ERROR;
    case '5': return NETSCAPE_REPLY_SERVER_ERROR;
    default: return NETSCAPE_REPLY_UNKNOWN;
    }
}
