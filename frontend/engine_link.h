// The one road from the front end to the engine: every command goes through
// SendToEngine, which holds the rules of the command pipe.
// - No engine yet (engineChannel NULL) or a dead engine: the command is
//   dropped.
// - The front end never blocks on the pipe: what the engine cannot take yet
//   waits in a CommandQueue and is written from the event loop whenever the
//   pipe is writable, while notifications go on being read. A newer volume,
//   balance or seek command replaces a waiting one of the same kind, and a
//   newer input to open a waiting one with the seek meant for it.
// - At most ENGINE_QUEUE_LIMIT bytes wait (on top of the pipe's own buffer);
//   a command beyond that is dropped, and the console says so once until the
//   engine has taken everything again. The input to open is never dropped:
//   the engine opens what the window shows.
// - With "-debug" every command passed on is a console line, as received
//   notifications are.
// A write that finds the engine gone (SIGPIPE is ignored in the front end)
// drops the command and every later one; the notification pipe's end of file
// tells the user.
#pragma once

#include <cstddef>

struct ControlMessage;

const size_t ENGINE_QUEUE_LIMIT = 65536;

// Start-up, once engineChannel exists: ignores SIGPIPE and makes the command
// pipe non-blocking. SendToEngine does the same for a channel it has not seen.
void EngineLinkStart();

// Sends one command (arguments as control_message_send: the code's fields in
// order, integers as int, strings as const char*). Returns 0 when written or
// queued; CV_ERROR_PIPE_CLOSED when there is no engine (yet, or any more);
// CV_ERROR_INVALID_MESSAGE for a code outside 1 to 81 or a message longer
// than the engine accepts (CONTROL_DECODE_SIZE); CV_ERROR_QUEUE_FULL when
// dropped at the bound.
int SendToEngine(int code, ...);

// Whether the last command passed on that sets the engine's player state
// stopped it (STOP, INPUT_CLOSE, OUTPUT_CLOSE; not PLAY or PAUSE since). Only
// PLAY and PAUSE start the engine again, so it is stopped then, and with the
// "close on stop" mode its output is closed: another STOP can only fail.
bool EngineStopped();

// Whether the engine can be asked to open `location`: its INPUT_OPEN fits in
// the largest message the engine accepts.
bool EngineCanOpen(const char* location);

// The engine has exited: what waits is dropped, and so is every later command.
void EngineLinkDied();

// Forgets the channel and whatever waits for it (a test's engine goes away).
void EngineLinkReset();

// Bytes of the commands waiting for the pipe.
size_t EngineQueuedBytes();

// The console line of an engine message ("MSG command play"), for "-debug".
void TraceEngineMessage(const ControlMessage& message);
