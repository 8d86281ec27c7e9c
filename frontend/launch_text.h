// The texts of launching outside programs, free of the toolkit: the words of
// a command line, the browser command for a URL, and the Netscape remote
// commands and replies.
#pragma once

#include <string>
#include <vector>

// Splits a command line into words at blanks (' ' only: no quoting, no
// escapes, tabs belong to words). A word is a maximal run of non-blanks; the
// blanks after a word are skipped. The first word is always there: empty for
// an empty line or one that starts with a blank. Trailing blanks add no word.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// The BROWSER value with every "%s" replaced by the URL; any other "%" text
// (other conversions, "%%") stays as it is. NULL format or URL count as "".
std::string FormatBrowserCommand(const char* format, const char* url);

// The Netscape command that opens `url` in a new window.
std::string NetscapeOpenUrlCommand(const char* url);

// `command` asking the browser not to raise its window: the last ")" and all
// after it become ", noraise)", or "(noraise)" is appended when there is none.
std::string NetscapeNoRaiseCommand(const char* command);

// What a _MOZILLA_RESPONSE text means to the client.
enum NetscapeReplyKind {
    NETSCAPE_REPLY_INVALID,     // missing or 4 bytes or fewer
    NETSCAPE_REPLY_PROGRESS,    // 1xx: print the text, wait on
    NETSCAPE_REPLY_OK,          // 200: done, silently
    NETSCAPE_REPLY_OK_TEXT,     // other 2xx: done, print the text
    NETSCAPE_REPLY_MORE_INFO,   // 3xx
    NETSCAPE_REPLY_CLIENT_ERROR,  // 4xx
    NETSCAPE_REPLY_SERVER_ERROR,  // 5xx: the browser failed
    NETSCAPE_REPLY_UNKNOWN,     // anything else
};

// Classifies a reply of `length` bytes (NUL-terminated at `length`, may hold
// NULs before). *text (may be NULL) receives what follows the code and its
// blank: the reply from its fifth byte on, empty when it is shorter.
NetscapeReplyKind NetscapeClassifyReply(const char* reply, unsigned long length, const char** text);
