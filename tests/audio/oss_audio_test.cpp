// The OSS output through a real sound server: a private PulseAudio with a
// pipe sink, reached through its OSS emulation library preloaded into the
// player program (oss_audio_play). What the sink plays must be exactly what
// was handed to the device.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <iostream>
#include <sstream>

#include "sound_server.h"
#include "test_signal.h"

namespace {

std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines of text that begin with prefix.
std::string lines_with(const std::string& text, const std::string& prefix)
{
    std::stringstream in(text);
    std::string line;
    std::string found;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            found += line + "\n";
    return found;
}

// Expects `played` to hold `expected` exactly, after the leading silence of
// both has been cut off.
void expect_played(const std::vector<int16_t>& played, const std::vector<int16_t>& expected)
{
    long start = first_sound(played);
    long expected_start = first_sound(expected);
    ASSERT_GE(expected_start, 0);
    ASSERT_GE(start, 0) << "the sink received only silence (" << played.size() / 2 << " frames)";
    size_t frames = expected.size() / 2 - static_cast<size_t>(expected_start);
    ASSERT_GE(played.size() / 2 - static_cast<size_t>(start), frames)
        << "the sink received " << played.size() / 2 - start << " frames of " << frames;
    size_t mismatches = 0;
    size_t first_mismatch = 0;
    for (size_t i = 0; i < frames * 2; i++) {
        if (played[start * 2 + i] != expected[expected_start * 2 + i]) {
            if (mismatches++ == 0)
                first_mismatch = i;
        }
    }
    EXPECT_EQ(mismatches, 0u) << "first difference at sample " << first_mismatch << " of " << frames * 2;
}

// Encodes `seconds` of two tones as a Layer III stream at `mp3`; false when
// sox or lame are missing.
bool make_stream(const std::string& mp3, double seconds)
{
    std::string wav = mp3 + ".wav";
    std::string make = "sox -n -r 44100 -c 2 -b 16 " + wav + " synth " + std::to_string(seconds) +
                       " sine 440 sine 1000 gain -6 >/dev/null 2>&1" + " && lame --quiet -b 128 " + wav + " " + mp3 +
                       " >/dev/null 2>&1";
    return system(make.c_str()) == 0;
}

// Without a sound server the sound tests skip, but under CI, which installs one, they fail.
TEST(SoundServerMissing, SkipsButFailsUnderCi)
{
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    const char* ci = getenv("CI");
    std::string ci_value = ci ? ci : "";
    setenv("PATH", "/nonexistent", 1);  // no pulseaudio program
    unsetenv("CI");
    EXPECT_FALSE(SoundServer().Start());  // and no failure
    setenv("CI", "true", 1);
    EXPECT_NONFATAL_FAILURE(SoundServer().Start(), "under CI=true that is a failure");
    setenv("PATH", path.c_str(), 1);
    if (ci)
        setenv("CI", ci_value.c_str(), 1);
    else
        unsetenv("CI");
}

class OssAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.Start())
            GTEST_SKIP() << "no sound server for this test: " << server.why();
    }

    // Runs the player program as a client of the server; its output text.
    std::string play(const std::vector<std::string>& args, int* status)
    {
        std::string out = server.folder() + "/player.out";
        *status = run_program(OSS_AUDIO_PLAY, args, server.ClientEnvironment(), out, 90);
        return file_text(out);
    }

    SoundServer server;
};

TEST_F(OssAudio, ModulePlaysExactSamplesAndReportsTheMixer)
{
    server.StartCapture();
    int status = 0;
    std::string out = play({"module", "1.5"}, &status);
    usleep(300000);
    std::vector<int16_t> played = server.StopCapture();
    std::cout << out;
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("open 0 caps 0x"), std::string::npos) << out;
    expect_played(played, test_signal(static_cast<int>(1.5 * 44100)));

    std::string mixer = lines_with(out, "mixer") + lines_with(out, "get ") + lines_with(out, "report 0");
    RecordProperty("mixer", mixer);
    std::cout << "Mixer controls the sound server offers:\n" << mixer;
    // The emulation has a PCM channel that takes a level and gives it back
    // (its volume steps may round it by a little).
    size_t at = out.find("level after set 40: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NEAR(atoi(out.c_str() + at + 20), 40, 2) << out;
    // Mute silences the PCM channel and unmute brings the saved value back.
    EXPECT_NE(out.find("pcm while muted 0x0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("pcm after unmute 0x0\n"), std::string::npos) << out;
}

// A sound shorter than the amount the output holds back before it starts
// (an eighth of a second at 16-bit stereo) is played by the drain at its end.
TEST_F(OssAudio, ASoundShorterThanThePrefillIsPlayed)
{
    server.StartCapture();
    int status = 0;
    std::string out = play({"module", "0.1"}, &status);
    usleep(300000);
    std::vector<int16_t> played = server.StopCapture();
    ASSERT_EQ(status, 0) << out;
    expect_played(played, test_signal(static_cast<int>(0.1 * 44100)));
}

// A real MPEG stream played by a forked engine through OUTPUT_OPEN with the
// default name arrives at the sink exactly as the same engine decodes it
// into a raw file.
TEST_F(OssAudio, EnginePlaysAnMpegStreamToTheDefaultDevice)
{
    std::string dir = server.folder();
    std::string mp3 = dir + "/tone.mp3";
    if (!make_stream(mp3, 2))
        GTEST_SKIP() << "sox and lame are needed to make the stream";

    std::string reference_out = dir + "/decode.out";
    std::string raw = dir + "/decoded.raw";
    ASSERT_EQ(run_program(OSS_AUDIO_PLAY, {"engine", mp3, "raw:" + raw}, {}, reference_out, 60), 0)
        << file_text(reference_out);
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> decoded(bytes.size() / 2);
    memcpy(decoded.data(), bytes.data(), decoded.size() * 2);
    ASSERT_GT(decoded.size(), 2u * 44100) << "the engine decoded " << decoded.size() / 2 << " frames";

    server.StartCapture();
    int status = 0;
    std::string out = play({"engine", mp3, ""}, &status);
    usleep(300000);
    std::vector<int16_t> played = server.StopCapture();
    ASSERT_EQ(status, 0) << out;
    std::cout << lines_with(out, "MSG notify output") << lines_with(out, "MSG notify debug");
    expect_played(played, decoded);
}

// The commands that act on the device while a stream plays through the
// server (the channel buttons, reset, drain) are acknowledged: the device
// took them.
TEST_F(OssAudio, DeviceCommandsWhilePlayingAreAcknowledged)
{
    std::string mp3 = server.folder() + "/tone.mp3";
    if (!make_stream(mp3, 3))
        GTEST_SKIP() << "sox and lame are needed to make the stream";
    int status = 0;
    std::string out = play({"controls", mp3}, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(lines_with(out, "MSG notify nack"), "");
    for (const char* command : {"CV_MSG_SET_OUTPUT_CHANNELS", "CV_MSG_COMMAND_OUTPUT_RESET", "CV_MSG_COMMAND_OUTPUT_DRAIN"})
        EXPECT_NE(out.find(std::string("MSG notify ack [") + command + "]"), std::string::npos) << command << "\n" << out;
}

}  // namespace
