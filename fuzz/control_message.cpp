// Feeds arbitrary bytes through a pipe into a receiving control channel, in
// pieces of varying size, and formats every message that comes out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "control.drv/control_pipe.h"
#include "errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t piece = 1 + data[0] % 64;
    data++;
    size--;

    int fds[2];
    if (pipe(fds) < 0)
        return 0;
    ControlChannel* channel = control_channel_open(fds[0], -1, 0);
    ControlMessage m;
    char text[2048];
    size_t sent = 0;
    bool open = true;
    for (;;) {
        if (sent < size) {
            size_t n = size - sent < piece ? size - sent : piece;
            if (write(fds[1], data + sent, n) != static_cast<ssize_t>(n))
                break;
            sent += n;
        } else if (open) {
            close(fds[1]);
            open = false;
        }
        int r;
        while ((r = control_message_get(channel, &m)) != 0) {
            if (r == 1)
                message_to_string(text, sizeof text, &m);
            if (r == CV_ERROR_PIPE_CLOSED)
                break;
        }
        if (r == CV_ERROR_PIPE_CLOSED)
            break;
    }
    if (open)
        close(fds[1]);
    control_destroy(channel);
    return 0;
}
