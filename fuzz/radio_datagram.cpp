// Reads arbitrary bytes as a radio naming datagram (cut or padded to its 1024
// bytes, and also at its own size) and checks what a success promises: a port
// number and a name and title that are never empty. Accepted announcements go
// into the radio list, whose entries stay one per port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "radio_naming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char datagram[RADIO_DATAGRAM_SIZE];
    memset(datagram, 0, sizeof datagram);
    memcpy(datagram, data, size < sizeof datagram ? size : sizeof datagram);
    RadioInformations info;
    MyString message;
    for (int length : {RADIO_DATAGRAM_SIZE, (int)(size < 4096 ? size : 4096)}) {
        const void* bytes = length == RADIO_DATAGRAM_SIZE ? (const void*)datagram : (const void*)data;
        RadioDatagramResult result = RadioParseDatagram(bytes, length, &info, &message);
        if (result != RADIO_DATAGRAM_OK) {
            if (message.IsEmpty())
                abort();
            continue;
        }
        if (info.port < 1 || info.port > 65535 || info.name.IsEmpty() || info.title.IsEmpty())
            abort();
        int position = -1;
        RadioListUpdate(info, &position);
        const RadioInformations* entry = RadioListAt(position);
        if (entry == nullptr || entry->port != info.port || GetRadioName(info.port) != info.name)
            abort();
    }
    if (radioList.linkCount > 64)
        RadioListFini();
    return 0;
}
