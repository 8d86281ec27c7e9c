// Arbitrary bytes as a browser's _MOZILLA_RESPONSE text, as a BROWSER format
// and as a command line: the reply's text stays inside the reply, only "%s"
// is replaced in a format, and the words of a command line hold all its
// non-blank bytes in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launch_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const char* text = nullptr;
    NetscapeReplyKind kind = NetscapeClassifyReply(bytes.c_str(), bytes.size(), &text);
    if (text == nullptr || (kind != NETSCAPE_REPLY_INVALID && text != bytes.c_str() + 4))
        abort();

    std::string format(bytes.c_str());  // up to the first NUL, as a preference text
    // "%s" for the URL gives the format back; any other URL changes only those places.
    if (FormatBrowserCommand(format.c_str(), "%s") != format)
        abort();
    if (FormatBrowserCommand(format.c_str(), "").size() > format.size())
        abort();

    std::string joined, nonBlank;
    for (const std::string& word : SplitCommandLine(format.c_str())) {
        if (word.find(' ') != std::string::npos)
            abort();
        joined += word;
    }
    for (char c : format)
        if (c != ' ')
            nonBlank += c;
    if (joined != nonBlank)
        abort();
    NetscapeNoRaiseCommand(format.c_str());
    return 0;
}
