// Splits an input name into a Url record: scheme, optional user and password,
// host, port and path. Names without a network scheme are file names.
#pragma once

#include <string>

enum UrlScheme {
    URL_SCHEME_NONE = 0,
    URL_SCHEME_FILE = 1,
    URL_SCHEME_HTTP = 2,
    URL_SCHEME_FTP = 3,
    URL_SCHEME_UDP = 4,
};

// Every string is allocated by url_parse and owned by the record until url_free.
struct Url {
    char* full;      // copy of the whole parsed text
    int scheme;      // UrlScheme
    char* user;      // NULL when absent (ftp supplies "anonymous")
    char* password;  // NULL when absent (ftp supplies the anonymous password)
    char* host;      // host name or dotted quad
    int port;        // the text's port, else the scheme's default; not set for files
    char* path;      // network: from the first "/" ("/" when none); file: the file name
};

// The password sent for an ftp URL without one.
extern const char url_anonymous_password[];

// Fills url from text. Sets full (a copy), user, password, host and path
// first, so url_free is safe after any result. 0, CV_ERROR_OUT_OF_MEMORY,
// CV_ERROR_UNSUPPORTED_URL_SCHEME or CV_ERROR_INVALID_URL_SYNTAX; after an
// error the fields filled before it stay filled.
int url_parse(Url* url, const char* text);

// Frees the five strings and sets them to NULL; the record is the caller's. 0.
int url_free(Url* url);

// Sets the five strings to NULL without freeing them. 0.
int url_clear(Url* url);

// The text with the password of every URL in it ("scheme://user:password@host...",
// the authority ending at the first "/" as url_parse reads it) shown as "****",
// for debug and error texts. An empty password stays empty; text may be NULL ("").
std::string url_hide_password(const char* text);
