#include "player.h"

#include <cstdio>

#include "control.drv/control_pipe.h"
#include "errors.h"

// Interim loop until the engine player exists: answers PING with PONG and
// acknowledges every other command.
int player_main(ControlChannel* channel)
{
    control_message_send(channel, CV_MSG_NOTIFY_READY);
    for (;;) {
        ControlMessage message;
        int result = control_message_wait(channel, &message);
        if (result == CV_ERROR_PIPE_CLOSED)
            return 0;
        if (result < 0) {
            fprintf(stderr, "DTHREAD: error in message_get [%d]\n", result);
            continue;
        }
        if (message.code == CV_MSG_COMMAND_PING)
            control_message_send(channel, CV_MSG_NOTIFY_PONG, message.ping.value);
        control_message_send(channel, CV_MSG_NOTIFY_ACK, message.code);
        if (message.code == CV_MSG_COMMAND_EXIT)
            return 0;
    }
}
