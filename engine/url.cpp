#include "url.h"

#include <cstdlib>
#include <cstring>

#include "errors.h"

const char url_anonymous_password[] = "user@example";

// Known network schemes: how the text begins, the scheme and its default port.
static const struct {
    const char* prefix;
    int scheme;
    int port;
} url_schemes[] = {
    {"file:", URL_SCHEME_FILE, 0},
    {"http:", URL_SCHEME_HTTP, 80},
    {"ftp:", URL_SCHEME_FTP, 21},
    {"udp:", URL_SCHEME_UDP, 8888},
};

// A NUL-terminated heap copy of length bytes of text, or NULL.
static char* url_copy(const char* text, size_t length)
{
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy != nullptr) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Reads the port text after a host's ':' (leading blanks and a sign accepted,
// anything after the digits ignored). The port, or 0 when it is not one.
static int url_read_port(const char* text)
{
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (end == text || value < 1 || value > 65535)
        return 0;
    return static_cast<int>(value);
}

// Fills user, password, host and port from the authority [user[:password]@]host[:port].
static int url_parse_authority(Url* url, const char* authority, size_t length)
{
    const char* at = static_cast<const char*>(memchr(authority, '@', length));
    if (at != nullptr) {
        size_t infoLength = static_cast<size_t>(at - authority);
        const char* colon = static_cast<const char*>(memchr(authority, ':', infoLength));
        size_t userLength = colon != nullptr ? static_cast<size_t>(colon - authority) : infoLength;
        url->user = url_copy(authority, userLength);
        if (url->user == nullptr)
            return CV_ERROR_OUT_OF_MEMORY;
        if (colon != nullptr) {
            url->password = url_copy(colon + 1, infoLength - userLength - 1);
            if (url->password == nullptr)
                return CV_ERROR_OUT_OF_MEMORY;
        }
        length -= infoLength + 1;
        authority = at + 1;
    }

    const char* colon = static_cast<const char*>(memchr(authority, ':', length));
    size_t hostLength = colon != nullptr ? static_cast<size_t>(colon - authority) : length;
    url->host = url_copy(authority, hostLength);
    if (url->host == nullptr)
        return CV_ERROR_OUT_OF_MEMORY;
    if (colon != nullptr) {
        char* portText = url_copy(colon + 1, length - hostLength - 1);
        if (portText == nullptr)
            return CV_ERROR_OUT_OF_MEMORY;
        url->port = url_read_port(portText);
        free(portText);
        if (url->port == 0)
            return CV_ERROR_INVALID_URL_SYNTAX;
    }
    if (hostLength == 0)
        return CV_ERROR_INVALID_URL_SYNTAX;
    return 0;
}

int url_parse(Url* url, const char* text)
{
    url->user = url->password = url->host = url->path = nullptr;
    url->full = text != nullptr ? strdup(text) : nullptr;
    if (url->full == nullptr)
        return text != nullptr ? CV_ERROR_OUT_OF_MEMORY : CV_ERROR_INVALID_URL_SYNTAX;

    const char* rest = text;
    const char* colon = strchr(text, ':');
    if (colon != nullptr && colon - text >= 2) {
        url->scheme = URL_SCHEME_NONE;
        for (const auto& known : url_schemes) {
            if (strncmp(text, known.prefix, strlen(known.prefix)) == 0) {
                url->scheme = known.scheme;
                if (known.scheme != URL_SCHEME_FILE)
                    url->port = known.port;
                break;
            }
        }
        if (url->scheme == URL_SCHEME_NONE)
            return CV_ERROR_UNSUPPORTED_URL_SCHEME;
        rest = colon + 1;
    } else {
        url->scheme = URL_SCHEME_FILE;
    }

    if (url->scheme == URL_SCHEME_FILE) {
        if (strncmp(rest, "//", 2) == 0)
            rest += 2;
        url->path = strdup(rest);
        return url->path != nullptr ? 0 : CV_ERROR_OUT_OF_MEMORY;
    }

    if (strncmp(rest, "//", 2) != 0)
        return CV_ERROR_INVALID_URL_SYNTAX;
    rest += 2;
    const char* slash = strchr(rest, '/');
    size_t authorityLength = slash != nullptr ? static_cast<size_t>(slash - rest) : strlen(rest);
    url->path = strdup(slash != nullptr ? slash : "/");
    if (url->path == nullptr)
        return CV_ERROR_OUT_OF_MEMORY;
    int status = url_parse_authority(url, rest, authorityLength);
    if (status < 0)
        return status;

    if (url->scheme == URL_SCHEME_FTP) {
        if (url->user == nullptr && (url->user = strdup("anonymous")) == nullptr)
            return CV_ERROR_OUT_OF_MEMORY;
        if (url->password == nullptr && (url->password = strdup(url_anonymous_password)) == nullptr)
            return CV_ERROR_OUT_OF_MEMORY;
    }
    return 0;
}

int url_free(Url* url)
{
    free(url->full);
    free(url->user);
    free(url->password);
    free(url->host);
    free(url->path);
    return url_clear(url);
}

int url_clear(Url* url)
{
    url->full = url->user = url->password = url->host = url->path = nullptr;
    return 0;
}

std::string url_hide_password(const char* text)
{
    std::string out = text != nullptr ? text : "";
    for (size_t from = out.find("://"); from != std::string::npos; from = out.find("://", from)) {
        size_t start = from + 3;
        size_t end = out.find('/', start);
        if (end == std::string::npos)
            end = out.size();
        size_t at = out.find('@', start);
        size_t colon = out.find(':', start);
        if (at < end && colon < at - 1) {
            out.replace(colon + 1, at - colon - 1, "****");
            end = colon + 1 + 4;
        }
        from = end;
    }
    return out;
}
