// Parses arbitrary text as an input name and checks what a successful parse
// promises: every network URL names a host and a path that begins with "/".
// The text shown in reports (url_hide_password) parses to the same scheme,
// user, host and port, with the password kept or shown as "****".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "url.h"

static bool same(const char* a, const char* b)
{
    return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Url url;
    int status = url_parse(&url, text.c_str());
    if (url.full == nullptr || strcmp(url.full, text.c_str()) != 0)
        abort();
    if (status == 0) {
        if (url.path == nullptr)
            abort();
        if (url.scheme != URL_SCHEME_FILE) {
            if (url.host == nullptr || url.host[0] == '\0' || url.path[0] != '/')
                abort();
            if (url.port < 1 || url.port > 65535)
                abort();
        }
        if (url.scheme == URL_SCHEME_FTP && (url.user == nullptr || url.password == nullptr))
            abort();
        std::string shown = url_hide_password(url.full);
        Url again;
        if (url_parse(&again, shown.c_str()) != 0 || again.scheme != url.scheme || !same(again.user, url.user) ||
            !same(again.host, url.host) || (url.scheme != URL_SCHEME_FILE && again.port != url.port) ||
            !(same(again.password, url.password) || same(again.password, "****")))
            abort();
        url_free(&again);
    }
    url_free(&url);
    url_parse(&url, text.c_str());
    url_free(&url);
    return 0;
}
