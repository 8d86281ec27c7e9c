// Parses arbitrary text as an input name and checks what a successful parse
// promises: every network URL names a host and a path that begins with "/".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "url.h"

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
    }
    url_free(&url);
    url_parse(&url, text.c_str());
    url_free(&url);
    return 0;
}
