// Plays sound for the sound-server tests; run with the server's OSS emulation
// preloaded (the test that starts it does so). Two modes:
//
//   oss_audio_play module SECONDS
//     drives the OSS output module directly: opens the default device, plays
//     test_signal for SECONDS at 44.1 kHz 16-bit stereo, drains, and prints
//     what the mixer offers.
//   oss_audio_play engine INPUT OUTPUT
//     forks the engine, opens OUTPUT ("" for the default sound device) and
//     INPUT, plays to the end (the output drains and closes there) and exits
//     the engine; prints every notification.
//   oss_audio_play controls INPUT
//     forks the engine, plays INPUT on the default sound device and, once
//     the first frames are out, sends the commands that act on the device
//     (SET_OUTPUT_CHANNELS, OUTPUT_RESET, OUTPUT_DRAIN); each must be ACKed.
//
// Exit status 0 on success, 1 on a failure (printed on standard error).
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control.drv/control_pipe.h"
#include "oss_output.h"
#include "test_signal.h"

namespace {

int print_report(void*, int, int level, const char* message, const char* reason)
{
    printf("report %d %s%s%s%s\n", level, message, reason && *reason ? " (" : "", reason ? reason : "",
           reason && *reason ? ")" : "");
    return 0;
}

// The server applies mixer changes asynchronously; a read right after a
// write may still give the old value.
void settle()
{
    usleep(200000);
}

// The controls of the open mixer: what the device mask lists, and what the
// module can read and change.
void print_mixer(OssDevice* oss)
{
    if (oss->mixer_fd < 0) {
        printf("mixer none\n");
        return;
    }
    int mask = 0;
    static const char* const names[] = SOUND_DEVICE_NAMES;
    std::string offered;
    if (ioctl(oss->mixer_fd, SOUND_MIXER_READ_DEVMASK, &mask) == 0) {
        for (int i = 0; i < SOUND_MIXER_NRDEVICES; i++)
            if (mask & 1 << i)
                offered += std::string(" ") + names[i];
    } else {
        offered = " (device mask unreadable)";
    }
    printf("mixer controls%s\n", offered.c_str());

    OutputControl control = {};
    printf("get master %d\n", oss_output_get_control(oss, &control, OUTPUT_CONTROL_MASTER));
    int result = oss_output_get_control(oss, &control, OUTPUT_CONTROL_LEVEL | OUTPUT_CONTROL_BALANCE);
    printf("get level %d level %d balance %d\n", result, control.level, control.balance);
    control.level = 40;
    printf("set level %d\n", oss_output_set_control(oss, &control, OUTPUT_CONTROL_LEVEL));
    settle();
    result = oss_output_get_control(oss, &control, OUTPUT_CONTROL_LEVEL);
    printf("level after set 40: %d\n", control.level);
    control.balance = 25;
    control.level = 80;
    oss_output_set_control(oss, &control, OUTPUT_CONTROL_LEVEL);
    settle();
    printf("set balance %d\n", oss_output_set_control(oss, &control, OUTPUT_CONTROL_BALANCE));
    settle();
    result = oss_output_get_control(oss, &control, OUTPUT_CONTROL_LEVEL | OUTPUT_CONTROL_BALANCE);
    printf("after balance 25 level 80: level %d balance %d\n", control.level, control.balance);
    oss_output_set_control(oss, nullptr, OUTPUT_CONTROL_MUTE);
    settle();
    int pcm = -1;
    ioctl(oss->mixer_fd, SOUND_MIXER_READ_PCM, &pcm);
    printf("pcm while muted 0x%x\n", pcm);
    oss_output_set_control(oss, nullptr, OUTPUT_CONTROL_UNMUTE);
    settle();
    ioctl(oss->mixer_fd, SOUND_MIXER_READ_PCM, &pcm);
    printf("pcm after unmute 0x%x\n", pcm);
}

int play_module(double seconds)
{
    ModuleCallbacks callbacks = {nullptr, nullptr, print_report, nullptr};
    int reserved = 0;
    void* device = nullptr;
    if (oss_output_new(&device, "", 1, &callbacks, &reserved) != 0)
        return 1;
    OssDevice* oss = static_cast<OssDevice*>(device);
    int result = oss_output_open(oss);
    printf("open %d caps 0x%x\n", result, oss_output_get_caps(oss));
    if (result != 0) {
        fprintf(stderr, "oss_audio_play: the sound device did not open (%d)\n", result);
        return 1;
    }
    OutputControl control = {2, 44100, 1, 0, 0, 0, 0};
    oss_output_set_control(oss, &control, OUTPUT_CONTROL_BYTES_PER_SAMPLE | OUTPUT_CONTROL_STEREO |
                                              OUTPUT_CONTROL_SAMPLE_RATE);
    std::vector<int16_t> samples = test_signal(static_cast<int>(seconds * 44100));
    unsigned char* bytes = reinterpret_cast<unsigned char*>(samples.data());
    int total = static_cast<int>(samples.size() * 2);
    for (int at = 0; at < total; at += DECODER_FRAME_BYTES) {
        int n = total - at < DECODER_FRAME_BYTES ? total - at : DECODER_FRAME_BYTES;
        if (oss_output_write(oss, bytes + at, n, 2, 1, 44100) != 0) {
            fprintf(stderr, "oss_audio_play: write failed at byte %d\n", at);
            return 1;
        }
    }
    // The emulation loses a start that arrives while it still sets up the
    // stream of a new rate; a sound shorter than the prefill gets its start
    // only from the drain, so the stream is given time to be set up first.
    settle();
    printf("drain %d\n", oss_output_set_control(oss, nullptr, OUTPUT_CONTROL_DRAIN));
    // The mixer is tried after the signal has played, so that its level
    // changes cannot touch the captured samples.
    print_mixer(oss);
    oss_output_close(oss);
    oss_output_delete(oss);
    return 0;
}

// Receives until `done` says so; every message is printed. 0, or 1 when the
// engine refuses a command or goes away.
template <typename Done>
int receive_until(ControlChannel* channel, Done done)
{
    for (;;) {
        ControlMessage message;
        int result = control_message_wait(channel, &message);
        if (result < 0) {
            fprintf(stderr, "oss_audio_play: receive failed (%d)\n", result);
            return 1;
        }
        char text[1200];
        message_to_string(text, sizeof text, &message);
        printf("%s\n", text);
        if (message.code == CV_MSG_NOTIFY_NACK) {
            fprintf(stderr, "oss_audio_play: %s\n", text);
            return 1;
        }
        if (done(message))
            return 0;
    }
}

// Sends a command and waits for its ACK: 0, or 1 on a NACK or a lost engine.
template <typename... Args>
int command(ControlChannel* channel, int code, Args... args)
{
    control_message_send(channel, code, args...);
    return receive_until(channel, [code](const ControlMessage& m) {
        return m.code == CV_MSG_NOTIFY_ACK && m.ack.command == code;
    });
}

// Ends the engine with EXIT and frees the channel; returns failed.
int close_engine(ControlChannel* channel, int failed)
{
    control_message_send(channel, CV_MSG_COMMAND_EXIT);
    receive_until(channel, [](const ControlMessage& m) { return m.code == CV_MSG_NOTIFY_EXITED; });
    int status = 0;
    waitpid(channel->pid, &status, 0);
    control_destroy(channel);
    return failed;
}

// Forks the engine and opens `output` and `input` in it. The channel, or NULL
// (after a message on standard error) when that fails.
ControlChannel* open_engine(const char* input, const char* output)
{
    ControlChannel* channel = nullptr;
    if (control_create(&channel) != 0) {
        fprintf(stderr, "oss_audio_play: no engine\n");
        return nullptr;
    }
    int failed = receive_until(channel, [](const ControlMessage& m) { return m.code == CV_MSG_NOTIFY_READY; });
    if (!failed) {
        control_message_send(channel, CV_MSG_SET_DEBUG_LEVEL, 1);
        failed = command(channel, CV_MSG_COMMAND_OUTPUT_OPEN, output) || command(channel, CV_MSG_COMMAND_INPUT_OPEN, input);
    }
    if (failed) {
        close_engine(channel, failed);
        return nullptr;
    }
    return channel;
}

int play_engine(const char* input, const char* output)
{
    ControlChannel* channel = open_engine(input, output);
    if (!channel)
        return 1;
    // Mode 0x4: at the end the output drains and closes (OUTPUT_STATE 1).
    int failed = command(channel, CV_MSG_SET_PLAYER_MODE, 0x4);
    if (!failed) {
        control_message_send(channel, CV_MSG_COMMAND_PLAY);
        bool ended = false;
        failed = receive_until(channel, [&ended](const ControlMessage& m) {
            if (m.code == CV_MSG_NOTIFY_PLAYER_STATE && m.state.state == 3)
                ended = true;
            return ended && m.code == CV_MSG_NOTIFY_OUTPUT_STATE && m.state.state == 1;
        });
    }
    return close_engine(channel, failed);
}

int play_controls(const char* input)
{
    ControlChannel* channel = open_engine(input, "");
    if (!channel)
        return 1;
    control_message_send(channel, CV_MSG_COMMAND_PLAY);
    int frames = 0;
    int failed = receive_until(channel, [&frames](const ControlMessage& m) {
        return m.code == CV_MSG_NOTIFY_INPUT_POSITION && ++frames == 20;
    });
    failed = failed || command(channel, CV_MSG_SET_OUTPUT_CHANNELS, 1) ||
             command(channel, CV_MSG_COMMAND_OUTPUT_RESET) || command(channel, CV_MSG_COMMAND_OUTPUT_DRAIN);
    return close_engine(channel, failed);
}

}  // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Whatever happens to the sound server, this program ends.
    alarm(120);
    if (argc == 3 && strcmp(argv[1], "module") == 0)
        return play_module(atof(argv[2]));
    if (argc == 4 && strcmp(argv[1], "engine") == 0)
        return play_engine(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "controls") == 0)
        return play_controls(argv[2]);
    fprintf(stderr, "usage: oss_audio_play module SECONDS | engine INPUT OUTPUT | controls INPUT\n");
    return 2;
}
