// The OSS output inside a forked engine, against the scripted device (the
// engine process inherits the script as it stands at the fork).
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/soundcard.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "control.drv/control_pipe.h"
#include "engine_test_util.h"
#include "errors.h"
#include "fake_oss.h"
#include "forked_engine.h"
#include "decoder.h"
#include "player.h"

namespace {

// Descriptors open in process pid.
int descriptors_of(pid_t pid)
{
    int count = 0;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    while (dir && readdir(dir))
        count++;
    if (dir)
        closedir(dir);
    return count;
}

class OssEngine : public ForkedEngineTest {
protected:
    void SetUp() override { fake_oss_reset(); }

    // Forks the engine with the script as it stands.
    void start() { start_engine(); }

    // Half a second of a tone in the test's folder; empty, with *why, when it cannot be made.
    std::string tone(std::string* why)
    {
        std::string path = dir.path("tone.mp3");
        return make_mp3(path, 0.5, 44100, 2, 128, why) ? path : "";
    }

    TempDir dir;
};

TEST_F(OssEngine, DefaultOutputOpensTheCardAndReportsItsMixer)
{
    fake_oss_add("/dev/dsp");
    fake_oss_add("/dev/mixer");
    fake_oss()->mixer_volume = 30 | 70 << 8;
    fake_oss()->mixer_pcm = 80 | 40 << 8;
    start();
    std::vector<Note> notes = command(CV_MSG_COMMAND_OUTPUT_OPEN, "");
    ASSERT_EQ(codes_of(notes),
              (std::vector<int>{CV_MSG_NOTIFY_OUTPUT_STATE, CV_MSG_NOTIFY_OUTPUT_NAME, CV_MSG_NOTIFY_OUTPUT_CAPS,
                                CV_MSG_NOTIFY_OUTPUT_BALANCE, CV_MSG_NOTIFY_OUTPUT_LEVEL, CV_MSG_NOTIFY_OUTPUT_MASTER,
                                CV_MSG_NOTIFY_OUTPUT_PORTS, CV_MSG_NOTIFY_ACK}));
    EXPECT_EQ(notes[0].message.state.state, 0);
    EXPECT_EQ(notes[2].message.caps.caps, 0x1ffff87);
    EXPECT_EQ(notes[3].message.balance.balance, 33);
    EXPECT_EQ(notes[4].message.level.level, 80);
    EXPECT_EQ(notes[5].message.master.master, 70);

    // Master, level and balance through the engine: the balance is stored,
    // the PCM channel gets 80 | 40 << 8 and reads back as balance 33.
    EXPECT_EQ(codes_of(command(CV_MSG_SET_OUTPUT_VOLUME, 25, 80, 60)), std::vector<int>{CV_MSG_NOTIFY_ACK});
    notes = command(CV_MSG_GET_OUTPUT_VOLUME);
    ASSERT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_OUTPUT_BALANCE, CV_MSG_NOTIFY_OUTPUT_LEVEL,
                                                  CV_MSG_NOTIFY_OUTPUT_MASTER, CV_MSG_NOTIFY_ACK}));
    EXPECT_EQ(notes[0].message.balance.balance, 33);
    EXPECT_EQ(notes[1].message.level.level, 80);
    EXPECT_EQ(notes[2].message.master.master, 60);
}

// A device that cannot be opened is refused with its code, the engine goes
// on, and no descriptor stays open in it.
TEST_F(OssEngine, OpenFailuresLeaveNothingOpen)
{
    const struct {
        const char* device;
        int code;
        std::string report;
    } cases[] = {
        {"/dev/dsp9", CV_ERROR_DEVICE_NOT_FOUND, "no audio device found"},
        {"/dev/audio", CV_ERROR_PERMISSION_DENIED, "access denied"},
        {"/dev/dsp", CV_ERROR_DEVICE_BUSY, "audio device busy"},
        {"/dev/audio1", CV_ERROR_OPEN_FAILED, std::string("cannot open audio device /dev/audio1 (") + strerror(EIO) + ")"},
    };
    fake_oss_add("/dev/mixer");
    fake_oss_add("/dev/dsp", EBUSY);
    fake_oss_add("/dev/audio", EACCES);
    fake_oss_add("/dev/audio1", EIO);
    start();
    int before = descriptors_of(channel->pid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        std::vector<Note> notes = command(CV_MSG_COMMAND_OUTPUT_OPEN, c.device);
        ASSERT_FALSE(notes.empty());
        std::vector<Note> states = only(notes, CV_MSG_NOTIFY_OUTPUT_STATE);
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0].message.state.state, 1);
        std::vector<Note> reports = only(notes, CV_MSG_NOTIFY_DEBUG);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().text1, c.report);
        EXPECT_EQ(notes.back().message.code, CV_MSG_NOTIFY_NACK);
        EXPECT_EQ(notes.back().message.nack.code, c.code);
        EXPECT_EQ(descriptors_of(channel->pid), before);
    }
    std::vector<Note> notes = command(CV_MSG_COMMAND_PING, 7);
    EXPECT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_PONG, CV_MSG_NOTIFY_ACK}));
}

// A device that stops taking data: the write gives up at the limit, the
// engine reports it and stops playing, and still obeys.
TEST_F(OssEngine, AStuckDeviceStopsPlayingWithAnError)
{
    std::string why;
    std::string mp3 = tone(&why);
    if (mp3.empty())
        GTEST_SKIP() << why;
    fake_oss_add("/dev/dsp");
    fake_oss()->eagain_writes = -1;
    start();
    ASSERT_EQ(command(CV_MSG_COMMAND_OUTPUT_OPEN, "").back().message.code, CV_MSG_NOTIFY_ACK);
    ASSERT_EQ(command(CV_MSG_COMMAND_INPUT_OPEN, mp3.c_str()).back().message.code, CV_MSG_NOTIFY_ACK);
    command(CV_MSG_COMMAND_PLAY);
    std::vector<Note> notes = reader->until(CV_MSG_NOTIFY_PLAYER_STATE, 20000);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().message.state.state, PLAYER_STATE_STOPPED);
    ASSERT_EQ(only(notes, CV_MSG_NOTIFY_ERROR).size(), 1u);
    EXPECT_EQ(only(notes, CV_MSG_NOTIFY_ERROR)[0].message.error.code, CV_ERROR_WRITE_FAILED);
    EXPECT_EQ(codes_of(command(CV_MSG_COMMAND_PING, 1)), (std::vector<int>{CV_MSG_NOTIFY_PONG, CV_MSG_NOTIFY_ACK}));
}

// Commands that act on the device are ACKed when the device does what they
// ask and NACKed when it refuses.
TEST_F(OssEngine, DeviceCommandsAnswerWhatTheDeviceDid)
{
    fake_oss_add("/dev/dsp");
    fake_oss_fail_ioctl(SNDCTL_DSP_SYNC, EIO);
    start();
    ASSERT_EQ(command(CV_MSG_COMMAND_OUTPUT_OPEN, "").back().message.code, CV_MSG_NOTIFY_ACK);
    EXPECT_EQ(codes_of(command(CV_MSG_COMMAND_OUTPUT_RESET)), std::vector<int>{CV_MSG_NOTIFY_ACK});
    EXPECT_EQ(codes_of(command(CV_MSG_SET_OUTPUT_CHANNELS, OUTPUT_CHANNELS_LEFT)), std::vector<int>{CV_MSG_NOTIFY_ACK});
    std::vector<Note> notes = command(CV_MSG_COMMAND_OUTPUT_DRAIN);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().message.code, CV_MSG_NOTIFY_NACK);
    EXPECT_EQ(notes.back().message.nack.code, -1);
}

// A device whose reset fails: a reset of the open device reports it (and the
// reset command is NACKed; a stop or a seek still does what it was asked);
// with the device closed there is nothing to reset, and nothing is reported.
TEST_F(OssEngine, AFailingResetIsReportedOnlyWhileTheDeviceIsOpen)
{
    std::string why;
    std::string mp3 = tone(&why);
    if (mp3.empty())
        GTEST_SKIP() << why;
    fake_oss_add("/dev/dsp");
    fake_oss_fail_ioctl(SNDCTL_DSP_RESET, EIO);
    start();
    ASSERT_EQ(command(CV_MSG_COMMAND_INPUT_OPEN, mp3.c_str()).back().message.code, CV_MSG_NOTIFY_ACK);
    ASSERT_EQ(command(CV_MSG_COMMAND_OUTPUT_OPEN, "").back().message.code, CV_MSG_NOTIFY_ACK);
    const std::string failed = std::string("cannot reset device (") + strerror(EIO) + ")";
    const struct {
        int code;
        bool open;
        std::vector<std::string> reports;
        int nack;  // 0 for an ACK
    } cases[] = {
        {CV_MSG_COMMAND_OUTPUT_RESET, true, {failed}, -1},
        {CV_MSG_COMMAND_SEEK, true, {failed}, 0},
        {CV_MSG_COMMAND_STOP, true, {failed}, 0},
        {CV_MSG_COMMAND_OUTPUT_RESET, false, {}, 0},
        {CV_MSG_COMMAND_SEEK, false, {}, 0},
        {CV_MSG_COMMAND_STOP, false, {}, 0},
    };
    bool open = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(control_message_names[c.code]) + (c.open ? ", device open" : ", device closed"));
        if (open && !c.open) {
            ASSERT_EQ(command(CV_MSG_COMMAND_OUTPUT_CLOSE).back().message.code, CV_MSG_NOTIFY_ACK);
        }
        open = c.open;
        std::vector<Note> notes = c.code == CV_MSG_COMMAND_SEEK ? command(c.code, 1, 2) : command(c.code);
        ASSERT_FALSE(notes.empty());
        std::vector<std::string> reports;
        for (const Note& note : only(notes, CV_MSG_NOTIFY_DEBUG))
            reports.push_back(note.text1);
        EXPECT_EQ(reports, c.reports);
        EXPECT_TRUE(only(notes, CV_MSG_NOTIFY_ERROR).empty());
        EXPECT_EQ(notes.back().message.code, c.nack ? CV_MSG_NOTIFY_NACK : CV_MSG_NOTIFY_ACK);
        if (c.nack) {
            EXPECT_EQ(notes.back().message.nack.code, c.nack);
        }
        if (c.code == CV_MSG_COMMAND_SEEK) {
            EXPECT_EQ(only(notes, CV_MSG_NOTIFY_INPUT_POSITION).size(), 1u);
        }
    }
}

}  // namespace
