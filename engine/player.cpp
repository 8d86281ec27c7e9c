/*
 * Runs the engine's command loop: control messages read from a channel are executed against one
 * Decoder (opening and closing input and output, play, pause, stop, seek, module queries and
 * settings), each answered with an ACK or a NACK, and while the state is PLAYING the loop runs one
 * decode step per turn between messages. The Player struct holds the state shared by all of this:
 * the stored names and module ids, the mode bits, the notification mask, and the last position,
 * time code and duration that were sent, so that a step only notifies what changed. The decoder
 * reports back through three callbacks; the error one sets step_reported so that a failed step
 * sends no second ERROR. player_init must come first, since it makes the decoder and registers the
 * built-in modules; player_finish deletes it and frees the names.
 */
#include "player.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control.drv/control_pipe.h"
#include "decoder.h"
#include "errors.h"
#include "file_input.h"
#include "file_output.h"
#include "net_input.h"
#include "oss_output.h"

// Built-in modules, in registration order; the index is the module id.
static int (*const builtin_input_modules[])(InputModule*) = {
    file_input_module_register,  // id 0
    net_input_module_register,  // id 1
};
static int (*const builtin_output_modules[])(OutputModule*) = {
    file_output_module_register,  // id 0
    oss_output_module_register,  // id 1
};

// Longest report text sent, so that a DEBUG, ERROR or PROGRESS notification
// always fits the receiver's decode area (CONTROL_DECODE_SIZE) with its fields.
enum { PLAYER_REPORT_TEXT = CONTROL_DECODE_SIZE - 32 };
// The buffer in which a report's message and reason are joined.
enum { PLAYER_REPORT_BUFFER = 1024 };

// Every notification passes through this mask test; player_init sets all 32 bits, so everything is
// sent until a SET_NOTIFICATION_MASK narrows it.
static bool wants(const Player* player, uint32_t bit)
{
    return (player->notification_mask & bit) != 0;
}

// Stores the state and reports it when it changed.
static void player_set_state(Player* player, int state)
{
    // The early return keeps repeated transitions quiet: a stop while already stopped sends no
    // PLAYER_STATE message.
    if (player->state == state)
        return;
    player->state = state;
    if (wants(player, NOTIFY_MASK_PLAYER_STATE))
        control_message_send(player->channel, CV_MSG_NOTIFY_PLAYER_STATE, state);
}

static bool input_open(const Player* player)
{
    // Any decoder state other than DECODER_OPEN counts as closed here, for both sides.
    return player->decoder->input->state == DECODER_OPEN;
}

static bool output_open(const Player* player)
{
    return player->decoder->output->state == DECODER_OPEN;
}

static void player_notify_input_state(Player* player)
{
    if (wants(player, NOTIFY_MASK_INPUT_STATE))
        control_message_send(player->channel, CV_MSG_NOTIFY_INPUT_STATE, input_open(player) ? 0 : 1);
}

static void player_notify_output_state(Player* player)
{
    if (wants(player, NOTIFY_MASK_OUTPUT_STATE))
        control_message_send(player->channel, CV_MSG_NOTIFY_OUTPUT_STATE, output_open(player) ? 0 : 1);
}

static void player_notify_input_name(Player* player)
{
    if (wants(player, NOTIFY_MASK_INPUT_NAME))
        control_message_send(player->channel, CV_MSG_NOTIFY_INPUT_NAME, player->input_name);
}

static void player_notify_output_name(Player* player)
{
    if (wants(player, NOTIFY_MASK_OUTPUT_NAME))
        control_message_send(player->channel, CV_MSG_NOTIFY_OUTPUT_NAME, player->output_name);
}

static void player_notify_stream_info(Player* player)
{
    if (!wants(player, NOTIFY_MASK_INPUT_STREAM_INFO))
        return;
    // Read fresh from the decoder status at each call, so the receiver always gets the latest
    // level, layer, bitrate, frequency and mode together.
    const StreamInfo& info = player->decoder->status->info;
    control_message_send(player->channel, CV_MSG_NOTIFY_INPUT_STREAM_INFO, info.level, info.layer, info.bitrate,
                         info.frequency, info.mode);
}

static void player_notify_timecode(Player* player)
{
    if (wants(player, NOTIFY_MASK_INPUT_TIMECODE))
        control_message_send(player->channel, CV_MSG_NOTIFY_INPUT_TIMECODE, player->last_hours,
                             player->last_minutes, player->last_seconds, player->last_hundredths);
}

static void player_notify_duration(Player* player)
{
    if (wants(player, NOTIFY_MASK_INPUT_DURATION))
        control_message_send(player->channel, CV_MSG_NOTIFY_INPUT_DURATION, player->last_duration);
}

// Master, level and balance of the open output. A module that reports no
// master leaves it at 100; nothing is sent when the output cannot be asked.
static void player_notify_output_volume(Player* player)
{
    const int all = OUTPUT_CONTROL_MASTER | OUTPUT_CONTROL_LEVEL | OUTPUT_CONTROL_BALANCE | OUTPUT_CONTROL_PORTS;
    OutputControl control{};
    control.master = 100;
    bool master = true, level = true;
    // The full query also asks for the ports; when it succeeds, all three volume values are sent.
    if (decoder_output_get_control(player->decoder, &control, all) < 0) {
        // A mixer may offer some controls and not others (a sound server's
        // emulation has PCM but no master volume): report those it has.
        if (!output_open(player))
            return;
        // Each fallback query gates only its own notifications: a failed level query suppresses
        // both BALANCE and LEVEL, a failed master query only MASTER.
        level = decoder_output_get_control(player->decoder, &control,
                                           OUTPUT_CONTROL_LEVEL | OUTPUT_CONTROL_BALANCE) >= 0;
        master = decoder_output_get_control(player->decoder, &control, OUTPUT_CONTROL_MASTER) >= 0;
    }
    if (level && wants(player, NOTIFY_MASK_OUTPUT_BALANCE))
        control_message_send(player->channel, CV_MSG_NOTIFY_OUTPUT_BALANCE, control.balance);
    if (level && wants(player, NOTIFY_MASK_OUTPUT_LEVEL))
        control_message_send(player->channel, CV_MSG_NOTIFY_OUTPUT_LEVEL, control.level);
    if (master && wants(player, NOTIFY_MASK_OUTPUT_MASTER))
        control_message_send(player->channel, CV_MSG_NOTIFY_OUTPUT_MASTER, control.master);
}

static void player_notify_output_ports(Player* player)
{
    if (!wants(player, NOTIFY_MASK_OUTPUT_PORTS))
        return;
    OutputControl control{};
    // A module that cannot report ports sends no PORTS notification; nothing is reported as
    // failed.
    if (decoder_output_get_control(player->decoder, &control, OUTPUT_CONTROL_PORTS) < 0)
        return;
    control_message_send(player->channel, CV_MSG_NOTIFY_OUTPUT_PORTS, control.ports);
}

// Replaces a stored name with a copy of `name`; CV_ERROR_OUT_OF_MEMORY keeps
// the old one.
static int player_store_name(char** stored, const char* name)
{
    // The copy is made before the old name is freed, so on allocation failure the stored name is
    // untouched; name must not be NULL, which both callers ensure.
    char* copy = strdup(name);
    if (!copy)
        return CV_ERROR_OUT_OF_MEMORY;
    free(*stored);
    *stored = copy;
    return 0;
}

// An output action or values: decoder_output_set_control.
static int player_output_control(Player* player, OutputControl* control, int flags)
{
    return decoder_output_set_control(player->decoder, control, flags);
}

// Resets or drains the output (`action`). An output that is not open holds no
// sound: there is nothing to do, and nothing failed.
static int player_output_flush(Player* player, int action)
{
    if (!output_open(player))
        return 0;
    // No control values travel with an action, hence the null control.
    return player_output_control(player, nullptr, action);
}

// Declared ahead because player_input_open resumes playback through it.
static int player_play(Player* player);

static int player_input_close(Player* player, bool stop)
{
    // With stop set (the CLOSE commands), STOPPED is notified before the input state changes to
    // closed.
    if (stop)
        player_set_state(player, PLAYER_STATE_STOPPED);
    int result = decoder_input_close(player->decoder);
    player_notify_input_state(player);
    return result;
}

static int player_output_close(Player* player, bool stop)
{
    if (stop)
        player_set_state(player, PLAYER_STATE_STOPPED);
    int result = decoder_output_close(player->decoder);
    player_notify_output_state(player);
    return result;
}

// Closes the output for a mode bit of STOP or PAUSE; one that is not open
// (closed by an earlier pause or stop, or never opened) stays as it is.
static void player_output_release(Player* player)
{
    if (output_open(player))
        player_output_close(player, false);
}

// (Re)opens the input: `name`, or the stored name when `name` is NULL or empty.
static int player_input_open(Player* player, const char* name)
{
    // An empty name means the same as none: the stored name is reopened.
    if (name && !*name)
        name = nullptr;
    // The open input is closed before the name is replaced, so a failure below leaves the input
    // closed, not the old one running.
    if (input_open(player))
        player_input_close(player, false);
    // Without an input there is nothing to play: a failure from here on stops.
    if (name) {
        int stored = player_store_name(&player->input_name, name);
        if (stored < 0) {
            player_set_state(player, PLAYER_STATE_STOPPED);
            return stored;
        }
    }
    Decoder* decoder = player->decoder;
    // The decoder is given the stored name, not the argument, so a NULL argument reuses the last
    // one.
    int result = decoder_input_select(decoder, player->input_name, player->input_module_id);
    if (result < 0) {
        player_set_state(player, PLAYER_STATE_STOPPED);
        return result;
    }
    result = decoder_input_open(decoder);
    // Sent whether the open worked or not, so the receiver learns that the input is closed after a
    // failure.
    player_notify_input_state(player);
    if (result < 0) {
        player_set_state(player, PLAYER_STATE_STOPPED);
        return result;
    }
    player_notify_input_name(player);
    if (wants(player, NOTIFY_MASK_CAN_SEEK))
        control_message_send(player->channel, (decoder->input->caps & INPUT_CAN_SEEK) ? CV_MSG_NOTIFY_CAN_SEEK
                                                                                    : CV_MSG_NOTIFY_CANNOT_SEEK);
    // The new input's duration becomes the last one sent, so player_frame_done only notifies later
    // changes.
    player->last_duration = decoder->input->duration;
    player_notify_duration(player);
    if (decoder->status->info.changed)
        player_notify_stream_info(player);
    // Reopening while PLAYING resumes at once; player_play then finds the input open and does not
    // come back here.
    if (player->state == PLAYER_STATE_PLAYING)
        player_play(player);
    return 0;
}

// (Re)opens the output: the twin of player_input_open.
static int player_output_open(Player* player, const char* name)
{
    if (name && !*name)
        name = nullptr;
    if (output_open(player))
        player_output_close(player, false);
    // Without an output there is nothing to play: a failure from here on stops.
    if (name) {
        int stored = player_store_name(&player->output_name, name);
        if (stored < 0) {
            player_set_state(player, PLAYER_STATE_STOPPED);
            return stored;
        }
    }
    Decoder* decoder = player->decoder;
    // Mirrors the input side: the stored output name and output module id are handed to the
    // decoder.
    int result = decoder_output_select(decoder, player->output_name, player->output_module_id);
    if (result < 0) {
        player_set_state(player, PLAYER_STATE_STOPPED);
        return result;
    }
    result = decoder_output_open(decoder);
    player_notify_output_state(player);
    if (result < 0) {
        player_set_state(player, PLAYER_STATE_STOPPED);
        return result;
    }
    player_notify_output_name(player);
    // The caps, volume and ports are sent after every successful open, since a new device may
    // differ from the last one.
    if (wants(player, NOTIFY_MASK_OUTPUT_CAPS))
        control_message_send(player->channel, CV_MSG_NOTIFY_OUTPUT_CAPS, decoder_output_get_caps(decoder));
    player_notify_output_volume(player);
    player_notify_output_ports(player);
    return 0;
}

static int player_play(Player* player)
{
    // Either side is opened on demand with its stored name, so PLAY after a pause or stop that
    // closed the output reopens it.
    if (!input_open(player)) {
        int result = player_input_open(player, nullptr);
        if (result < 0)
            return result;
    }
    if (!output_open(player)) {
        int result = player_output_open(player, nullptr);
        if (result < 0)
            return result;
    }
    // The result of the PLAY action is not checked; the state becomes PLAYING and the main loop
    // starts stepping.
    player_output_control(player, nullptr, OUTPUT_CONTROL_PLAY);
    player_set_state(player, PLAYER_STATE_PLAYING);
    return 0;
}

static int player_pause(Player* player)
{
    // A pause without an input is refused, which the dispatcher turns into a NACK.
    if (!input_open(player))
        return CV_ERROR_INTERNAL;
    if (player->mode & PLAYER_MODE_CLOSE_ON_PAUSE) {
        // CLOSE_ON_PAUSE drops the queued sound before closing the device; player_play reopens the
        // output later.
        player_output_flush(player, OUTPUT_CONTROL_RESET);
        player_output_release(player);
    } else {
        // Otherwise the output only gets the PAUSE action and stays open.
        player_output_control(player, nullptr, OUTPUT_CONTROL_PAUSE);
    }
    player_set_state(player, PLAYER_STATE_PAUSED);
    return 0;
}

static int player_stop(Player* player)
{
    // Without an input nothing plays: a stop with nothing to stop.
    if (!input_open(player))
        return 0;
    // After the end of the input the device still holds the input's last
    // sound: it plays out (the end of a playlist) instead of being dropped.
    player_output_flush(player, player->state == PLAYER_STATE_EOF ? OUTPUT_CONTROL_DRAIN : OUTPUT_CONTROL_RESET);
    // With CLOSE_ON_STOP the output is closed after the flush, so a drain at EOF still plays out
    // before the device goes.
    if (player->mode & PLAYER_MODE_CLOSE_ON_STOP)
        player_output_release(player);
    // A stop rewinds the input to its start; the next PLAY begins from there.
    decoder_input_seek(player->decoder, 0.0f);
    player_set_state(player, PLAYER_STATE_STOPPED);
    return 0;
}

// Stores the decoder's time code as the last one sent.
static void player_take_timecode(Player* player, int hundredths)
{
    // The hundredths come as an argument so player_frame_done can store its rounded value and
    // player_seek the raw one.
    const DecoderStatus* status = player->decoder->status;
    player->last_hours = status->hours;
    player->last_minutes = status->minutes;
    player->last_seconds = status->seconds;
    player->last_hundredths = hundredths;
}

static int player_seek(Player* player, uint32_t offset, uint32_t range)
{
    // A zero range would make the division below meaningless.
    if (range == 0)
        return CV_ERROR_INVALID_PARAMETERS;
    if (!input_open(player))
        return -1;
    // For example offset 100 of range 400 gives the fraction 0.25, a quarter into the input.
    float fraction = static_cast<float>(offset) / static_cast<float>(range);
    // The output is reset first so that sound decoded before the seek is not played after it.
    player_output_flush(player, OUTPUT_CONTROL_RESET);
    int result = decoder_input_seek(player->decoder, fraction);
    if (result < 0)
        return result;
    if (wants(player, NOTIFY_MASK_INPUT_POSITION))
        control_message_send(player->channel, CV_MSG_NOTIFY_INPUT_POSITION, offset, range);
    // The raw hundredths are stored, so the next frame's rounded value usually differs and the
    // time code is sent again.
    player_take_timecode(player, player->decoder->status->hundredths);
    player_notify_timecode(player);
    return 0;
}

// Module info of input (`output` false) or output module `id`, then each device.
static int player_module_info(Player* player, int id, bool output)
{
    Decoder* decoder = player->decoder;
    int count = decoder->module_counts[output ? MODULE_COUNT_OUTPUT : MODULE_COUNT_INPUT];
    // An id outside the registered modules of that kind gives MODULE_NOT_FOUND and so a NACK.
    if (id < 0 || id >= count)
        return CV_ERROR_MODULE_NOT_FOUND;
    // Both query functions take the same arguments, so one path serves input and output modules.
    auto query = output ? decoder_output_module_query : decoder_input_module_query;
    ModuleQueryInfo info{};
    // A module that cannot answer gets no INFO message, yet the command is still ACKed with 0.
    if (query(decoder, id, &info, MODULE_QUERY_NAME | MODULE_QUERY_DEVICE_COUNT) < 0)
        return 0;
    // After a DEVICE_COUNT query the device count comes back in the index field.
    int devices = info.index;
    control_message_send(player->channel,
                         output ? CV_MSG_NOTIFY_OUTPUT_MODULE_INFO : CV_MSG_NOTIFY_INPUT_MODULE_INFO, id, devices,
                         info.name, info.description);
    for (int index = 0; index < devices; ++index) {
        ModuleQueryInfo device{};
        device.index = index;
        // A device whose query fails is skipped; the others keep their own indices, so the
        // receiver may see gaps.
        if (query(decoder, id, &device, MODULE_QUERY_DEVICE) < 0)
            continue;
        control_message_send(player->channel,
                             output ? CV_MSG_NOTIFY_OUTPUT_DEVICE_INFO : CV_MSG_NOTIFY_INPUT_DEVICE_INFO, id, index,
                             device.flags, device.name, device.description);
    }
    return 0;
}

// Every module of one kind, from id 0 up.
static void player_module_list(Player* player, bool output)
{
    int count = player->decoder->module_counts[output ? MODULE_COUNT_OUTPUT : MODULE_COUNT_INPUT];
    // Failures of single modules are not collected: the list command always ACKs.
    for (int id = 0; id < count; ++id)
        player_module_info(player, id, output);
}

// A play step that cannot go on: its ERROR (unless the decoder or a module
// already sent one during the step), then STOPPED. The output keeps what it
// was given, so the sound that arrived before the failure is still played.
static void player_step_failed(Player* player, int result)
{
    // step_reported is cleared at the start of each step and set by player_error_callback, so only
    // an unreported failure gets this ERROR, with source 0.
    if (!player->step_reported)
        player_error_callback(player, 0, result, decoder_error_string(result), nullptr);
    player_set_state(player, PLAYER_STATE_STOPPED);
}

void player_frame_done(Player* player, int result)
{
    const DecoderStatus* status = player->decoder->status;
    // At the end of the input the state becomes EOF, which stops the main loop from stepping; the
    // input stays open.
    if (result == CV_ERROR_INPUT_END) {
        player_set_state(player, PLAYER_STATE_EOF);
        // CLOSE_AT_END lets the device play out what it holds before it is closed.
        if (player->mode & PLAYER_MODE_CLOSE_AT_END) {
            player_output_control(player, nullptr, OUTPUT_CONTROL_DRAIN);
            player_output_close(player, false);
        }
        return;
    }
    // A bad frame or a timeout is skipped without any notification; the state stays PLAYING, so
    // the next turn tries again.
    if (result == CV_ERROR_INVALID_FRAME || result == CV_ERROR_TIMEOUT)
        return;
    if (result != 0) {
        player_step_failed(player, result);
        return;
    }

    // Offsets and ranges are unsigned 32-bit on the wire.
    double scaled = static_cast<double>(status->fraction) * player->position_range;
    // The fraction is clamped into 0..position_range; for example 0.5 of the default range 400
    // gives 200, and a fraction above 1 gives 400.
    uint32_t position = scaled <= 0 ? 0
                      : scaled >= player->position_range ? player->position_range
                                                         : static_cast<uint32_t>(scaled);
    // Only a changed position is sent, so several frames inside one step of the range produce one
    // message.
    if (position != player->last_position) {
        player->last_position = position;
        if (wants(player, NOTIFY_MASK_INPUT_POSITION))
            control_message_send(player->channel, CV_MSG_NOTIFY_INPUT_POSITION, position, player->position_range);
    }

    // The hundredths are rounded down to the granularity: with 25, 37 becomes 25; with the default
    // 100 they are always 0, so the time code changes once a second. Granularity is never 0
    // because the SET command refuses it.
    int rounded = status->hundredths - status->hundredths % player->granularity;
    if (status->hours != player->last_hours || status->minutes != player->last_minutes ||
        status->seconds != player->last_seconds || rounded != player->last_hundredths) {
        player_take_timecode(player, rounded);
        player_notify_timecode(player);
    }

    // The input's duration may change while it plays, and each change is forwarded.
    int duration = player->decoder->input->duration;
    if (duration != player->last_duration) {
        player->last_duration = duration;
        player_notify_duration(player);
    }

    // Stream info is sent whenever the decoder marks it changed.
    if (status->info.changed)
        player_notify_stream_info(player);
}

// Stores a name given by a SET_*_NAME command and reopens that side when open.
static int player_set_name(Player* player, char** stored, const char* name, bool is_open,
                           int (*reopen)(Player*, const char*))
{
    // A NULL name is stored as the empty text; on a closed side the name only waits for the next
    // open.
    int result = player_store_name(stored, name ? name : "");
    if (result < 0 || !is_open)
        return result;
    // Reopening with an empty stored name goes through the same path as a NULL name.
    return reopen(player, *stored);
}

// A SET_*_MODULE command: the id must name a registered module of that kind.
static int player_set_module(int* stored, unsigned id, int count)
{
    // The id is compared as unsigned, so it must lie below the number of registered modules of
    // that kind.
    if (id >= static_cast<unsigned>(count))
        return CV_ERROR_MODULE_NOT_FOUND;
    *stored = static_cast<int>(id);
    return 0;
}

// Executes one command; the result decides between ACK and NACK.
static int player_execute(Player* player, const ControlMessage* message)
{
    Decoder* decoder = player->decoder;
    ControlChannel* channel = player->channel;
    // Each case returns the command's result: a negative one becomes a NACK with that code,
    // anything else an ACK.
    switch (message->code) {
    case CV_MSG_COMMAND_PING:
        // PING echoes the value it carries back in the PONG.
        control_message_send(channel, CV_MSG_NOTIFY_PONG, message->ping.value);
        return 0;
    case CV_MSG_COMMAND_PLAY:
        return player_play(player);
    case CV_MSG_COMMAND_PAUSE:
        return player_pause(player);
    case CV_MSG_COMMAND_STOP:
        return player_stop(player);
    case CV_MSG_COMMAND_SEEK:
        return player_seek(player, message->position.offset, message->position.range);
    case CV_MSG_COMMAND_INPUT_OPEN:
        return player_input_open(player, message->name.name);
    case CV_MSG_COMMAND_INPUT_CLOSE:
        return player_input_close(player, true);
    case CV_MSG_COMMAND_INPUT_MODULE_REGISTER:
        return decoder_input_module_load(decoder, message->name.name);
    case CV_MSG_COMMAND_INPUT_MODULE_QUERY:
        return player_module_info(player, message->module.id, false);
    case CV_MSG_COMMAND_INPUT_MODULES_LIST:
        player_module_list(player, false);
        return 0;
    case CV_MSG_COMMAND_OUTPUT_OPEN:
        return player_output_open(player, message->name.name);
    case CV_MSG_COMMAND_OUTPUT_CLOSE:
        return player_output_close(player, true);
    case CV_MSG_COMMAND_OUTPUT_MUTE:
        return player_output_control(player, nullptr, OUTPUT_CONTROL_MUTE);
    case CV_MSG_COMMAND_OUTPUT_UNMUTE:
        return player_output_control(player, nullptr, OUTPUT_CONTROL_UNMUTE);
    case CV_MSG_COMMAND_OUTPUT_RESET:
        return player_output_flush(player, OUTPUT_CONTROL_RESET);
    case CV_MSG_COMMAND_OUTPUT_DRAIN:
        return player_output_flush(player, OUTPUT_CONTROL_DRAIN);
    case CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER:
        return decoder_output_module_load(decoder, message->name.name);
    case CV_MSG_COMMAND_OUTPUT_MODULE_QUERY:
        return player_module_info(player, message->module.id, true);
    case CV_MSG_COMMAND_OUTPUT_MODULES_LIST:
        player_module_list(player, true);
        return 0;
    case CV_MSG_SET_PLAYER_MODE:
        // The mode is stored without checks; its bits are read at pause, stop and the end of the
        // input.
        player->mode = message->mode.mode;
        return 0;
    case CV_MSG_GET_PLAYER_MODE:
        control_message_send(channel, CV_MSG_NOTIFY_PLAYER_MODE, player->mode);
        return 0;
    case CV_MSG_SET_INPUT_MODULE:
        return player_set_module(&player->input_module_id, message->module.id,
                                 decoder->module_counts[MODULE_COUNT_INPUT]);
    case CV_MSG_GET_INPUT_MODULE:
        control_message_send(channel, CV_MSG_NOTIFY_INPUT_MODULE, player->input_module_id);
        return 0;
    case CV_MSG_SET_INPUT_NAME:
        return player_set_name(player, &player->input_name, message->name.name, input_open(player),
                               player_input_open);
    case CV_MSG_GET_INPUT_NAME:
        player_notify_input_name(player);
        return 0;
    case CV_MSG_SET_INPUT_POSITION_RANGE:
        // A zero range is refused, so the range stays usable by player_frame_done.
        if (message->range.range == 0)
            return CV_ERROR_INVALID_PARAMETERS;
        player->position_range = message->range.range;
        return 0;
    case CV_MSG_GET_INPUT_POSITION_RANGE:
        if (wants(player, NOTIFY_MASK_INPUT_POSITION_RANGE))
            control_message_send(channel, CV_MSG_NOTIFY_INPUT_POSITION_RANGE, player->position_range);
        return 0;
    case CV_MSG_SET_INPUT_TIMECODE_GRANULARITY:
        // A zero granularity would divide by zero in the rounding of player_frame_done.
        if (message->granularity.granularity == 0)
            return CV_ERROR_INVALID_PARAMETERS;
        player->granularity = message->granularity.granularity;
        return 0;
    case CV_MSG_GET_INPUT_TIMECODE_GRANULARITY:
        if (wants(player, NOTIFY_MASK_INPUT_TIMECODE_GRANULARITY))
            control_message_send(channel, CV_MSG_NOTIFY_INPUT_TIMECODE_GRANULARITY, player->granularity);
        return 0;
    case CV_MSG_SET_OUTPUT_MODULE:
        return player_set_module(&player->output_module_id, message->module.id,
                                 decoder->module_counts[MODULE_COUNT_OUTPUT]);
    case CV_MSG_GET_OUTPUT_MODULE:
        control_message_send(channel, CV_MSG_NOTIFY_OUTPUT_MODULE, player->output_module_id);
        return 0;
    case CV_MSG_SET_OUTPUT_NAME:
        return player_set_name(player, &player->output_name, message->name.name, output_open(player),
                               player_output_open);
    case CV_MSG_GET_OUTPUT_NAME:
        player_notify_output_name(player);
        return 0;
    case CV_MSG_SET_OUTPUT_VOLUME: {
        OutputControl control{};
        control.master = message->volume.master;
        control.level = message->volume.level;
        control.balance = message->volume.balance;
        // Master, level and balance are always set together; the output module decides how values
        // outside its range are treated.
        return player_output_control(player, &control,
                                     OUTPUT_CONTROL_MASTER | OUTPUT_CONTROL_LEVEL | OUTPUT_CONTROL_BALANCE);
    }
    case CV_MSG_GET_OUTPUT_VOLUME:
        player_notify_output_volume(player);
        return 0;
    case CV_MSG_SET_OUTPUT_CHANNELS:
        // A setting the frame step cannot route would make every step fail.
        if (message->channels.channels > OUTPUT_CHANNELS_MIX)
            return CV_ERROR_INVALID_PARAMETERS;
        // The new routing is stored before the reset, which discards sound the output still holds
        // for the old one (only when the output is open).
        decoder->output->channels = message->channels.channels;
        return player_output_flush(player, OUTPUT_CONTROL_RESET);
    case CV_MSG_GET_OUTPUT_CHANNELS:
        control_message_send(channel, CV_MSG_NOTIFY_OUTPUT_CHANNELS, decoder->output->channels);
        return 0;
    case CV_MSG_SET_OUTPUT_PORTS: {
        OutputControl control{};
        control.ports = message->ports.ports;
        return player_output_control(player, &control, OUTPUT_CONTROL_PORTS);
    }
    case CV_MSG_GET_OUTPUT_PORTS:
        player_notify_output_ports(player);
        return 0;
    case CV_MSG_SET_NOTIFICATION_MASK:
        // The mask arrives as a signed value and is stored bit for bit.
        player->notification_mask = static_cast<uint32_t>(message->mask.mask);
        return 0;
    case CV_MSG_GET_NOTIFICATION_MASK:
        control_message_send(channel, CV_MSG_NOTIFY_NOTIFICATION_MASK, static_cast<int>(player->notification_mask));
        return 0;
    case CV_MSG_SET_DEBUG_LEVEL:
        player->debug_level = message->debug_level.level;
        return 0;
    case CV_MSG_GET_DEBUG_LEVEL:
        control_message_send(channel, CV_MSG_NOTIFY_DEBUG_LEVEL, player->debug_level);
        return 0;
    default:
        // A code inside the accepted range without a case is ACKed and otherwise ignored.
        return 0;
    }
}

int player_dispatch(Player* player, const ControlMessage* message)
{
    int code = message->code;
    // Codes outside EXIT..GET_DEBUG_LEVEL are dropped without ACK or NACK.
    if (code < CV_MSG_COMMAND_EXIT || code > CV_MSG_GET_DEBUG_LEVEL)
        return 0;
    // EXIT deletes the decoder itself and returns 1, which ends player_main's loop; no ACK
    // follows.
    if (code == CV_MSG_COMMAND_EXIT) {
        player->state = PLAYER_STATE_STOPPED;
        decoder_delete(player->decoder);
        player->decoder = nullptr;
        control_message_send(player->channel, CV_MSG_NOTIFY_EXITED);
        return 1;
    }
    int result = player_execute(player, message);
    if (result < 0) {
        // The NACK carries the command code and the negative result; ACK and NACK each obey their
        // own mask bit.
        if (wants(player, NOTIFY_MASK_NACK))
            control_message_send(player->channel, CV_MSG_NOTIFY_NACK, code, result);
    } else if (wants(player, NOTIFY_MASK_ACK)) {
        control_message_send(player->channel, CV_MSG_NOTIFY_ACK, code);
    }
    return 0;
}

// Joins a report's message and reason as "message (reason)" or "message",
// cut to fit one notification.
static void player_report_text(char* text, const char* message, const char* reason)
{
    // A missing message becomes the empty text, so the formats below always get a string.
    if (!message)
        message = "";
    if (reason && *reason)
        snprintf(text, PLAYER_REPORT_BUFFER, "%s (%s)", message, reason);
    else
        snprintf(text, PLAYER_REPORT_BUFFER, "%s", message);
    // The join may fill PLAYER_REPORT_BUFFER, then is cut at PLAYER_REPORT_TEXT; this needs
    // PLAYER_REPORT_TEXT to stay below PLAYER_REPORT_BUFFER.
    text[PLAYER_REPORT_TEXT] = '\0';
}

int player_progress_callback(void* user, int source, int code, int value, const char* message)
{
    Player* player = static_cast<Player*>(user);
    // With PROGRESS masked off nothing is formatted; the callback returns 0 either way.
    if (!wants(player, NOTIFY_MASK_PROGRESS))
        return 0;
    char text[PLAYER_REPORT_BUFFER];
    player_report_text(text, message, nullptr);
    control_message_send(player->channel, CV_MSG_NOTIFY_PROGRESS, source, code, value, text);
    return 0;
}

int player_debug_callback(void* user, int source, int level, const char* message, const char* reason)
{
    Player* player = static_cast<Player*>(user);
    if (!wants(player, NOTIFY_MASK_DEBUG))
        return 0;
    char text[PLAYER_REPORT_BUFFER];
    player_report_text(text, message, reason);
    // Only levels up to debug_level are sent: with the default 0, the OSS module's level-1 reports
    // such as the chosen format stay silent until SET_DEBUG_LEVEL raises it.
    if (level <= player->debug_level)
        control_message_send(player->channel, CV_MSG_NOTIFY_DEBUG, source, level, text);
    return 0;
}

int player_error_callback(void* user, int source, int code, const char* message, const char* reason)
{
    Player* player = static_cast<Player*>(user);
    // The flag is set before the mask test, so an error that is masked off still keeps
    // player_step_failed from sending its own.
    player->step_reported = 1;
    if (!wants(player, NOTIFY_MASK_ERROR))
        return 0;
    char text[PLAYER_REPORT_BUFFER];
    player_report_text(text, message, reason);
    control_message_send(player->channel, CV_MSG_NOTIFY_ERROR, source, code, text);
    return 0;
}

void player_register_modules(Decoder* decoder)
{
    for (auto fill : builtin_input_modules) {
        // Each table starts zeroed, so slots a module does not fill stay null when the decoder
        // copies them.
        InputModule table{};
        fill(&table);
        decoder_input_module_register(decoder, &table);
    }
    for (auto fill : builtin_output_modules) {
        OutputModule table{};
        fill(&table);
        decoder_output_module_register(decoder, &table);
    }
}

int player_init(Player* player, ControlChannel* channel)
{
    // Zeroing first leaves both names null, so the first player_store_name frees nothing.
    memset(player, 0, sizeof *player);
    int result = decoder_new(&player->decoder);
    if (result < 0)
        return result;
    player->channel = channel;
    player->state = PLAYER_STATE_STOPPED;
    player->mode = 0;
    // Defaults: positions in 400 steps and time codes rounded to whole seconds.
    player->position_range = 400;
    player->last_position = 0;
    player->granularity = 100;
    // The last time code fields start at -1, so the first decoded frame always sends one.
    player->last_hours = player->last_minutes = player->last_seconds = player->last_hundredths = -1;
    player->last_duration = 0;
    // Both module ids start at -1 until a SET_*_MODULE command chooses one.
    player->input_module_id = -1;
    player->output_module_id = -1;
    player->notification_mask = 0xffffffffu;
    player->debug_level = 0;

    Decoder* decoder = player->decoder;
    // The player is the callbacks' user pointer; each callback casts it back.
    decoder->callbacks.user = player;
    decoder->callbacks.progress = player_progress_callback;
    decoder->callbacks.debug = player_debug_callback;
    decoder->callbacks.error = player_error_callback;
    // Output starts in stereo routing until SET_OUTPUT_CHANNELS changes it.
    decoder->output->channels = OUTPUT_CHANNELS_STEREO;

    player_register_modules(decoder);
    // READY is sent only after every built-in module is registered, so commands from then on can
    // use them.
    control_message_send(channel, CV_MSG_NOTIFY_READY);
    return 0;
}

void player_finish(Player* player)
{
    decoder_delete(player->decoder);
    player->decoder = nullptr;
    free(player->input_name);
    free(player->output_name);
    player->input_name = player->output_name = nullptr;
}

int player_play_step(Player* player)
{
    // Cleared per step, so an error reported in an earlier step does not hide this one's.
    player->step_reported = 0;
    int result = decoder_play(player->decoder);
    player_frame_done(player, result);
    return result;
}

int player_main(ControlChannel* channel)
{
    // With SIGPIPE ignored, a write to a closed pipe fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    Player player;
    if (player_init(&player, channel) < 0)
        return 1;
    for (;;) {
        ControlMessage message;
        int result = control_message_get(channel, &message);
        // A result of 1 means a message was read; any other non-negative result means none was
        // waiting.
        if (result == 1) {
            if (player_dispatch(&player, &message))
                break;
            continue;
        }
        // Nobody is left to command the engine: a stream that never ends
        // (UDP, a stalled server) must not keep it alive.
        if (result == CV_ERROR_PIPE_CLOSED)
            break;
        if (result < 0) {
            // A read error is logged and the loop goes on.
            fprintf(stderr, "DTHREAD: error in message_get [%d]\n", result);
            continue;
        }
        // One decode step per turn, so commands are checked between frames while playing.
        if (player.state == PLAYER_STATE_PLAYING) {
            player_play_step(&player);
            continue;
        }
        // When not playing, the loop turns to control_message_wait for the next message instead of
        // stepping.
        result = control_message_wait(channel, &message);
        if (result == CV_ERROR_PIPE_CLOSED)
            break;
        if (result < 0) {
            fprintf(stderr, "DTHREAD: error in message_get [%d]\n", result);
            continue;
        }
        if (player_dispatch(&player, &message))
            break;
    }
    // The decoder is deleted on a closed pipe too, so that an output file is
    // completed (a WAV header gets its final sizes).
    player_finish(&player);
    // Returns 0 after EXIT and after a closed pipe alike; 1 only when player_init fails.
    return 0;
}
