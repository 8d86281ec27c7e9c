// The engine player in this process: commands go through a real channel over
// two pipes and are dispatched here; the notifications come back on the other
// pipe exactly as the front end would read them.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "decoder.h"
#include "engine_test_util.h"
#include "fake_modules.h"
#include "errors.h"
#include "oss_output.h"
#include "player.h"

namespace {

// Runs the player in this thread over two pipes. The engine side reads commands from commands[0]
// and writes notifications to notes[1], and the front side uses the opposite ends.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int commands[2], notes[2];
        ASSERT_EQ(pipe(commands), 0);
        ASSERT_EQ(pipe(notes), 0);
        engine = control_channel_open(commands[0], notes[1], 0);
        front = control_channel_open(notes[0], commands[1], 0);
        ASSERT_TRUE(engine && front);
        reader = new NoteReader(front);
        // player_init sends READY. Taking it here means every later reply starts clean.
        ASSERT_EQ(player_init(&player, engine), 0);
        Note ready;
        ASSERT_TRUE(reader->next(&ready));
        EXPECT_EQ(ready.message.code, CV_MSG_NOTIFY_READY);
    }

    void TearDown() override
    {
        // The EXIT test has already finished the player and set `exited`, so it is not finished a
        // second time.
        if (!exited)
            player_finish(&player);
        delete reader;
        control_destroy(engine);
        control_destroy(front);
    }

    // Dispatches every command that has arrived on the engine side; the last
    // dispatch result.
    int pump()
    {
        // control_message_get returns 1 while a command is waiting. Every queued command is
        // dispatched in arrival order, and the EXIT test reads the last result.
        int last = 0;
        ControlMessage message;
        while (control_message_get(engine, &message) == 1)
            last = player_dispatch(&player, &message);
        return last;
    }

    // Sends a command (fields as for control_message_send), runs it and
    // returns its notifications up to its ACK or NACK.
    template <typename... Args>
    std::vector<Note> command(int code, Args... args)
    {
        EXPECT_EQ(control_message_send(front, code, args...), 0);
        pump();
        // Collects notifications until the reply to `code`, so replies the pump has already
        // written are read in order.
        return reader->until_reply(code, 1000);
    }

    // The NACK code of a reply, 0 for an ACK, 1 for no reply at all.
    static int outcome(const std::vector<Note>& notes)
    {
        // For example, DEBUG, INPUT_STATE, then NACK with CV_ERROR_NO_SUCH_FILE gives
        // CV_ERROR_NO_SUCH_FILE. A last note that is neither ACK nor NACK counts the same as no
        // reply.
        if (notes.empty())
            return 1;
        const ControlMessage& last = notes.back().message;
        if (last.code == CV_MSG_NOTIFY_NACK)
            return last.nack.code;
        return last.code == CV_MSG_NOTIFY_ACK ? 0 : 1;
    }

    ControlChannel* engine = nullptr;
    ControlChannel* front = nullptr;
    NoteReader* reader = nullptr;
    Player player{};
    bool exited = false;
    TempDir dir;
};

// After init, no input module is chosen (-1), every notification bit is on, and at least one input
// and one output module are registered.
TEST_F(PlayerTest, DefaultsAfterInit)
{
    EXPECT_EQ(player.state, PLAYER_STATE_STOPPED);
    EXPECT_EQ(player.position_range, 400);
    EXPECT_EQ(player.granularity, 100);
    EXPECT_EQ(player.last_hours, -1);
    EXPECT_EQ(player.input_module_id, -1);
    EXPECT_EQ(player.notification_mask, 0xffffffffu);
    EXPECT_GE(player.decoder->module_counts[MODULE_COUNT_INPUT], 1);
    EXPECT_GE(player.decoder->module_counts[MODULE_COUNT_OUTPUT], 1);
}

TEST_F(PlayerTest, RefusedCommandsAnswerWithTheirCodes)
{
    struct Case {
        const char* what;
        std::vector<Note> notes;
        int outcome;
    };
    std::vector<Case> cases;
    // The commands are sent one after another on the same player. Each is checked by its NACK
    // code, and none of them may move the state away from STOPPED.
    cases.push_back({"pause without input", command(CV_MSG_COMMAND_PAUSE), CV_ERROR_INTERNAL});
    cases.push_back({"seek range 0", command(CV_MSG_COMMAND_SEEK, 1, 0), CV_ERROR_INVALID_PARAMETERS});
    // With a nonzero range but no input, the NACK code is -1 itself, not a named error.
    cases.push_back({"seek without input", command(CV_MSG_COMMAND_SEEK, 1, 2), -1});
    cases.push_back({"granularity 0", command(CV_MSG_SET_INPUT_TIMECODE_GRANULARITY, 0), CV_ERROR_INVALID_PARAMETERS});
    cases.push_back({"range 0", command(CV_MSG_SET_INPUT_POSITION_RANGE, 0), CV_ERROR_INVALID_PARAMETERS});
    cases.push_back({"input module 255", command(CV_MSG_SET_INPUT_MODULE, 255), CV_ERROR_MODULE_NOT_FOUND});
    cases.push_back({"output module 9", command(CV_MSG_SET_OUTPUT_MODULE, 9), CV_ERROR_MODULE_NOT_FOUND});
    cases.push_back({"query input 200", command(CV_MSG_COMMAND_INPUT_MODULE_QUERY, 200), CV_ERROR_MODULE_NOT_FOUND});
    cases.push_back({"mute without output", command(CV_MSG_COMMAND_OUTPUT_MUTE), CV_ERROR_INTERNAL});
    cases.push_back({"register missing library",
                     command(CV_MSG_COMMAND_INPUT_MODULE_REGISTER, "/nonexistent/libnothing.so"),
                     CV_ERROR_LIBRARY_NOT_FOUND});
    cases.push_back({"register empty path", command(CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER, ""),
                     CV_ERROR_LIBRARY_NOT_FOUND});
    cases.push_back({"register without symbol", command(CV_MSG_COMMAND_INPUT_MODULE_REGISTER, OSTREL_TEST_SYMBOLLESS_PLUGIN),
                     CV_ERROR_SYMBOL_NOT_FOUND});
    cases.push_back({"play without names", command(CV_MSG_COMMAND_PLAY), CV_ERROR_INVALID_PARAMETERS});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome(c.notes), c.outcome);
    }
    EXPECT_EQ(player.state, PLAYER_STATE_STOPPED);

    // The refused SET_INPUT_MODULE 255 left the stored id at -1. The reply is one notification and
    // the ACK.
    std::vector<Note> get = command(CV_MSG_GET_INPUT_MODULE);
    ASSERT_EQ(get.size(), 2u);
    EXPECT_EQ(get[0].message.module.id, 255);  // the byte of -1
}

TEST_F(PlayerTest, MissingInputReportsStateThenNack)
{
    // A missing input gives the module's debug report, then input state 1, then a NACK with
    // CV_ERROR_NO_SUCH_FILE.
    std::vector<Note> notes = command(CV_MSG_COMMAND_INPUT_OPEN, dir.path("missing.mp3").c_str());
    EXPECT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_DEBUG, CV_MSG_NOTIFY_INPUT_STATE, CV_MSG_NOTIFY_NACK}));
    EXPECT_EQ(notes[0].text1, "cannot open input file (file not found)");
    EXPECT_EQ(notes[1].message.state.state, 1);
    EXPECT_EQ(notes[2].message.nack.code, CV_ERROR_NO_SUCH_FILE);
}

TEST_F(PlayerTest, OutputOpenReportsStateNameCapsVolumeAndPorts)
{
    // The file output has no caps or control slots, and the player reports caps -1, balance 50,
    // level 100 and one port after opening it.
    std::string name = "wav:" + dir.path("out.wav");
    std::vector<Note> notes = command(CV_MSG_COMMAND_OUTPUT_OPEN, name.c_str());
    ASSERT_EQ(codes_of(notes),
              (std::vector<int>{CV_MSG_NOTIFY_OUTPUT_STATE, CV_MSG_NOTIFY_OUTPUT_NAME, CV_MSG_NOTIFY_OUTPUT_CAPS,
                                CV_MSG_NOTIFY_OUTPUT_BALANCE, CV_MSG_NOTIFY_OUTPUT_LEVEL, CV_MSG_NOTIFY_OUTPUT_MASTER,
                                CV_MSG_NOTIFY_OUTPUT_PORTS, CV_MSG_NOTIFY_ACK}));
    EXPECT_EQ(notes[0].message.state.state, 0);
    EXPECT_EQ(notes[1].text1, name);
    EXPECT_EQ(notes[2].message.caps.caps, -1);
    EXPECT_EQ(notes[3].message.balance.balance, 50);
    EXPECT_EQ(notes[4].message.level.level, 100);
    EXPECT_EQ(notes[6].message.ports.ports, 1);

    // Closing it stops and reports; another close is refused.
    notes = command(CV_MSG_COMMAND_OUTPUT_CLOSE);
    EXPECT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_OUTPUT_STATE, CV_MSG_NOTIFY_ACK}));
    EXPECT_EQ(notes[0].message.state.state, 1);
    EXPECT_EQ(outcome(command(CV_MSG_COMMAND_OUTPUT_CLOSE)), CV_ERROR_INTERNAL);
    EXPECT_EQ(read_file(dir.path("out.wav")).size(), 44u);
}

TEST_F(PlayerTest, NotificationMaskSilencesAcksButNotNacks)
{
    // Neither this SET's ACK nor the later ACK is decided by the mask in force before the command.
    // Mask 0x10 suppresses its own ACK, and mask 0x8 produces one.
    EXPECT_EQ(control_message_send(front, CV_MSG_SET_NOTIFICATION_MASK, 0x10), 0);
    pump();
    EXPECT_TRUE(reader->drain(50).empty());  // no ACK for a mask without 0x8
    EXPECT_EQ(control_message_send(front, CV_MSG_COMMAND_PING, 7), 0);
    // PAUSE with no input is refused. Its NACK still arrives under a mask without 0x8, between the
    // PONG and the mask reply.
    EXPECT_EQ(control_message_send(front, CV_MSG_COMMAND_PAUSE), 0);
    EXPECT_EQ(control_message_send(front, CV_MSG_GET_NOTIFICATION_MASK), 0);
    pump();
    std::vector<Note> notes = reader->drain(50);
    ASSERT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_PONG, CV_MSG_NOTIFY_NACK,
                                                 CV_MSG_NOTIFY_NOTIFICATION_MASK}));
    EXPECT_EQ(notes[0].message.ping.value, 7);
    EXPECT_EQ(notes[2].message.mask.mask, 0x10);

    EXPECT_EQ(control_message_send(front, CV_MSG_SET_NOTIFICATION_MASK, 0x8), 0);
    pump();
    EXPECT_EQ(codes_of(reader->drain(50)), (std::vector<int>{CV_MSG_NOTIFY_ACK}));
}

TEST_F(PlayerTest, DebugReportsFollowTheDebugLevelAndAreCut)
{
    // At the initial debug level this level-1 report produces nothing. After SET_DEBUG_LEVEL 1,
    // the same report is sent.
    player_debug_callback(&player, 3, 1, "chatty", nullptr);
    EXPECT_TRUE(reader->drain(50).empty());
    EXPECT_EQ(outcome(command(CV_MSG_SET_DEBUG_LEVEL, 1)), 0);
    // An empty reason gives just the message, while the error's "net" reason is appended in
    // parentheses.
    player_debug_callback(&player, 3, 1, "chatty", "");
    player_error_callback(&player, 4, CV_ERROR_TIMEOUT, "slow", "net");
    std::string huge(5000, 'x');
    // A 5000-character message is cut to under 1000 characters, made only of the original text.
    player_debug_callback(&player, 3, 0, huge.c_str(), huge.c_str());
    player_progress_callback(&player, 5, 2, -3, huge.c_str());
    std::vector<Note> notes = reader->drain(50);
    ASSERT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_DEBUG, CV_MSG_NOTIFY_ERROR, CV_MSG_NOTIFY_DEBUG,
                                                 CV_MSG_NOTIFY_PROGRESS}));
    EXPECT_EQ(notes[0].text1, "chatty");
    EXPECT_EQ(notes[0].message.debug.source, 3);
    EXPECT_EQ(notes[1].text1, "slow (net)");
    EXPECT_EQ(notes[1].message.error.code, CV_ERROR_TIMEOUT);
    EXPECT_LT(notes[2].text1.size(), 1000u);
    EXPECT_EQ(notes[2].text1, std::string(notes[2].text1.size(), 'x'));
    EXPECT_EQ(notes[3].message.progress.value, -3);

    // Clearing bits 0x1, 0x2 and 0x4 stops debug, error and progress notifications alike, while
    // the SET itself is still ACKed.
    EXPECT_EQ(outcome(command(CV_MSG_SET_NOTIFICATION_MASK, ~0x7)), 0);
    player_debug_callback(&player, 3, 0, "silenced", nullptr);
    player_error_callback(&player, 3, -1, "silenced", nullptr);
    player_progress_callback(&player, 3, 0, 0, "silenced");
    EXPECT_TRUE(reader->drain(50).empty());
}

TEST_F(PlayerTest, SettingsAreStoredAndReported)
{
    // Each SET is ACKed, and the first notification of the matching GET holds the stored value.
    EXPECT_EQ(outcome(command(CV_MSG_SET_PLAYER_MODE, 5)), 0);
    std::vector<Note> notes = command(CV_MSG_GET_PLAYER_MODE);
    EXPECT_EQ(notes[0].message.mode.mode, 5);
    EXPECT_EQ(outcome(command(CV_MSG_SET_INPUT_TIMECODE_GRANULARITY, 50)), 0);
    notes = command(CV_MSG_GET_INPUT_TIMECODE_GRANULARITY);
    EXPECT_EQ(notes[0].message.granularity.granularity, 50);
    EXPECT_EQ(outcome(command(CV_MSG_SET_INPUT_POSITION_RANGE, 1000)), 0);
    notes = command(CV_MSG_GET_INPUT_POSITION_RANGE);
    EXPECT_EQ(notes[0].message.range.range, 1000u);
    EXPECT_EQ(outcome(command(CV_MSG_SET_INPUT_MODULE, 0)), 0);
    notes = command(CV_MSG_GET_INPUT_MODULE);
    EXPECT_EQ(notes[0].message.module.id, 0);
    EXPECT_EQ(outcome(command(CV_MSG_SET_INPUT_NAME, "next.mp3")), 0);
    notes = command(CV_MSG_GET_INPUT_NAME);
    EXPECT_EQ(notes[0].text1, "next.mp3");

    // The channels setting is stored, with no output to reset; one that no
    // frame step can route is refused and not stored.
    const struct {
        int channels;
        int outcome;
        int stored;
    } channel_cases[] = {
        {OUTPUT_CHANNELS_MIX, 0, OUTPUT_CHANNELS_MIX},
        {4, CV_ERROR_INVALID_PARAMETERS, OUTPUT_CHANNELS_MIX},
        {255, CV_ERROR_INVALID_PARAMETERS, OUTPUT_CHANNELS_MIX},
        {OUTPUT_CHANNELS_STEREO, 0, OUTPUT_CHANNELS_STEREO},
    };
    // MIX is accepted. Then 4 and 255 are refused and GET still returns MIX. Finally STEREO is
    // accepted and replaces it.
    for (const auto& c : channel_cases) {
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(outcome(command(CV_MSG_SET_OUTPUT_CHANNELS, c.channels)), c.outcome);
        notes = command(CV_MSG_GET_OUTPUT_CHANNELS);
        EXPECT_EQ(notes[0].message.channels.channels, c.stored);
    }
    notes = command(CV_MSG_GET_DEBUG_LEVEL);
    EXPECT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_DEBUG_LEVEL, CV_MSG_NOTIFY_ACK}));
}

TEST_F(PlayerTest, ModulesListNamesEveryModuleAndDevice)
{
    // There is one module-info notification per registered input. The file input comes first with
    // 2 devices, and device 1 is standard input.
    std::vector<Note> notes = command(CV_MSG_COMMAND_INPUT_MODULES_LIST);
    std::vector<Note> modules = only(notes, CV_MSG_NOTIFY_INPUT_MODULE_INFO);
    ASSERT_EQ(static_cast<int>(modules.size()), player.decoder->module_counts[MODULE_COUNT_INPUT]);
    EXPECT_EQ(modules[0].text1, "Input From File");
    EXPECT_EQ(modules[0].message.module_info.nb_devices, 2);
    std::vector<Note> devices = only(notes, CV_MSG_NOTIFY_INPUT_DEVICE_INFO);
    ASSERT_GE(devices.size(), 2u);
    EXPECT_EQ(devices[1].text1, "-");
    EXPECT_EQ(devices[1].text2, "standard input");

    // Output module 0 answers with one module info and three device infos, the same three as its
    // query table, followed by the ACK.
    notes = command(CV_MSG_COMMAND_OUTPUT_MODULE_QUERY, 0);
    EXPECT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_OUTPUT_MODULE_INFO, CV_MSG_NOTIFY_OUTPUT_DEVICE_INFO,
                                                 CV_MSG_NOTIFY_OUTPUT_DEVICE_INFO, CV_MSG_NOTIFY_OUTPUT_DEVICE_INFO,
                                                 CV_MSG_NOTIFY_ACK}));
    EXPECT_EQ(notes[2].text1, "wav:*");

    // The sound device output registers after the file output and takes the empty name.
    notes = command(CV_MSG_COMMAND_OUTPUT_MODULES_LIST);
    modules = only(notes, CV_MSG_NOTIFY_OUTPUT_MODULE_INFO);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].text1, "Output To File");
    EXPECT_EQ(modules[1].text1, "OSS Sound Driver Interface");
    EXPECT_EQ(modules[1].message.module_info.id, 1);
    // An empty output name ends up with the module whose probe is oss_output_probe.
    command(CV_MSG_COMMAND_OUTPUT_OPEN, "");
    ASSERT_NE(player.decoder->output->module, nullptr);
    EXPECT_EQ(player.decoder->output->module->probe, oss_output_probe);
}

TEST_F(PlayerTest, PluginModulesRegisterThroughTheCommands)
{
    // The new module's id equals the previous input count, so querying index `inputs` reaches it.
    int inputs = player.decoder->module_counts[MODULE_COUNT_INPUT];
    std::vector<Note> notes = command(CV_MSG_COMMAND_INPUT_MODULE_REGISTER, OSTREL_TEST_INPUT_PLUGIN);
    EXPECT_EQ(outcome(notes), 0);
    EXPECT_EQ(player.decoder->module_counts[MODULE_COUNT_INPUT], inputs + 1);
    notes = command(CV_MSG_COMMAND_INPUT_MODULE_QUERY, inputs);
    EXPECT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_INPUT_MODULE_INFO, CV_MSG_NOTIFY_ACK}));
    EXPECT_EQ(notes[0].text1, "Test Input Plug-in");

    // Names with its prefix now go to the plug-in (newest first).
    ASSERT_TRUE(write_file(dir.path("data.bin"), {1, 2, 3, 4}));
    std::string name = "plugin:" + dir.path("data.bin");
    // The plug-in's debug report shows the path with "plugin:" removed. Opening succeeds, and the
    // input reports that it cannot seek.
    notes = command(CV_MSG_COMMAND_INPUT_OPEN, name.c_str());
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].text1, "plug-in input open (" + dir.path("data.bin") + ")");
    EXPECT_EQ(outcome(notes), 0);
    EXPECT_EQ(only(notes, CV_MSG_NOTIFY_CANNOT_SEEK).size(), 1u);

    // A table without open is refused with its report; the command itself succeeds.
    notes = command(CV_MSG_COMMAND_INPUT_MODULE_REGISTER, OSTREL_TEST_INCOMPLETE_PLUGIN);
    ASSERT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_DEBUG, CV_MSG_NOTIFY_ACK}));
    EXPECT_EQ(notes[0].text1, "internal error (null 'open' method in module)");
    EXPECT_EQ(player.decoder->module_counts[MODULE_COUNT_INPUT], inputs + 1);

    int outputs = player.decoder->module_counts[MODULE_COUNT_OUTPUT];
    // The input plug-in library has no output table, so registering it as an output fails with
    // CV_ERROR_SYMBOL_NOT_FOUND.
    EXPECT_EQ(outcome(command(CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER, OSTREL_TEST_INPUT_PLUGIN)),
              CV_ERROR_SYMBOL_NOT_FOUND);
    EXPECT_EQ(outcome(command(CV_MSG_COMMAND_OUTPUT_MODULE_REGISTER, OSTREL_TEST_OUTPUT_PLUGIN)), 0);
    EXPECT_EQ(player.decoder->module_counts[MODULE_COUNT_OUTPUT], outputs + 1);
    name = "plugin:" + dir.path("out.raw");
    notes = command(CV_MSG_COMMAND_OUTPUT_OPEN, name.c_str());
    std::vector<Note> caps = only(notes, CV_MSG_NOTIFY_OUTPUT_CAPS);
    ASSERT_EQ(caps.size(), 1u);
    // The output plug-in's caps reach the front end unchanged.
    EXPECT_EQ(caps[0].message.caps.caps, OUTPUT_CAPS_MULAW);
}

TEST_F(PlayerTest, ExitDeletesTheDecoderWithoutAck)
{
    std::string name = "wav:" + dir.path("exit.wav");
    command(CV_MSG_COMMAND_OUTPUT_OPEN, name.c_str());
    EXPECT_EQ(control_message_send(front, CV_MSG_COMMAND_EXIT), 0);
    // EXIT makes the dispatch return 1, deletes the decoder and sends EXITED with no ACK.
    EXPECT_EQ(pump(), 1);
    exited = true;
    EXPECT_EQ(player.decoder, nullptr);
    EXPECT_EQ(codes_of(reader->drain(50)), (std::vector<int>{CV_MSG_NOTIFY_EXITED}));
    EXPECT_EQ(read_file(dir.path("exit.wav")).size(), 44u);  // the output was closed
    // TearDown skips player_finish after EXIT, so the two name strings are freed here.
    free(player.input_name);
    free(player.output_name);
}

// What the loop does for one turn while PLAYING; the play step's result.
TEST_F(PlayerTest, NewInputWhilePlayingKeepsPlaying)
{
    std::string why;
    if (!make_mp3(dir.path("a.mp3"), 1.0, 44100, 2, 128, &why) ||
        !make_mp3(dir.path("b.mp3"), 1.0, 22050, 1, 32, &why))
        GTEST_SKIP() << why;
    command(CV_MSG_COMMAND_OUTPUT_OPEN, dir.path("out.pcm").c_str());
    command(CV_MSG_COMMAND_INPUT_OPEN, dir.path("a.mp3").c_str());
    command(CV_MSG_COMMAND_PLAY);
    // While PLAYING, each step that decodes a frame returns 0.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(player_play_step(&player), 0);
    reader->drain(20);

    std::vector<Note> notes = command(CV_MSG_COMMAND_INPUT_OPEN, dir.path("b.mp3").c_str());
    // The old input is reported closed (1) and the new one open (0), followed by its name,
    // seekability, duration and stream info.
    EXPECT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_INPUT_STATE, CV_MSG_NOTIFY_INPUT_STATE,
                                                 CV_MSG_NOTIFY_INPUT_NAME, CV_MSG_NOTIFY_CAN_SEEK,
                                                 CV_MSG_NOTIFY_INPUT_DURATION, CV_MSG_NOTIFY_INPUT_STREAM_INFO,
                                                 CV_MSG_NOTIFY_ACK}));
    EXPECT_EQ(notes[0].message.state.state, 1);
    EXPECT_EQ(notes[1].message.state.state, 0);
    EXPECT_EQ(notes[5].message.stream_info.frequency, 22050);
    EXPECT_EQ(player.state, PLAYER_STATE_PLAYING);
    EXPECT_EQ(player_play_step(&player), 0);
    // The very next step already plays the new input as 22050 Hz mono, with no stop in between.
    EXPECT_EQ(player.decoder->pcm->sample_rate, 22050);
    EXPECT_EQ(player.decoder->pcm->stereo, 0);

    // A channels setting outside 0 to 3 is refused, and playing goes on.
    EXPECT_EQ(outcome(command(CV_MSG_SET_OUTPUT_CHANNELS, 5)), CV_ERROR_INVALID_PARAMETERS);
    EXPECT_EQ(player_play_step(&player), 0);
    EXPECT_EQ(player.state, PLAYER_STATE_PLAYING);
    // A valid channel setting is accepted in the middle of playing.
    EXPECT_EQ(outcome(command(CV_MSG_SET_OUTPUT_CHANNELS, OUTPUT_CHANNELS_LEFT)), 0);
    EXPECT_EQ(player_play_step(&player), 0);

    // The end of the input: EOF only, with mode 0.
    reader->drain(20);
    int turns = 0;
    // Steps run until CV_ERROR_INPUT_END, bounded at 1000 turns so a player that never ends cannot
    // hang the test.
    while (player_play_step(&player) != CV_ERROR_INPUT_END && ++turns < 1000) {
    }
    std::vector<Note> end = only(reader->drain(20), CV_MSG_NOTIFY_PLAYER_STATE);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].message.state.state, PLAYER_STATE_EOF);
    // After the end, the output reports state 1, the same value an output close reports.
    EXPECT_EQ(player.decoder->output->state, 1);
}

// A play step that fails for good stops the player with one ERROR (the
// decoder's own when it sent one); a time-out only waits for the next turn.
TEST_F(PlayerTest, FailingPlayStepsStopWithOneError)
{
    std::string why;
    if (!make_mp3(dir.path("a.mp3"), 0.5, 44100, 2, 128, &why))
        GTEST_SKIP() << why;
    const std::vector<unsigned char> mp3 = read_file(dir.path("a.mp3"));
    const struct {
        const char* what;
        std::vector<unsigned char> data;
        int read_error;
        int write_result;
        int result;
        const char* text;  // of the ERROR; NULL: the player goes on playing
    } cases[] = {
        {"input read fails", mp3, CV_ERROR_READ_FAILED, 0, CV_ERROR_READ_FAILED, "read failed"},
        {"output write fails", mp3, 0, -1, CV_ERROR_WRITE_FAILED, "write failed"},
        {"no MPEG audio", std::vector<unsigned char>(20000), 0, 0, CV_ERROR_UNSUPPORTED_INPUT_TYPE,
         "no MPEG audio found"},
        {"input not there yet", mp3, CV_ERROR_TIMEOUT, 0, CV_ERROR_TIMEOUT, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fakes are reset and their data set before the tables are built, because the tables
        // depend on that state. Each case registers new tables and selects them by the returned
        // ids.
        fake_modules_reset();
        fake_input.data = c.data;
        fake_output.write_result = c.write_result;
        InputModule in = fake_input_table();
        OutputModule out = fake_output_table();
        command(CV_MSG_SET_INPUT_MODULE, decoder_input_module_register(player.decoder, &in));
        command(CV_MSG_SET_OUTPUT_MODULE, decoder_output_module_register(player.decoder, &out));
        command(CV_MSG_COMMAND_OUTPUT_OPEN, "out");
        command(CV_MSG_COMMAND_INPUT_OPEN, "in");
        // The read error is set only after INPUT_OPEN, so opening succeeds and only the reads
        // during play fail.
        fake_input.read_error = c.read_error;
        command(CV_MSG_COMMAND_PLAY);
        reader->drain(20);
        int result = 0;
        // Steps continue while they return 0 or a skipped bad frame. For example, 20000 zero bytes
        // end with CV_ERROR_UNSUPPORTED_INPUT_TYPE.
        for (int turns = 0; turns < 1000 && (result == 0 || result == CV_ERROR_INVALID_FRAME); ++turns)
            result = player_play_step(&player);
        EXPECT_EQ(result, c.result);
        std::vector<Note> notes = reader->drain(20);
        if (c.text) {
            ASSERT_EQ(codes_of(notes), (std::vector<int>{CV_MSG_NOTIFY_ERROR, CV_MSG_NOTIFY_PLAYER_STATE}));
            EXPECT_EQ(notes[0].message.error.code, c.result);
            EXPECT_EQ(notes[0].text1, c.text);
            EXPECT_EQ(notes[1].message.state.state, PLAYER_STATE_STOPPED);
        } else {
            EXPECT_TRUE(notes.empty());
            EXPECT_EQ(player.state, PLAYER_STATE_PLAYING);
        }
        // Both sides are closed so the next case starts with nothing open.
        command(CV_MSG_COMMAND_INPUT_CLOSE);
        command(CV_MSG_COMMAND_OUTPUT_CLOSE);
    }
}

TEST_F(PlayerTest, FailedReselectWhilePlayingStops)
{
    // A new name closes the open side before selecting a module for it: when
    // the selection fails there is nothing left to play, and the player says
    // it has stopped instead of failing on every turn.
    std::string why;
    if (!make_mp3(dir.path("a.mp3"), 1.0, 44100, 2, 128, &why))
        GTEST_SKIP() << why;
    const int renames[] = {CV_MSG_SET_INPUT_NAME, CV_MSG_SET_OUTPUT_NAME};
    for (int rename : renames) {
        SCOPED_TRACE(control_message_names[rename]);
        // Each pass selects output module 0 and reopens both sides, because the previous pass left
        // one side without a selection.
        command(CV_MSG_SET_OUTPUT_MODULE, 0);
        command(CV_MSG_COMMAND_OUTPUT_OPEN, dir.path("out.pcm").c_str());
        command(CV_MSG_COMMAND_INPUT_OPEN, dir.path("a.mp3").c_str());
        command(CV_MSG_COMMAND_PLAY);
        EXPECT_EQ(player_play_step(&player), 0);
        reader->drain(20);

        // An empty name is refused with CV_ERROR_INVALID_PARAMETERS. The player moves to STOPPED
        // and says so in exactly one PLAYER_STATE notification.
        std::vector<Note> notes = command(rename, "");
        EXPECT_EQ(outcome(notes), CV_ERROR_INVALID_PARAMETERS);
        EXPECT_EQ(player.state, PLAYER_STATE_STOPPED);
        std::vector<Note> states = only(notes, CV_MSG_NOTIFY_PLAYER_STATE);
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0].message.state.state, PLAYER_STATE_STOPPED);
    }
}

TEST_F(PlayerTest, PositionsStayWithinAnUnsignedRange)
{
    std::string why;
    if (!make_mp3(dir.path("a.mp3"), 1.0, 44100, 2, 128, &why))
        GTEST_SKIP() << why;
    const uint32_t range = 0xFFFFFFF0u;
    // The range is above INT_MAX and travels through an int cast. The reported range must still
    // come back as the same unsigned value.
    command(CV_MSG_SET_INPUT_POSITION_RANGE, static_cast<int>(range));
    command(CV_MSG_SET_OUTPUT_MODULE, 0);
    command(CV_MSG_COMMAND_OUTPUT_OPEN, dir.path("out.pcm").c_str());
    command(CV_MSG_COMMAND_INPUT_OPEN, dir.path("a.mp3").c_str());
    command(CV_MSG_COMMAND_PLAY);
    reader->drain(20);
    int turns = 0;
    while (player_play_step(&player) != CV_ERROR_INPUT_END && ++turns < 1000) {
    }
    std::vector<Note> positions = only(reader->drain(50), CV_MSG_NOTIFY_INPUT_POSITION);
    ASSERT_GT(positions.size(), 10u);
    uint32_t previous = 0;
    for (const Note& n : positions) {
        EXPECT_EQ(n.message.position.range, range);
        // Offsets never go down and never pass the range.
        EXPECT_GE(n.message.position.offset, previous);
        EXPECT_LE(n.message.position.offset, range);
        previous = n.message.position.offset;
    }
    // The last offset must exceed 4294967280 / 10 * 9 = 3865470552, which puts it in the final
    // tenth of the range.
    EXPECT_GT(previous, range / 10 * 9);
}

TEST_F(PlayerTest, VolumeReportsWhatTheMixerOffers)
{
    // A mixer without a master volume still reports its level and balance.
    const struct {
        bool master_fails;
        std::vector<int> codes;
    } cases[] = {
        {false, {CV_MSG_NOTIFY_OUTPUT_BALANCE, CV_MSG_NOTIFY_OUTPUT_LEVEL, CV_MSG_NOTIFY_OUTPUT_MASTER,
                 CV_MSG_NOTIFY_ACK}},
        {true, {CV_MSG_NOTIFY_OUTPUT_BALANCE, CV_MSG_NOTIFY_OUTPUT_LEVEL, CV_MSG_NOTIFY_ACK}},
    };
    for (const auto& c : cases) {
        fake_modules_reset();
        fake_output.has_get_control = true;
        // The fake mixer answers master 70, level 60 and balance 40. When its master fails, the
        // MASTER notification is left out and the other two are still sent.
        fake_output.master_fails = c.master_fails;
        OutputModule table = fake_output_table();
        // Each pass registers a further table and selects it by the id returned.
        int id = decoder_output_module_register(player.decoder, &table);
        ASSERT_GE(id, 0);
        command(CV_MSG_SET_OUTPUT_MODULE, id);
        command(CV_MSG_COMMAND_OUTPUT_OPEN, "mixer");
        std::vector<Note> notes = command(CV_MSG_GET_OUTPUT_VOLUME);
        ASSERT_EQ(codes_of(notes), c.codes) << c.master_fails;
        EXPECT_EQ(notes[0].message.balance.balance, 40);
        EXPECT_EQ(notes[1].message.level.level, 60);
        if (!c.master_fails) {
            EXPECT_EQ(notes[2].message.master.master, 70);
        }
    }
}

TEST_F(PlayerTest, CodesOutsideTheCommandsAreIgnored)
{
    ControlMessage message{};
    message.code = CV_MSG_NOTIFY_READY;
    // A notification code and code 0 both dispatch to 0 and send nothing back.
    EXPECT_EQ(player_dispatch(&player, &message), 0);
    message.code = 0;
    EXPECT_EQ(player_dispatch(&player, &message), 0);
    EXPECT_TRUE(reader->drain(50).empty());
}

}  // namespace

// After one input has played to its end, the next one opened plays from its
// beginning, as a playlist does from track to track; a STOP after the end lets
// the device play out what it holds, a STOP while playing drops it.
TEST_F(PlayerTest, NextInputAfterTheEndPlaysWholeAndStopAfterTheEndDrains)
{
    std::string why;
    if (!make_mp3(dir.path("a.mp3"), 0.5, 44100, 2, 128, &why))
        GTEST_SKIP() << why;
    fake_modules_reset();
    // The fake input serves the MP3 bytes, so the output side records the control flags sent to
    // it.
    fake_input.data = read_file(dir.path("a.mp3"));
    InputModule in = fake_input_table();
    OutputModule out = fake_output_table();
    command(CV_MSG_SET_INPUT_MODULE, decoder_input_module_register(player.decoder, &in));
    command(CV_MSG_SET_OUTPUT_MODULE, decoder_output_module_register(player.decoder, &out));
    command(CV_MSG_COMMAND_OUTPUT_OPEN, "out");
    for (int pass = 0; pass < 2; ++pass) {
        // Rewinding the fake to offset 0 makes the second pass read the input from its first byte,
        // so it has to play more than 15 frames again before it reaches EOF.
        fake_input.offset = 0;
        command(CV_MSG_COMMAND_INPUT_OPEN, "in");
        command(CV_MSG_COMMAND_PLAY);
        int frames = 0;
        while (player_play_step(&player) == 0 && frames < 1000)
            ++frames;
        EXPECT_GT(frames, 15) << "pass " << pass;
        EXPECT_EQ(player.state, PLAYER_STATE_EOF) << "pass " << pass;
    }
    fake_output.control_flags.clear();
    // A STOP at EOF sends only OUTPUT_CONTROL_DRAIN to the output.
    command(CV_MSG_COMMAND_STOP);
    EXPECT_EQ(fake_output.control_flags, (std::vector<int>{OUTPUT_CONTROL_DRAIN}));

    command(CV_MSG_COMMAND_PLAY);
    // PLAY from EOF followed by one step puts the player back in PLAYING. A STOP then sends only
    // OUTPUT_CONTROL_RESET.
    EXPECT_EQ(player_play_step(&player), 0);
    fake_output.control_flags.clear();
    command(CV_MSG_COMMAND_STOP);
    EXPECT_EQ(fake_output.control_flags, (std::vector<int>{OUTPUT_CONTROL_RESET}));
    reader->drain(20);
}
