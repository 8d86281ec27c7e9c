// A real engine process, forked by control_create and driven through its
// control channel the way the front end drives it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "control.drv/control_pipe.h"
#include "decoder.h"
#include "engine_test_util.h"
#include "errors.h"
#include "fake_modules.h"
#include "forked_engine.h"
#include "file_input.h"
#include "player.h"
#include "socket.h"

namespace {

// Each test starts a forked engine through start_engine; channel and reader belong to the
// ForkedEngineTest base.
class EngineProcessTest : public ForkedEngineTest {
protected:
    void SetUp() override { start_engine(); }

    // Sends EXIT and returns the engine's exit status (-1 when it did not end normally).
    int exit_engine()
    {
        EXPECT_EQ(control_message_send(channel, CV_MSG_COMMAND_EXIT), 0);
        // Notes are read up to EXITED, so the engine's last note is consumed before its exit
        // status is collected.
        std::vector<Note> notes = reader->until(CV_MSG_NOTIFY_EXITED);
        EXPECT_TRUE(!notes.empty() && notes.back().message.code == CV_MSG_NOTIFY_EXITED);
        return wait_engine();
    }

    int wait_engine()
    {
        int status = 0;
        // channel->pid is zeroed before the wait, so it no longer names the child reaped here; a
        // failed wait or an abnormal end gives -1.
        pid_t pid = channel->pid;
        channel->pid = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // Makes the fixture, or skips the test with the reason.
    std::string fixture(double seconds = 2.5, int rate = 44100, int channels = 2)
    {
        // make_mp3's reason is dropped; callers only test for the empty path and give their own
        // skip message.
        std::string path = dir.path("tone.mp3");
        std::string why;
        if (!make_mp3(path, seconds, rate, channels, 128, &why))
            return "";
        return path;
    }

    TempDir dir;
};

// Decodes a file in this process through the decoder, the file input and a
// recording output; the 16-bit PCM bytes of every frame, in order.
std::vector<unsigned char> decode_in_process(const std::string& path)
{
    // Decodes the file in this process with the real file input and the recording fake output, as
    // a reference to compare with what the engine wrote.
    fake_modules_reset();
    Decoder* decoder = nullptr;
    EXPECT_EQ(decoder_new(&decoder), 0);
    InputModule in{};
    file_input_module_register(&in);
    OutputModule out = fake_output_table();
    decoder_input_module_register(decoder, &in);
    decoder_output_module_register(decoder, &out);
    decoder_input_select(decoder, path.c_str(), -1);
    // The empty name with id -1 is resolved through the output probe.
    decoder_output_select(decoder, "", -1);
    EXPECT_EQ(decoder_output_open(decoder), 0);
    EXPECT_EQ(decoder_input_open(decoder), 0);
    // The loop ends at the end of the input; the cap of 100,000 frames bounds it if that end never
    // comes.
    for (int frame = 0; frame < 100000 && decoder_play(decoder) != CV_ERROR_INPUT_END; ++frame) {
    }
    decoder_delete(decoder);
    // The writes are joined in order, which gives the decoded PCM stream.
    std::vector<unsigned char> pcm;
    for (const FakeWrite& w : fake_output.writes)
        pcm.insert(pcm.end(), w.bytes.begin(), w.bytes.end());
    return pcm;
}

// The NACK code ending a reply, 0 for an ACK.
int outcome_code(const std::vector<Note>& notes)
{
    // An empty reply gives 1, so a missing reply is not mistaken for an ACK's 0.
    if (notes.empty())
        return 1;
    const ControlMessage& last = notes.back().message;
    return last.code == CV_MSG_NOTIFY_NACK ? last.nack.code : 0;
}

// Builds the expected codes of a reply: the notes given, then the ACK that closes it.
std::vector<int> last_is_ack(std::vector<int> codes)
{
    codes.push_back(CV_MSG_NOTIFY_ACK);
    return codes;
}

TEST_F(EngineProcessTest, StartSequencePlaysAFileToWav)
{
    std::string mp3 = fixture();
    if (mp3.empty())
        GTEST_SKIP() << "sox and lame are needed for the MPEG fixture";
    std::string wav = "wav:" + dir.path("out.wav");

    // Opening a "wav:" output replies with the output's state, name, caps and control values
    // before the ACK.
    std::vector<Note> notes = command(CV_MSG_COMMAND_OUTPUT_OPEN, wav.c_str());
    EXPECT_EQ(codes_of(notes), last_is_ack({CV_MSG_NOTIFY_OUTPUT_STATE, CV_MSG_NOTIFY_OUTPUT_NAME,
                                            CV_MSG_NOTIFY_OUTPUT_CAPS, CV_MSG_NOTIFY_OUTPUT_BALANCE,
                                            CV_MSG_NOTIFY_OUTPUT_LEVEL, CV_MSG_NOTIFY_OUTPUT_MASTER,
                                            CV_MSG_NOTIFY_OUTPUT_PORTS}));

    notes = command(CV_MSG_COMMAND_INPUT_OPEN, mp3.c_str());
    ASSERT_EQ(codes_of(notes), last_is_ack({CV_MSG_NOTIFY_INPUT_STATE, CV_MSG_NOTIFY_INPUT_NAME,
                                            CV_MSG_NOTIFY_CAN_SEEK, CV_MSG_NOTIFY_INPUT_DURATION,
                                            CV_MSG_NOTIFY_INPUT_STREAM_INFO}));
    // After the open, the input state is 0, the name is the path as given, and the duration of the
    // 2.5 s file is 2.
    EXPECT_EQ(notes[0].message.state.state, 0);
    EXPECT_EQ(notes[1].text1, mp3);
    EXPECT_EQ(notes[3].message.duration.duration, 2);
    const auto& info = notes[4].message.stream_info;
    EXPECT_EQ((std::vector<int>{info.level, info.layer, info.bitrate, info.frequency, info.mode}),
              (std::vector<int>{1, 3, 128, 44100, 1}));

    notes = command(CV_MSG_COMMAND_PLAY);
    ASSERT_EQ(codes_of(notes), last_is_ack({CV_MSG_NOTIFY_PLAYER_STATE}));
    EXPECT_EQ(notes[0].message.state.state, PLAYER_STATE_PLAYING);

    // Playing ends with a further player state note, which must be EOF.
    notes = reader->until(CV_MSG_NOTIFY_PLAYER_STATE);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().message.state.state, PLAYER_STATE_EOF);
    std::vector<Note> timecodes = only(notes, CV_MSG_NOTIFY_INPUT_TIMECODE);
    ASSERT_EQ(timecodes.size(), 3u);  // 0, 1 and 2 seconds
    for (size_t i = 0; i < timecodes.size(); ++i) {
        const auto& t = timecodes[i].message.timecode;
        EXPECT_EQ((std::vector<int>{t.hours, t.minutes, t.seconds, t.hundredths}),
                  (std::vector<int>{0, 0, static_cast<int>(i), 0}));
    }
    std::vector<Note> positions = only(notes, CV_MSG_NOTIFY_INPUT_POSITION);
    ASSERT_GT(positions.size(), 50u);
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GT(positions[i].message.position.offset, positions[i - 1].message.position.offset);
    // Positions are offsets within a range of 400, rise with each note, and the last one reaches
    // 400 of 400.
    EXPECT_EQ(positions.back().message.position.offset, 400u);
    EXPECT_EQ(positions.back().message.position.range, 400u);
    EXPECT_EQ(exit_engine(), 0);

    std::vector<unsigned char> bytes = read_file(dir.path("out.wav"));
    ASSERT_GE(bytes.size(), 44u);
    // Bytes 40 to 43 of the 44-byte WAV header hold the data size, little-endian, which must equal
    // the bytes after the header.
    uint32_t data = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | static_cast<uint32_t>(bytes[43]) << 24;
    EXPECT_EQ(data, bytes.size() - 44);
    // The data is whole 16-bit stereo frames of 4608 bytes, and 2.5 s is about 96 of them, so
    // there must be at least 90.
    EXPECT_EQ(data % 4608, 0u);
    EXPECT_GE(data, 4608u * 90);  // 2.5 s are about 96 frames
    // The WAV data must match the in-process decode byte for byte.
    std::vector<unsigned char> decoded = decode_in_process(mp3);
    EXPECT_TRUE(decoded.size() == data && memcmp(decoded.data(), bytes.data() + 44, data) == 0)
        << "the WAV data is not the decoded stream";
    // A sine of amplitude one half: the level must be near 0.5 / sqrt(2) of full scale.
    double sum = 0;
    // count is the number of 16-bit samples over both channels; each sample is read little-endian
    // and its square is added to the sum.
    size_t count = data / 2;
    for (size_t i = 0; i < count; ++i) {
        int16_t s = static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
        sum += static_cast<double>(s) * s;
    }
    double rms = std::sqrt(sum / static_cast<double>(count)) / 32768.0;
    EXPECT_NEAR(rms, 0.3536, 0.03);
}

TEST_F(EngineProcessTest, EndOfInputWithModeFourDrainsAndClosesTheOutput)
{
    std::string mp3 = fixture(0.3);
    if (mp3.empty())
        GTEST_SKIP() << "sox and lame are needed for the MPEG fixture";
    std::string raw = dir.path("out.pcm");
    // Setting the close-at-end mode gets a bare ACK.
    EXPECT_EQ(codes_of(command(CV_MSG_SET_PLAYER_MODE, PLAYER_MODE_CLOSE_AT_END)), last_is_ack({}));
    EXPECT_EQ(command(CV_MSG_COMMAND_OUTPUT_OPEN, raw.c_str()).back().message.code, CV_MSG_NOTIFY_ACK);
    EXPECT_EQ(command(CV_MSG_COMMAND_INPUT_OPEN, mp3.c_str()).back().message.code, CV_MSG_NOTIFY_ACK);
    // The mask narrows the notes, so that everything up to the output state note after PLAY is one
    // player state (EOF) and one output state (1, the output closed by the end).
    EXPECT_EQ(command(CV_MSG_SET_NOTIFICATION_MASK, 0x8020 | 0x8 | 0x10).back().message.code, CV_MSG_NOTIFY_ACK);
    command(CV_MSG_COMMAND_PLAY);
    std::vector<Note> notes = reader->until(CV_MSG_NOTIFY_OUTPUT_STATE);
    ASSERT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_PLAYER_STATE, CV_MSG_NOTIFY_OUTPUT_STATE}));
    EXPECT_EQ(notes[0].message.state.state, PLAYER_STATE_EOF);
    EXPECT_EQ(notes[1].message.state.state, 1);

    // From EOF, PLAY reopens the output that the end closed.
    notes = command(CV_MSG_COMMAND_PLAY);
    // The second PLAY's reply holds one output state note, for the output it reopened.
    EXPECT_EQ(codes_of(only(notes, CV_MSG_NOTIFY_OUTPUT_STATE)), (std::vector<int>{CV_MSG_NOTIFY_OUTPUT_STATE}));
    EXPECT_EQ(notes.back().message.code, CV_MSG_NOTIFY_ACK);
    EXPECT_EQ(exit_engine(), 0);
}

TEST_F(EngineProcessTest, PauseSeekAndStopWhilePlaying)
{
    std::string mp3 = fixture(30.0);
    if (mp3.empty())
        GTEST_SKIP() << "sox and lame are needed for the MPEG fixture";
    command(CV_MSG_COMMAND_OUTPUT_OPEN, dir.path("out.pcm").c_str());
    command(CV_MSG_COMMAND_INPUT_OPEN, mp3.c_str());
    // Granularity 50 gives a time code every half second: after the first one at zero, the next
    // shows 50 hundredths.
    EXPECT_EQ(codes_of(command(CV_MSG_SET_INPUT_TIMECODE_GRANULARITY, 50)), last_is_ack({}));
    command(CV_MSG_COMMAND_PLAY);
    std::vector<Note> notes = reader->until(CV_MSG_NOTIFY_INPUT_TIMECODE);  // 00:00:00:00
    notes = reader->until(CV_MSG_NOTIFY_INPUT_TIMECODE);
    EXPECT_EQ(notes.back().message.timecode.hundredths, 50);

    notes = command(CV_MSG_COMMAND_PAUSE);
    std::vector<Note> states = only(notes, CV_MSG_NOTIFY_PLAYER_STATE);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().message.state.state, PLAYER_STATE_PAUSED);
    // While paused, nothing arrives within 100 ms.
    EXPECT_TRUE(reader->drain(100).empty());  // nothing plays while paused

    // Offset 200 of range 400 is half of the 30 s file, so the position note shows 200 and the
    // time code 15 s.
    notes = command(CV_MSG_COMMAND_SEEK, 200, 400);
    ASSERT_EQ(codes_of(notes), last_is_ack({CV_MSG_NOTIFY_INPUT_POSITION, CV_MSG_NOTIFY_INPUT_TIMECODE}));
    EXPECT_EQ(notes[0].message.position.offset, 200u);
    EXPECT_EQ(notes[1].message.timecode.seconds, 15);

    notes = command(CV_MSG_COMMAND_STOP);
    EXPECT_EQ(codes_of(notes), last_is_ack({CV_MSG_NOTIFY_PLAYER_STATE}));
    EXPECT_EQ(notes[0].message.state.state, PLAYER_STATE_STOPPED);
    // After the stop, closing the input succeeds; a PAUSE without an input then fails with an
    // internal error NACK.
    EXPECT_EQ(outcome_code(command(CV_MSG_COMMAND_INPUT_CLOSE)), 0);
    // Without an input there is nothing to stop: the stop succeeds and changes nothing.
    EXPECT_EQ(codes_of(command(CV_MSG_COMMAND_STOP)), last_is_ack({}));
    EXPECT_EQ(outcome_code(command(CV_MSG_COMMAND_PAUSE)), CV_ERROR_INTERNAL);
    EXPECT_EQ(exit_engine(), 0);
}

// What a user does every day succeeds quietly in every state, also where the
// output is closed (by a stop or a pause with the modes of the preferences
// "close audio device when stopped / when paused"): an ACK, and no ERROR,
// no NACK and no report (the console's "internal error (output not open)").
// A seek with the output closed still moves the position, and PLAY plays
// from there.
TEST_F(EngineProcessTest, EverydayCommandsSucceedQuietlyWithTheOutputClosed)
{
    std::string mp3 = fixture(30.0);
    if (mp3.empty())
        GTEST_SKIP() << "sox and lame are needed for the MPEG fixture";
    // Each state is reached by its steps after the input opens; the close-on-stop and
    // close-on-pause modes set below make stopped and paused close the output.
    const struct {
        const char* name;
        std::vector<int> steps;  // commands after the input opened
        int state;
    } states[] = {
        {"stopped with the output closed", {CV_MSG_COMMAND_PLAY, CV_MSG_COMMAND_STOP}, PLAYER_STATE_STOPPED},
        {"paused with the output closed", {CV_MSG_COMMAND_PLAY, CV_MSG_COMMAND_PAUSE}, PLAYER_STATE_PAUSED},
        {"playing", {CV_MSG_COMMAND_PLAY}, PLAYER_STATE_PLAYING},
    };
    // Each action is tried in every state, with a new engine for each pair.
    const struct {
        const char* name;
        std::vector<int> commands;
    } actions[] = {
        {"stop", {CV_MSG_COMMAND_STOP}},
        {"seek to the middle", {CV_MSG_COMMAND_SEEK}},
        {"pause, then stop", {CV_MSG_COMMAND_PAUSE, CV_MSG_COMMAND_STOP}},
        {"output reset", {CV_MSG_COMMAND_OUTPUT_RESET}},
        {"output drain", {CV_MSG_COMMAND_OUTPUT_DRAIN}},
        {"output channels", {CV_MSG_SET_OUTPUT_CHANNELS}},
    };
    bool first = true;
    for (const auto& state : states) {
        for (const auto& action : actions) {
            SCOPED_TRACE(std::string(action.name) + ", " + state.name);
            // Every pair after the first restarts the engine, so no state carries over; channel
            // and reader are cleared before start_engine makes new ones.
            if (!first) {
                TearDown();
                channel = nullptr;
                reader = nullptr;
                start_engine();
            }
            first = false;
            // The engine writes its notifications with blocking writes: with
            // room for 4 KiB of them and a time code for every frame, it
            // plays a few seconds at most ahead of what this test read, and
            // is still playing when a command comes.
            ASSERT_GE(fcntl(channel->read_fd, F_SETPIPE_SZ, 4096), 0);
            command(CV_MSG_SET_INPUT_TIMECODE_GRANULARITY, 1);
            command(CV_MSG_SET_PLAYER_MODE, PLAYER_MODE_CLOSE_ON_STOP | PLAYER_MODE_CLOSE_ON_PAUSE);
            command(CV_MSG_SET_OUTPUT_NAME, dir.path("out.pcm").c_str());
            ASSERT_EQ(outcome_code(command(CV_MSG_COMMAND_INPUT_OPEN, mp3.c_str())), 0);
            std::vector<Note> notes;
            for (int step : state.steps) {
                std::vector<Note> reply = command(step);
                ASSERT_EQ(outcome_code(reply), 0);
                notes.insert(notes.end(), reply.begin(), reply.end());
            }
            std::vector<Note> states_sent = only(notes, CV_MSG_NOTIFY_PLAYER_STATE);
            ASSERT_FALSE(states_sent.empty());
            // The last player state the steps produced must be the one wanted, or the action would
            // run in the wrong state.
            ASSERT_EQ(states_sent.back().message.state.state, state.state);

            for (int code : action.commands) {
                // The seek takes offset 200 of range 400, the channel command takes stereo, and
                // the other commands take no argument.
                std::vector<Note> reply = code == CV_MSG_COMMAND_SEEK             ? command(code, 200, 400)
                                          : code == CV_MSG_SET_OUTPUT_CHANNELS ? command(code, OUTPUT_CHANNELS_STEREO)
                                                                               : command(code);
                const char* sent = control_message_names[code];
                ASSERT_FALSE(reply.empty()) << "no reply to " << sent;
                EXPECT_EQ(reply.back().message.code, CV_MSG_NOTIFY_ACK) << sent;
                // Any ERROR, NACK or DEBUG note in a reply is a failure, reported with its text.
                for (int noisy : {CV_MSG_NOTIFY_ERROR, CV_MSG_NOTIFY_NACK, CV_MSG_NOTIFY_DEBUG})
                    for (const Note& note : only(reply, noisy))
                        ADD_FAILURE() << sent << " gave " << control_message_names[noisy] << " " << note.text1;
                // An EOF would mean the 30 s input ran out before the action, which would make the
                // check meaningless.
                for (const Note& note : only(reply, CV_MSG_NOTIFY_PLAYER_STATE))
                    EXPECT_NE(note.message.state.state, PLAYER_STATE_EOF) << "the input ended before " << sent;
                if (code != CV_MSG_COMMAND_SEEK)
                    continue;
                // The seek's own position and time code come last (playing may send others before).
                ASSERT_GE(reply.size(), 3u);
                const ControlMessage& position = reply[reply.size() - 3].message;
                const ControlMessage& timecode = reply[reply.size() - 2].message;
                ASSERT_EQ(position.code, CV_MSG_NOTIFY_INPUT_POSITION);
                EXPECT_EQ(position.position.offset, 200u);
                ASSERT_EQ(timecode.code, CV_MSG_NOTIFY_INPUT_TIMECODE);
                EXPECT_EQ(timecode.timecode.seconds, 15);

                // Playing goes on from the new position.
                std::vector<Note> played = command(CV_MSG_COMMAND_PLAY);
                ASSERT_EQ(outcome_code(played), 0);
                // If PLAY's own reply holds no position note, the test reads on until one comes.
                if (only(played, CV_MSG_NOTIFY_INPUT_POSITION).empty())
                    played = reader->until(CV_MSG_NOTIFY_INPUT_POSITION);
                std::vector<Note> positions = only(played, CV_MSG_NOTIFY_INPUT_POSITION);
                ASSERT_FALSE(positions.empty()) << "nothing played after the seek";
                // The first position after the seek lies between 200 and 205 of 400, so playing
                // resumed near the seek point and not from the start.
                EXPECT_GE(positions[0].message.position.offset, 200u);
                EXPECT_LE(positions[0].message.position.offset, 205u);
            }
        }
    }
}

TEST_F(EngineProcessTest, BadInputsGiveErrorsNotCrashes)
{
    std::string raw = dir.path("out.pcm");
    command(CV_MSG_COMMAND_OUTPUT_OPEN, raw.c_str());

    // Names that open nothing are refused at once.
    const struct {
        std::string name;
        int code;
        const char* report;
    } refused[] = {
        {dir.path("missing.mp3"), CV_ERROR_NO_SUCH_FILE, "cannot open input file (file not found)"},
        {dir.path(""), CV_ERROR_OPEN_FAILED, "cannot open input file (Is a directory)"},
        {std::string(1000, 'n'), CV_ERROR_OPEN_FAILED, "cannot open input file (File name too long)"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.report);
        std::vector<Note> notes = command(CV_MSG_COMMAND_INPUT_OPEN, r.name.c_str());
        ASSERT_EQ(notes.back().message.code, CV_MSG_NOTIFY_NACK);
        EXPECT_EQ(notes.back().message.nack.code, r.code);
        ASSERT_FALSE(only(notes, CV_MSG_NOTIFY_DEBUG).empty());
        EXPECT_EQ(only(notes, CV_MSG_NOTIFY_DEBUG)[0].text1, r.report);
    }

    // Inputs without a single MPEG frame open, then playing them gives an
    // error and stops; a truncated stream plays to its end.
    std::vector<unsigned char> garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>((i * 7919) >> 3);
    garbage[100] = 0xFF;
    garbage[101] = 0xFB;
    std::vector<unsigned char> wav_file(44, 0);
    // The first 16 of 44 zero bytes get a RIFF/WAVE start, and 4096 bytes of 0x11 follow; the file
    // holds no MPEG frame.
    memcpy(wav_file.data(), "RIFF\x24\x10\0\0WAVEfmt ", 16);
    wav_file.resize(4096 + 44, 0x11);
    ASSERT_TRUE(write_file(dir.path("garbage.mp3"), garbage));
    ASSERT_TRUE(write_file(dir.path("empty.mp3"), {}));
    ASSERT_TRUE(write_file(dir.path("sound.wav"), wav_file));
    struct Played {
        std::string input;
        int state;  // the state playing ends in
    };
    // The garbage, the empty file and the WAV file each open, but end in STOPPED with one error
    // when played.
    std::vector<Played> played = {{dir.path("garbage.mp3"), PLAYER_STATE_STOPPED},
                                  {dir.path("empty.mp3"), PLAYER_STATE_STOPPED},
                                  {dir.path("sound.wav"), PLAYER_STATE_STOPPED}};
    std::string mp3 = fixture(1.0);
    if (!mp3.empty()) {
        std::vector<unsigned char> bytes = read_file(mp3);
        // Cutting the file at half its length plus 123 bytes gives a stream that ends early; it is
        // still expected to reach EOF without an error.
        bytes.resize(bytes.size() / 2 + 123);
        ASSERT_TRUE(write_file(dir.path("truncated.mp3"), bytes));
        played.push_back({dir.path("truncated.mp3"), PLAYER_STATE_EOF});
    }
    for (const Played& p : played) {
        SCOPED_TRACE(p.input);
        EXPECT_EQ(command(CV_MSG_COMMAND_INPUT_OPEN, p.input.c_str()).back().message.code, CV_MSG_NOTIFY_ACK);
        command(CV_MSG_COMMAND_PLAY);
        std::vector<Note> notes = reader->until(CV_MSG_NOTIFY_PLAYER_STATE);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back().message.state.state, p.state);
        std::vector<Note> errors = only(notes, CV_MSG_NOTIFY_ERROR);
        // An input that stops must give exactly one ERROR note, unsupported input type with the
        // text "no MPEG audio found".
        if (p.state == PLAYER_STATE_STOPPED) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].message.error.code, CV_ERROR_UNSUPPORTED_INPUT_TYPE);
            EXPECT_EQ(errors[0].text1, "no MPEG audio found");
        } else {
            EXPECT_TRUE(errors.empty());
        }
        // The player is stopped before the next input, so each open starts from the same state.
        command(CV_MSG_COMMAND_STOP);
    }
    EXPECT_EQ(exit_engine(), 0);
}

// An endless input that never holds a frame gives up after DECODER_NO_AUDIO_LIMIT
// bytes with the error and stops, instead of playing "00:00" for ever; junk
// before the audio that stays below that bound is passed over.
TEST_F(EngineProcessTest, EndlessInputWithoutAudioStopsWithAnError)
{
    command(CV_MSG_COMMAND_OUTPUT_OPEN, dir.path("out.pcm").c_str());
    // /dev/zero opens and reads without end but never holds a frame.
    EXPECT_EQ(command(CV_MSG_COMMAND_INPUT_OPEN, "/dev/zero").back().message.code, CV_MSG_NOTIFY_ACK);
    command(CV_MSG_COMMAND_PLAY);
    // The 60 s wait leaves time to read DECODER_NO_AUDIO_LIMIT bytes before the engine gives up.
    std::vector<Note> notes = reader->until(CV_MSG_NOTIFY_PLAYER_STATE, 60000);
    ASSERT_FALSE(notes.empty()) << "playing /dev/zero did not stop";
    EXPECT_EQ(notes.back().message.state.state, PLAYER_STATE_STOPPED);
    std::vector<Note> errors = only(notes, CV_MSG_NOTIFY_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.error.code, CV_ERROR_UNSUPPORTED_INPUT_TYPE);
    EXPECT_EQ(errors[0].text1, "no MPEG audio found");
    // Nothing more arrives within 300 ms after the stop.
    EXPECT_TRUE(reader->drain(300).empty()) << "the engine goes on after it stopped";

    std::string mp3 = fixture(1.0);
    if (mp3.empty())
        GTEST_SKIP() << "sox and lame are needed for the MPEG fixture";
    // The zeros stay 65,536 bytes under the limit, so the search reaches the first frame before it
    // would give up.
    std::vector<unsigned char> bytes(DECODER_NO_AUDIO_LIMIT - 65536, 0);
    std::vector<unsigned char> audio = read_file(mp3);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    std::string junk = dir.path("junk.mp3");
    ASSERT_TRUE(write_file(junk, bytes));
    command(CV_MSG_COMMAND_OUTPUT_OPEN, dir.path("junk.pcm").c_str());
    EXPECT_EQ(command(CV_MSG_COMMAND_INPUT_OPEN, junk.c_str()).back().message.code, CV_MSG_NOTIFY_ACK);
    command(CV_MSG_COMMAND_PLAY);
    notes = reader->until(CV_MSG_NOTIFY_PLAYER_STATE, 60000);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().message.state.state, PLAYER_STATE_EOF);
    EXPECT_TRUE(only(notes, CV_MSG_NOTIFY_ERROR).empty());
    EXPECT_EQ(exit_engine(), 0);
    // What the engine wrote after the junk must equal the in-process decode of the file alone.
    EXPECT_TRUE(read_file(dir.path("junk.pcm")) == decode_in_process(mp3)) << "the audio after the junk was not played whole";
}

TEST_F(EngineProcessTest, PluginsLoadThroughTheRegisterCommands)
{
    // A missing library and a library without the needed symbol give different codes; the input
    // plug-in registered as an output lacks the output symbol.
    EXPECT_EQ(command(CV_MSG_COMMAND_INPUT_MODULE_REGISTER, "/no/such/library.so").back().message.nack.code,
              CV_ERROR_LIBRARY_NOT_FOUND);
    EXPECT_EQ(command(CV_MSG_COMMAND_INPUT_MODULE_REGISTER, OSTREL_TEST_SYMBOLLESS_PLUGIN).back().message.nack.code,
              CV_ERROR_SYMBOL_NOT_FOUND);
    EXPECT_EQ(command(CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER, OSTREL_TEST_INPUT_PLUGIN).back().message.nack.code,
              CV_ERROR_SYMBOL_NOT_FOUND);
    EXPECT_EQ(codes_of(command(CV_MSG_COMMAND_INPUT_MODULE_REGISTER, OSTREL_TEST_INPUT_PLUGIN)), last_is_ack({}));
    EXPECT_EQ(codes_of(command(CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER, OSTREL_TEST_OUTPUT_PLUGIN)), last_is_ack({}));

    std::vector<Note> notes = command(CV_MSG_COMMAND_INPUT_MODULES_LIST);
    std::vector<Note> modules = only(notes, CV_MSG_NOTIFY_INPUT_MODULE_INFO);
    // The list holds at least the built-in input and the plug-in, and the plug-in, registered
    // last, comes last.
    ASSERT_GE(modules.size(), 2u);
    EXPECT_EQ(modules.back().text1, "Test Input Plug-in");

    std::string mp3 = fixture(0.5);
    if (mp3.empty())
        GTEST_SKIP() << "sox and lame are needed for the MPEG fixture";
    std::string out = dir.path("mulaw.raw");
    // The "plugin:" prefix selects the test plug-ins: the output reports mu-law caps, and the
    // input sends one CANNOT_SEEK note.
    notes = command(CV_MSG_COMMAND_OUTPUT_OPEN, ("plugin:" + out).c_str());
    EXPECT_EQ(only(notes, CV_MSG_NOTIFY_OUTPUT_CAPS).at(0).message.caps.caps, OUTPUT_CAPS_MULAW);
    notes = command(CV_MSG_COMMAND_INPUT_OPEN, ("plugin:" + mp3).c_str());
    EXPECT_EQ(notes.back().message.code, CV_MSG_NOTIFY_ACK);
    EXPECT_EQ(only(notes, CV_MSG_NOTIFY_CANNOT_SEEK).size(), 1u);
    command(CV_MSG_COMMAND_PLAY);
    notes = reader->until(CV_MSG_NOTIFY_PLAYER_STATE);
    EXPECT_EQ(notes.back().message.state.state, PLAYER_STATE_EOF);
    EXPECT_EQ(exit_engine(), 0);
    // One stereo frame of 1152 samples per channel is 2304 mu-law bytes.
    size_t bytes = read_file(out).size();
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(bytes % 2304, 0u);  // one mu-law byte per sample
}

// A message that does not decode is reported on the engine's standard error
// and executes nothing; the engine goes on with the next command.
TEST(EngineProcessReceive, UndecodableMessagePrintsTheReceiveErrorAndGoesOn)
{
    // The engine's stderr is pointed at a pipe only while control_create forks, so the child
    // inherits it; this process's stderr is restored at once, and its copy of the write end is
    // closed so reading ends when the child exits.
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    int saved = dup(2);
    dup2(err[1], 2);
    ControlChannel* channel = nullptr;
    int created = control_create(&channel);
    dup2(saved, 2);
    close(saved);
    close(err[1]);
    ASSERT_EQ(created, 0);
    NoteReader reader(channel);
    Note note;
    // The engine's first note is READY.
    ASSERT_TRUE(reader.next(&note));
    EXPECT_EQ(note.message.code, CV_MSG_NOTIFY_READY);

    const unsigned char bad[3] = {0x00, 0x00, 0x02};  // code 0
    // These raw bytes bypass the message layer; the engine reports the failure, and the PING after
    // them is still answered.
    ASSERT_EQ(write(channel->write_fd, bad, sizeof bad), 3);
    ASSERT_EQ(control_message_send(channel, CV_MSG_COMMAND_PING, 42), 0);
    std::vector<Note> notes = reader.until_reply(CV_MSG_COMMAND_PING);
    EXPECT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_PONG, CV_MSG_NOTIFY_ACK}));
    ASSERT_EQ(control_message_send(channel, CV_MSG_COMMAND_EXIT), 0);
    reader.until(CV_MSG_NOTIFY_EXITED);
    int status = -1;
    waitpid(channel->pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string text;
    char buffer[256];
    ssize_t n;
    // The output is read after the engine has exited, so the loop ends once the child's copy of
    // the write end is closed.
    while ((n = read(err[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    EXPECT_EQ(text, "DTHREAD: error in message_get [-306]\n");
    control_destroy(channel);
}

// The front end goes away while the engine plays an input that would go on
// for long (a file) or for ever (a UDP port nobody sends to): the engine
// ends at once, with status 0 (not killed by writing to the closed
// notification pipe), and its WAV file holds the sizes of what it wrote.
TEST_F(EngineProcessTest, FrontEndGoneWhilePlayingEndsTheEngine)
{
    std::string mp3 = fixture(30.0);
    NetSocket* probe = nullptr;
    int port = 0;
    // A UDP port is bound to learn a free number and then closed, so nothing sends to the port the
    // engine reads from.
    ASSERT_EQ(socket_bind_udp(&probe, &port, nullptr), 0);
    socket_close(probe);
    std::vector<std::string> inputs = {"udp://127.0.0.1:" + std::to_string(port)};
    if (!mp3.empty())
        inputs.push_back(mp3);
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        // Each input after the first runs in a new engine.
        if (i > 0) {
            TearDown();
            channel = nullptr;
            reader = nullptr;
            start_engine();
        }
        std::string wav = dir.path("gone" + std::to_string(i) + ".wav");
        command(CV_MSG_COMMAND_OUTPUT_OPEN, ("wav:" + wav).c_str());
        ASSERT_EQ(command(CV_MSG_COMMAND_INPUT_OPEN, inputs[i].c_str()).back().message.code, CV_MSG_NOTIFY_ACK);
        command(CV_MSG_COMMAND_PLAY);
        // Notes are read for 100 ms, so playing is under way before the pipes close.
        reader->drain(100);
        close(channel->write_fd);
        close(channel->read_fd);
        channel->write_fd = channel->read_fd = -1;
        int status = -1;
        pid_t pid = channel->pid;
        // The test polls for up to 5 s in 10 ms steps; an engine still running leaves status -1
        // and fails the assert.
        for (int waited = 0; waited < 5000 && waitpid(pid, &status, WNOHANG) == 0; waited += 10)
            usleep(10000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        channel->pid = 0;
        std::vector<unsigned char> bytes = read_file(wav);
        ASSERT_GE(bytes.size(), 44u);
        uint32_t data = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | static_cast<uint32_t>(bytes[43]) << 24;
        // The header's data size must match the bytes written.
        EXPECT_EQ(data, bytes.size() - 44);
    }
}

TEST_F(EngineProcessTest, ClosingTheCommandPipeEndsTheEngineAndCompletesTheOutput)
{
    std::string wav = "wav:" + dir.path("closed.wav");
    command(CV_MSG_COMMAND_OUTPUT_OPEN, wav.c_str());
    // Closing only the command end ends the engine, and the WAV file then holds just its 44-byte
    // header.
    close(channel->write_fd);
    channel->write_fd = -1;
    EXPECT_EQ(wait_engine(), 0);
    std::vector<unsigned char> bytes = read_file(dir.path("closed.wav"));
    EXPECT_EQ(bytes.size(), 44u);  // the header was written at close
}

// Set by the test below: where an exit handler of this process leaves a mark
// when it runs in another process.
std::string exit_mark_path;
// The pid of the test process; the handler writes the mark only when it runs under a different
// pid.
pid_t exit_mark_owner = 0;

void mark_foreign_exit()
{
    if (getpid() != exit_mark_owner && !exit_mark_path.empty())
        write_file(exit_mark_path, {'x'});
}

// The pipe (or other object) a descriptor of a process stands for.
std::string descriptor_target(pid_t pid, int fd)
{
    char link[PATH_MAX];
    std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    // readlink does not add a terminator, so the returned length builds the string; a failure
    // gives an empty string.
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : "";
}

// The engine child keeps only descriptors 0 to 2 and its ends of the two
// pipes (none of the front end's files, sockets or X connection), and leaves
// without running the front end's exit handlers.
TEST(EngineChild, KeepsNothingOfTheFrontEnd)
{
    TempDir dir;
    exit_mark_path = dir.path("exit-handler-ran");
    exit_mark_owner = getpid();
    // The handler is registered once per process, even when the test runs repeatedly.
    static bool registered = false;
    if (!registered)
        registered = atexit(mark_foreign_exit) == 0;
    // The file, pipe and socket opened here are what the child must not inherit.
    int file = open("/dev/null", O_RDONLY);
    int other[2];
    ASSERT_EQ(pipe(other), 0);
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(file >= 0 && sock >= 0);

    ControlChannel* channel = nullptr;
    ASSERT_EQ(control_create(&channel), 0);
    NoteReader reader(channel);
    Note ready;
    ASSERT_TRUE(reader.next(&ready));
    ASSERT_EQ(ready.message.code, CV_MSG_NOTIFY_READY);

    std::set<std::string> kept;
    DIR* fds = opendir(("/proc/" + std::to_string(channel->pid) + "/fd").c_str());
    ASSERT_NE(fds, nullptr);
    while (dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        int fd = atoi(entry->d_name);
        // Descriptors 0 to 2 are counted by number; the others are named by their /proc link
        // target, which is the same as the parent's target for the same pipe.
        kept.insert(fd <= 2 ? "std" + std::to_string(fd) : descriptor_target(channel->pid, fd));
    }
    closedir(fds);
    // The expected set is the three standard descriptors plus the two pipes that this process's
    // channel ends belong to.
    std::set<std::string> expected = {"std0", "std1", "std2", descriptor_target(getpid(), channel->read_fd),
                                      descriptor_target(getpid(), channel->write_fd)};
    EXPECT_EQ(kept, expected);

    ASSERT_EQ(control_message_send(channel, CV_MSG_COMMAND_EXIT), 0);
    reader.until(CV_MSG_NOTIFY_EXITED);
    int status = -1;
    waitpid(channel->pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(read_file(exit_mark_path).empty()) << "an exit handler of the front end ran in the engine";
    exit_mark_path.clear();
    control_destroy(channel);
    close(file);
    close(other[0]);
    close(other[1]);
    close(sock);
}

// The decode tool says why it failed, in one line, and exits with 1.
TEST(DecodeTool, FailuresExitWithOneAndSayWhy)
{
    TempDir dir;
    std::string mp3 = dir.path("tone.mp3");
    std::string why;
    if (!make_mp3(mp3, 0.5, 44100, 2, 128, &why))
        GTEST_SKIP() << why;
    std::string silence = dir.path("silence.mp3");
    // 30,000 zero bytes hold no frame.
    ASSERT_TRUE(write_file(silence, std::vector<unsigned char>(30000)));
    const struct {
        std::string input, output;
        int status;
        std::string message;
    } cases[] = {
        {mp3, "raw:" + dir.path("out.pcm"), 0, ""},
        {mp3, "raw:/dev/full", 1, "ostrel-decode: raw:/dev/full: cannot write output file (No space left on device)\n"},
        {mp3, "wav:/dev/full", 1, "ostrel-decode: wav:/dev/full: cannot write output file (No space left on device)\n"},
        {silence, "raw:" + dir.path("out.pcm"), 1, "ostrel-decode: " + silence + ": no MPEG audio found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " " + c.output);
        std::string err = dir.path("stderr.txt");
        // The tool runs through the shell with its stderr sent to a file, and every path is quoted
        // for the shell.
        std::string line = std::string(OSTREL_DECODE) + " '" + c.input + "' '" + c.output + "' 2>'" + err + "'";
        // Writes to /dev/full fail with no space left on the device, which the tool reports before
        // exiting with 1.
        int status = system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        std::vector<unsigned char> text = read_file(err);
        EXPECT_EQ(std::string(text.begin(), text.end()), c.message);
    }
}

}  // namespace
