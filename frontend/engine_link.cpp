#include "engine_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>

#include "command_queue.h"
#include "console.h"
#include "control.drv/control_pipe.h"
#include "control_message.h"
#include "errors.h"
#include "globals.h"

namespace {

ControlChannel* linked;  // the channel the state below belongs to
bool engineGone;
bool dropReported;       // the console was told of a drop since the queue last ran empty
bool stopped;            // see EngineStopped
CommandQueue waiting(ENGINE_QUEUE_LIMIT);
XtInputId writableId;    // the watch of the command pipe while commands wait

void StopWatching() {
    if (writableId != 0) {
        XtRemoveInput(writableId);
        writableId = 0;
    }
}

// Forgets everything known of the linked engine and links `channel` (may be NULL).
void Link(ControlChannel* channel) {
    StopWatching();
    waiting.Clear();
    engineGone = false;
    dropReported = false;
    stopped = false;
    linked = channel;
}

void Attach(ControlChannel* channel) {
    Link(channel);
    // A write to a dead engine fails with EPIPE instead of ending the player.
    signal(SIGPIPE, SIG_IGN);
    int flags = fcntl(channel->write_fd, F_GETFL);
    if (flags >= 0) fcntl(channel->write_fd, F_SETFL, flags | O_NONBLOCK);
}

void Gone() {
    engineGone = true;
    waiting.Clear();
    StopWatching();
}

void WritableCallback(XtPointer, int*, XtInputId*);

// Writes waiting commands while the pipe takes them; watches the pipe while
// some are left. CV_ERROR_PIPE_CLOSED when the engine has gone.
int Flush() {
    size_t size;
    const unsigned char* data;
    while ((data = waiting.Front(&size)) != nullptr) {
        ssize_t n = write(linked->write_fd, data, size);
        if (n > 0) {
            waiting.Consume(static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else if (n < 0 && errno != EINTR) {
            Gone();  // EPIPE: nobody reads the pipe any more
            return CV_ERROR_PIPE_CLOSED;
        }
    }
    if (waiting.Empty()) {
        StopWatching();
        dropReported = false;
    } else if (writableId == 0 && appContext != nullptr) {
        writableId =
            XtAppAddInput(appContext, linked->write_fd, (XtPointer)XtInputWriteMask, WritableCallback, nullptr);
    }
    return 0;
}

void WritableCallback(XtPointer, int*, XtInputId*) {
    Flush();
}

}  // namespace

void EngineLinkStart() {
    if (engineChannel != nullptr) Attach(engineChannel);
}

int SendToEngine(int code, ...) {
    ControlMessage message;
    va_list ap;
    va_start(ap, code);
    message_fill_args(&message, code, ap);
    va_end(ap);

    if (engineChannel == nullptr) return CV_ERROR_PIPE_CLOSED;
    if (engineChannel != linked) Attach(engineChannel);
    if (engineGone) return CV_ERROR_PIPE_CLOSED;
    unsigned char bytes[CONTROL_DECODE_SIZE];
    int size = message_encode(&message, bytes, sizeof bytes);
    if (size <= 0) return CV_ERROR_INVALID_MESSAGE;
    if (waiting.Push(code, bytes, static_cast<size_t>(size)) == CommandQueue::FULL) {
        if (!dropReported) ConsolePrint(0, 0, "CORVANE: decoder busy, command dropped.");
        dropReported = true;
        return CV_ERROR_QUEUE_FULL;
    }
    if (code == CV_MSG_COMMAND_PLAY || code == CV_MSG_COMMAND_PAUSE)
        stopped = false;
    else if (code == CV_MSG_COMMAND_STOP || code == CV_MSG_COMMAND_INPUT_CLOSE || code == CV_MSG_COMMAND_OUTPUT_CLOSE)
        stopped = true;
    if (debugMessages) TraceEngineMessage(message);
    return Flush();
}

bool EngineStopped() {
    return stopped && !engineGone;
}

bool EngineCanOpen(const char* location) {
    ControlMessage message;
    intptr_t values[CONTROL_MESSAGE_MAX_ITEMS] = {reinterpret_cast<intptr_t>(location)};
    message_fill(&message, CV_MSG_COMMAND_INPUT_OPEN, values);
    unsigned char bytes[CONTROL_DECODE_SIZE];
    return message_encode(&message, bytes, sizeof bytes) > 0;
}

void EngineLinkDied() {
    if (engineChannel != nullptr && engineChannel != linked) Attach(engineChannel);
    Gone();
}

void EngineLinkReset() {
    Link(nullptr);
}

size_t EngineQueuedBytes() {
    return waiting.Bytes();
}

void TraceEngineMessage(const ControlMessage& message) {
    char text[1024];
    message_to_string(text, sizeof text, &message);
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
    ConsolePrint(0, 0, text);
}
