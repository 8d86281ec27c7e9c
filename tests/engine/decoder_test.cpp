// The decoder object with in-memory modules: registries, selection, input and
// output state, seeking, output controls and the play step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "decoder.h"
#include "engine_test_util.h"
#include "errors.h"
#include "fake_modules.h"

namespace {

// Each test gets a fresh decoder, but the fake modules are shared globals (fake_input,
// fake_output); tests set them up before select_fakes builds tables from them, and read them
// afterwards to see what the decoder called.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared fake state is reset first, so counters such as news, opens and writes left by
        // an earlier test do not leak into this one.
        fake_modules_reset();
        ASSERT_EQ(decoder_new(&decoder), 0);
        // The decoder's error reports are routed into captured_reports, which tests clear and then
        // compare against the exact texts they expect.
        capture_reports(decoder);
    }
    void TearDown() override { decoder_delete(decoder); }

    // Registers the fakes (made from their current state) and selects both.
    void select_fakes()
    {
        InputModule in = fake_input_table();
        OutputModule out = fake_output_table();
        ASSERT_EQ(decoder_input_module_register(decoder, &in), 0);
        ASSERT_EQ(decoder_output_module_register(decoder, &out), 0);
        // With id -1 the module is chosen by probing the name, and the name given becomes the
        // device name, as the reselect tests below show.
        ASSERT_EQ(decoder_input_select(decoder, "in", -1), 0);
        ASSERT_EQ(decoder_output_select(decoder, "out", -1), 0);
    }

    Decoder* decoder = nullptr;
};

TEST_F(DecoderTest, NewDecoderStartsEmpty)
{
    // A new decoder has no modules yet, and its stereo field is -1 because no frame has set the
    // format.
    EXPECT_STREQ(decoder->name, "CORVANE");
    EXPECT_EQ(decoder->pcm->stereo, -1);
    EXPECT_EQ(decoder->module_counts[MODULE_COUNT_INPUT], 0);
    EXPECT_EQ(decoder->module_counts[MODULE_COUNT_OUTPUT], 0);
    const char *a = nullptr, *b = nullptr, *c = nullptr;
    // decoder_version returns the whole version string and fills each out pointer it is given with
    // one part; the call with three nulls shows that every pointer is optional.
    EXPECT_STREQ(decoder_version(&a, &b, &c), "1.11");
    EXPECT_STREQ(a, "1");
    EXPECT_STREQ(c, "1");
    EXPECT_STREQ(decoder_version(nullptr, nullptr, nullptr), "1.11");
}

// Describes one incomplete-table case: clear removes one slot from both tables, and detail holds
// the expected report text, or null when the input and the output report different slots.
struct MissingSlot {
    const char* what;
    void (*clear)(InputModule*, OutputModule*);
    const char* detail;
};

TEST_F(DecoderTest, IncompleteTablesAreRefused)
{
    const MissingSlot cases[] = {
        {"new", [](InputModule* i, OutputModule* o) { i->new_device = nullptr; o->new_device = nullptr; },
         "null 'new' method in module"},
        {"delete", [](InputModule* i, OutputModule* o) { i->delete_device = nullptr; o->delete_device = nullptr; },
         "null 'new' method in module"},
        {"open", [](InputModule* i, OutputModule* o) { i->open = nullptr; o->open = nullptr; },
         "null 'open' method in module"},
        {"close", [](InputModule* i, OutputModule* o) { i->close = nullptr; o->close = nullptr; },
         "null 'close' method in module"},
        {"transfer", [](InputModule* i, OutputModule* o) { i->read = nullptr; o->write = nullptr; }, nullptr},
    };
    for (const MissingSlot& c : cases) {
        SCOPED_TRACE(c.what);
        InputModule in = fake_input_table();
        OutputModule out = fake_output_table();
        // clear receives both tables, so each case checks input and output registration with the
        // matching slot missing.
        c.clear(&in, &out);
        // The reports are cleared for each case, so exactly the two reports of this case are
        // counted.
        captured_reports.clear();
        EXPECT_EQ(decoder_input_module_register(decoder, &in), CV_ERROR_INTERNAL);
        EXPECT_EQ(decoder_output_module_register(decoder, &out), CV_ERROR_INTERNAL);
        ASSERT_EQ(captured_reports.size(), 2u);
        // A null detail (the transfer case) means the input names its read slot and the output
        // names its write slot.
        std::string in_detail = c.detail ? c.detail : "null 'read' method in module";
        std::string out_detail = c.detail ? c.detail : "null 'write' method in module";
        EXPECT_EQ(captured_reports[0], "internal error (" + in_detail + ")");
        EXPECT_EQ(captured_reports[1], "internal error (" + out_detail + ")");
    }
    // None of the ten refused registrations took an id, so both counts stay at zero.
    EXPECT_EQ(decoder->module_counts[MODULE_COUNT_INPUT], 0);
    EXPECT_EQ(decoder->module_counts[MODULE_COUNT_OUTPUT], 0);
}

// The probe lambdas below append to this vector; a lambda without captures converts to the probe
// function pointer, so the order has to be kept in a global.
std::vector<int> probe_order;

TEST_F(DecoderTest, IdsCountUpAndProbingAsksTheNewestFirst)
{
    // The same table is registered three times with a different probe each time; the expected
    // order 2, 1 relies on each module keeping the probe it had when it was registered.
    InputModule t = fake_input_table();
    t.probe = [](const char*) { probe_order.push_back(0); return 0; };
    EXPECT_EQ(decoder_input_module_register(decoder, &t), 0);
    t.probe = [](const char*) { probe_order.push_back(1); return 0; };
    EXPECT_EQ(decoder_input_module_register(decoder, &t), 1);
    // Module 2's probe returns -1 and declines; module 1's returns 0 and accepts, so the search
    // stops there and module 0 is never asked, which gives probe_order {2, 1}.
    t.probe = [](const char*) { probe_order.push_back(2); return -1; };
    EXPECT_EQ(decoder_input_module_register(decoder, &t), 2);
    EXPECT_EQ(decoder->module_counts[MODULE_COUNT_INPUT], 3);

    probe_order.clear();
    EXPECT_EQ(decoder_input_select(decoder, "x.mp3", -1), 0);
    EXPECT_EQ(probe_order, (std::vector<int>{2, 1}));

    OutputModule o = fake_output_table();
    // Output ids start again at 0, although three input modules exist.
    EXPECT_EQ(decoder_output_module_register(decoder, &o), 0);  // ids count per kind
}

TEST_F(DecoderTest, SelectionErrors)
{
    InputModule in = fake_input_table();
    // Probes that return 1 decline every name; both kinds then fail with
    // CV_ERROR_UNSUPPORTED_INPUT_TYPE, the output as well.
    in.probe = [](const char*) { return 1; };
    OutputModule out = fake_output_table();
    out.probe = [](const char*) { return 1; };
    decoder_input_module_register(decoder, &in);
    decoder_output_module_register(decoder, &out);
    EXPECT_EQ(decoder_input_select(decoder, "a", -1), CV_ERROR_UNSUPPORTED_INPUT_TYPE);
    EXPECT_EQ(decoder_output_select(decoder, "a", -1), CV_ERROR_UNSUPPORTED_INPUT_TYPE);
    // Only input id 0 and output id 0 exist, so ids 7 and 1 are not found.
    EXPECT_EQ(decoder_input_select(decoder, "a", 7), CV_ERROR_MODULE_NOT_FOUND);
    EXPECT_EQ(decoder_output_select(decoder, "a", 1), CV_ERROR_MODULE_NOT_FOUND);
    EXPECT_EQ(decoder_input_select(decoder, nullptr, 0), 0);  // by id the probe is not asked
    // Selected by id with a null name, the device name is the empty string.
    EXPECT_STREQ(decoder->input->name, "");
    EXPECT_EQ(decoder_input_delete(decoder), 0);
    captured_reports.clear();
    // The first delete left no input module, so a second delete is an internal error and gives one
    // report.
    EXPECT_EQ(decoder_input_delete(decoder), CV_ERROR_INTERNAL);
    EXPECT_EQ(captured_reports, (std::vector<std::string>{"internal error (null input module)"}));
}

TEST_F(DecoderTest, SelectingTheSameModuleAndNameTwiceCreatesOneDevice)
{
    select_fakes();
    // Selecting the same module with the same name keeps the existing device, so news stays 1; a
    // new name deletes the old device and makes a new one.
    EXPECT_EQ(decoder_input_select(decoder, "in", -1), 0);
    EXPECT_EQ(fake_input.news, 1);
    EXPECT_EQ(decoder_input_select(decoder, "other", -1), 0);
    EXPECT_EQ(fake_input.news, 2);
    EXPECT_EQ(fake_input.deletes, 1);
    EXPECT_STREQ(decoder->input->name, "other");
}

TEST_F(DecoderTest, ReselectingAnOpenInputClosesItAndForgetsItsSize)
{
    // The 1000 bytes of data give the size that the open reports.
    fake_input.data.assign(1000, 0);
    select_fakes();
    ASSERT_EQ(decoder_input_open(decoder), 0);
    EXPECT_EQ(decoder->input->size, 1000u);
    // Reselecting while the input is open first closes and deletes the old device; state 0 marks
    // the input as not open, and the reopen reports the new size of 500 rather than 1000.
    EXPECT_EQ(decoder_input_select(decoder, "second", -1), 0);
    EXPECT_EQ(fake_input.closes, 1);
    EXPECT_EQ(fake_input.deletes, 1);
    EXPECT_EQ(decoder->input->state, 0);
    fake_input.data.assign(500, 0);
    ASSERT_EQ(decoder_input_open(decoder), 0);
    EXPECT_EQ(decoder->input->size, 500u);
}

TEST_F(DecoderTest, FailingNewLeavesNoDevice)
{
    // fail_new makes the fake's new method fail with out of memory, and select returns that code
    // unchanged.
    fake_input.fail_new = CV_ERROR_OUT_OF_MEMORY;
    InputModule in = fake_input_table();
    decoder_input_module_register(decoder, &in);
    EXPECT_EQ(decoder_input_select(decoder, "in", -1), CV_ERROR_OUT_OF_MEMORY);
    // The module stays selected but no device exists; open checks the device before it calls the
    // module, so the fake's opens counter stays 0.
    EXPECT_EQ(decoder->input->device, nullptr);
    EXPECT_NE(decoder->input->module, nullptr);
    captured_reports.clear();
    EXPECT_EQ(decoder_input_open(decoder), CV_ERROR_INTERNAL);
    EXPECT_EQ(captured_reports, (std::vector<std::string>{"internal error (null input device)"}));
    EXPECT_EQ(fake_input.opens, 0);
}

TEST_F(DecoderTest, StateChecksReportTheFirstFault)
{
    // Each failing call adds exactly one report, which names the first check it fails: the module
    // is checked before the open state.
    captured_reports.clear();
    EXPECT_EQ(decoder_output_open(decoder), CV_ERROR_INTERNAL);
    EXPECT_EQ(decoder_input_close(decoder), CV_ERROR_INTERNAL);
    select_fakes();
    // With the modules selected but the input never opened, close fails on the open check; the
    // second open fails because the first one succeeded.
    EXPECT_EQ(decoder_input_close(decoder), CV_ERROR_INTERNAL);
    EXPECT_EQ(decoder_input_open(decoder), 0);
    EXPECT_EQ(decoder_input_open(decoder), CV_ERROR_INTERNAL);
    EXPECT_EQ(captured_reports, (std::vector<std::string>{
                                    "internal error (null output module)",
                                    "internal error (null input module)",
                                    "internal error (input not open)",
                                    "internal error (input not closed)",
                                }));
}

// This fake table has no query slot, so the decoder fills in default answers.
TEST_F(DecoderTest, QueryWithoutQuerySlotGivesDefaults)
{
    InputModule in = fake_input_table();
    decoder_input_module_register(decoder, &in);
    ModuleQueryInfo info{};
    // Without a query slot, the name defaults to "unknown module name", the description to empty
    // and the device count (index) to 1.
    EXPECT_EQ(decoder_input_module_query(decoder, 0, &info, MODULE_QUERY_NAME | MODULE_QUERY_DEVICE_COUNT), 0);
    EXPECT_STREQ(info.name, "unknown module name");
    EXPECT_STREQ(info.description, "");
    EXPECT_EQ(info.index, 1);
    info = ModuleQueryInfo{};
    EXPECT_EQ(decoder_input_module_query(decoder, -1, &info, MODULE_QUERY_DEVICE), 0);
    EXPECT_STREQ(info.name, "unknown device name");
    EXPECT_EQ(info.flags, MODULE_DEVICE_PATTERN);
    // The default device count is 1, so device index 1 is out of range and gives invalid
    // parameters.
    info.index = 1;
    EXPECT_EQ(decoder_input_module_query(decoder, 0, &info, MODULE_QUERY_DEVICE), CV_ERROR_INVALID_PARAMETERS);
    // Only input module 0 exists and no output module is registered, so both look-ups fail with
    // module not found.
    EXPECT_EQ(decoder_input_module_query(decoder, 3, &info, MODULE_QUERY_NAME), CV_ERROR_MODULE_NOT_FOUND);
    EXPECT_EQ(decoder_output_module_query(decoder, 0, &info, MODULE_QUERY_NAME), CV_ERROR_MODULE_NOT_FOUND);
}

TEST_F(DecoderTest, ReadsCountPositionAndMapEndAndErrors)
{
    // The input is ten bytes and cannot seek.
    fake_input.data.assign(10, 0x55);
    fake_input.seekable = false;
    select_fakes();
    ASSERT_EQ(decoder_input_open(decoder), 0);
    unsigned char buffer[8];
    // A full read of 8 bytes moves the position from 0 to 8.
    EXPECT_EQ(decoder_input_read(decoder, buffer, 8), 0);
    EXPECT_EQ(decoder->input->position, 8u);
    // Only 2 bytes remain, so a 4-byte read ends the input; the check after the timeout shows that
    // neither failing read moved the position past 8.
    EXPECT_EQ(decoder_input_read(decoder, buffer, 4), CV_ERROR_INPUT_END);
    fake_input.read_error = CV_ERROR_TIMEOUT;
    EXPECT_EQ(decoder_input_read(decoder, buffer, 2), CV_ERROR_TIMEOUT);
    EXPECT_EQ(decoder->input->position, 8u);
}

TEST_F(DecoderTest, SeekNeedsASeekableSizedInput)
{
    select_fakes();
    // Seeking before the open is an internal error, while seeking an input that cannot seek
    // returns -1.
    EXPECT_EQ(decoder_input_seek(decoder, 0.5f), CV_ERROR_INTERNAL);  // not open
    fake_input.seekable = false;
    ASSERT_EQ(decoder_input_open(decoder), 0);
    EXPECT_EQ(decoder_input_seek(decoder, 0.5f), -1);
    EXPECT_EQ(decoder_input_close(decoder), 0);

    fake_input.seekable = true;
    fake_input.data.assign(1000, 0);
    ASSERT_EQ(decoder_input_open(decoder), 0);
    EXPECT_EQ(decoder->input->size, 1000u);
    EXPECT_EQ(decoder->input->duration, 0);  // no header: unknown
    // The fraction is clamped to 0..1 and scaled by the size: -0.2 seeks to byte 0 and 7.0 to byte
    // 1000 (1.0 × 1000), and the status fraction follows to 1.0.
    EXPECT_EQ(decoder_input_seek(decoder, -0.2f), 0);
    EXPECT_EQ(fake_input.seeks.back(), 0);
    EXPECT_EQ(decoder_input_seek(decoder, 7.0f), 0);
    EXPECT_EQ(fake_input.seeks.back(), 1000);
    EXPECT_EQ(decoder->input->position, 1000u);
    EXPECT_FLOAT_EQ(decoder->status->fraction, 1.0f);
    EXPECT_EQ(decoder_input_close(decoder), 0);
    // Closing the input forgets its size.
    EXPECT_EQ(decoder->input->size, 0u);
}

TEST_F(DecoderTest, OpenProbesTheFirstHeaderForDurationAndSeekSetsTheTimeCode)
{
    // 4,000,000 bytes at 128 kbit/s give 4,000,000 × 8 / 128,000 = 250 s, the duration expected
    // below.
    fake_input.data.assign(4000000, 0);
    const unsigned char header[4] = {0xFF, 0xFB, 0x90, 0x00};  // MPEG-1 Layer III, 128 kbps, 44.1 kHz, stereo
    memcpy(fake_input.data.data(), header, 4);
    select_fakes();
    ASSERT_EQ(decoder_input_open(decoder), 0);
    EXPECT_EQ(decoder->input->duration, 250);
    const StreamInfo& info = decoder->status->info;
    EXPECT_EQ(info.changed, 1);
    EXPECT_EQ(info.level, 1);
    EXPECT_EQ(info.layer, 3);
    EXPECT_EQ(info.bitrate, 128);
    EXPECT_EQ(info.frequency, 44100);
    EXPECT_EQ(info.mode, 0);
    // After probing the header, the open seeks back to 0, so playing starts at the first frame.
    EXPECT_EQ(fake_input.seeks, (std::vector<int>{0}));
    EXPECT_EQ(decoder->input->position, 0u);

    // Half of 4,000,000 is byte 2,000,000, and half of 250 s is 125 s, shown as 0 h 2 min 5 s and
    // 0 hundredths.
    EXPECT_EQ(decoder_input_seek(decoder, 0.5f), 0);
    EXPECT_EQ(decoder->input->position, 2000000u);
    const DecoderStatus* s = decoder->status;
    EXPECT_EQ((std::vector<int>{s->hours, s->minutes, s->seconds, s->hundredths}),
              (std::vector<int>{0, 2, 5, 0}));
}

// An ID3v2 tag at the start is no audio: the header probed, the duration,
// seek fractions and the position shown all count from the byte after it.
TEST_F(DecoderTest, Id3v2TagAtTheStartIsLeftOutOfDurationAndSeeks)
{
    const unsigned tag = 160000;  // 10 s of the 128 kbit/s stream below
    fake_input.data.assign(4000000, 0);
    const unsigned char header[10] = {'I', 'D', '3', 4, 0, 0x10, 0, 9, 97, 108};  // 159980 bytes and a footer
    memcpy(fake_input.data.data(), header, 10);
    const unsigned char frame[4] = {0xFF, 0xFB, 0x90, 0x00};
    memcpy(fake_input.data.data() + tag, frame, 4);
    select_fakes();
    ASSERT_EQ(decoder_input_open(decoder), 0);
    // The audio after the tag is 4,000,000 − 160,000 = 3,840,000 bytes, and 3,840,000 × 8 /
    // 128,000 = 240 s.
    EXPECT_EQ(decoder->input->duration, 240);
    EXPECT_EQ(decoder->status->info.bitrate, 128);
    // The open leaves the input at the first frame, just past the tag.
    EXPECT_EQ(fake_input.seeks.back(), static_cast<int>(tag));
    EXPECT_EQ(decoder->input->position, tag);

    EXPECT_EQ(decoder_input_seek(decoder, 0.5f), 0);
    // The fraction 0.5 applies to the audio only: 160,000 + 1,920,000 = 2,080,000, and half of 240
    // s is 120 s, shown as 0:02:00.
    EXPECT_EQ(decoder->input->position, tag + (4000000 - tag) / 2);
    const DecoderStatus* s = decoder->status;
    EXPECT_EQ((std::vector<int>{s->hours, s->minutes, s->seconds}), (std::vector<int>{0, 2, 0}));
    // A seek to 0 lands at the end of the tag, so the status counted from there gives fraction 0.
    EXPECT_EQ(decoder_input_seek(decoder, 0.0f), 0);
    EXPECT_EQ(fake_input.seeks.back(), static_cast<int>(tag));
    EXPECT_EQ(decoder_update_status(decoder), 0);
    EXPECT_FLOAT_EQ(s->fraction, 0.0f);
}

TEST_F(DecoderTest, OutputControlDefaultsWithoutGetControl)
{
    select_fakes();
    OutputControl control{};
    // Before the output is open, the control query is refused with an internal error.
    EXPECT_EQ(decoder_output_get_control(decoder, &control, OUTPUT_CONTROL_LEVEL), CV_ERROR_INTERNAL);
    ASSERT_EQ(decoder_output_open(decoder), 0);
    // The fake has no caps by default, and the decoder reports caps -1.
    EXPECT_EQ(decoder->output->caps, -1);
    control.master = 77;
    control.stereo = 9;
    // Without a get-control slot, the requested fields get defaults (level 100, balance 50, ports
    // 1); master and stereo keep the 77 and 9 set before the call, so it did not write them.
    EXPECT_EQ(decoder_output_get_control(decoder, &control, 0x78), 0);
    EXPECT_EQ(control.master, 77);
    EXPECT_EQ(control.level, 100);
    EXPECT_EQ(control.balance, 50);
    EXPECT_EQ(control.ports, 1);
    EXPECT_EQ(control.stereo, 9);
    captured_reports.clear();
    EXPECT_EQ(decoder_output_get_control(decoder, nullptr, 0x78), CV_ERROR_INTERNAL);
    EXPECT_EQ(captured_reports, (std::vector<std::string>{"internal error (null control block)"}));
    // Setting controls accepts a null block and passes the flags on to the fake, which records
    // them.
    EXPECT_EQ(decoder_output_set_control(decoder, nullptr, OUTPUT_CONTROL_MUTE), 0);
    EXPECT_EQ(fake_output.control_flags, (std::vector<int>{OUTPUT_CONTROL_MUTE}));
}

TEST_F(DecoderTest, PlayChecksTheOutputBeforeTheInput)
{
    select_fakes();
    // A null decoder is refused as invalid parameters, without a report.
    EXPECT_EQ(decoder_play(nullptr), CV_ERROR_INVALID_PARAMETERS);
    captured_reports.clear();
    // Play checks the output first: with neither side open the report names the output, and only
    // after the output opens does it name the input; opens staying 0 shows that play does not open
    // the input itself.
    EXPECT_EQ(decoder_play(decoder), CV_ERROR_INTERNAL);
    EXPECT_EQ(fake_input.opens, 0);
    ASSERT_EQ(decoder_output_open(decoder), 0);
    EXPECT_EQ(decoder_play(decoder), CV_ERROR_INTERNAL);
    EXPECT_EQ(captured_reports,
              (std::vector<std::string>{"internal error (output not open)", "internal error (input not open)"}));

    fake_input.data.assign(100, 0);
    ASSERT_EQ(decoder_input_open(decoder), 0);
    // With channels set to 5, play fails with an internal error and no report before it reads
    // anything, as the unchanged offset shows.
    decoder->output->channels = 5;
    captured_reports.clear();
    size_t offset = fake_input.offset;
    EXPECT_EQ(decoder_play(decoder), CV_ERROR_INTERNAL);
    EXPECT_TRUE(captured_reports.empty());
    EXPECT_EQ(fake_input.offset, offset);  // nothing read
}

// Plays a whole encoded file through the fakes; the result of each step.
std::vector<int> play_all(Decoder* decoder)
{
    // The cap of 10,000 steps bounds the loop if the end never comes; when it does come, its
    // CV_ERROR_INPUT_END result is the last entry.
    std::vector<int> results;
    for (int i = 0; i < 10000; ++i) {
        int result = decoder_play(decoder);
        results.push_back(result);
        if (result == CV_ERROR_INPUT_END)
            break;
    }
    return results;
}

// Plays a real encoded tone: SetUp makes half a second of 44.1 kHz stereo at 128 kbit/s with
// make_mp3 and loads it as the fake input's data, and skips the test with make_mp3's reason when
// that fails.
class DecoderPlayTest : public DecoderTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first and resets the fakes, so the data has to be loaded after it.
        DecoderTest::SetUp();
        std::string why;
        if (!make_mp3(dir.path("tone.mp3"), 0.5, 44100, 2, 128, &why))
            GTEST_SKIP() << why;
        fake_input.data = read_file(dir.path("tone.mp3"));
    }
    TempDir dir;
};

TEST_F(DecoderPlayTest, SixteenBitOutputGetsWholeFramesAndOneFormatChange)
{
    select_fakes();
    ASSERT_EQ(decoder_output_open(decoder), 0);
    ASSERT_EQ(decoder_input_open(decoder), 0);
    std::vector<int> results = play_all(decoder);
    ASSERT_GE(results.size(), 10u);
    EXPECT_EQ(results.back(), CV_ERROR_INPUT_END);
    ASSERT_FALSE(fake_output.writes.empty());
    for (const FakeWrite& w : fake_output.writes) {
        // Each write holds one whole frame: 1152 samples × 2 channels × 2 bytes = 4608.
        EXPECT_EQ(w.bytes.size(), 4608u);
        EXPECT_EQ(w.bytes_per_sample, 2);
        EXPECT_EQ(w.stereo, 1);
        EXPECT_EQ(w.sample_rate, 44100);
    }
    // There is a single control call for the whole file, because the format set by the first frame
    // never changes.
    ASSERT_EQ(fake_output.control_flags, (std::vector<int>{0x7}));
    EXPECT_EQ(fake_output.controls[0].bytes_per_sample, 2);
    EXPECT_EQ(fake_output.controls[0].sample_rate, 44100);
    EXPECT_EQ(fake_output.controls[0].stereo, 1);
    // At the end the position has reached the last byte of the data.
    EXPECT_EQ(decoder->input->position, fake_input.data.size());
}

TEST_F(DecoderPlayTest, EightBitOutputsGetConvertedSamples)
{
    struct Case {
        int caps;
        int channels;
        size_t bytes;
        int stereo;
    };
    // Each case gives the output caps, the channel setting, the bytes of one frame and the stereo
    // flag expected: 8-bit stereo is 1152 × 2 = 2304 bytes, left only at 16-bit is 1152 × 2 =
    // 2304, and the 8-bit mix to one channel is 1152.
    const Case cases[] = {
        {OUTPUT_CAPS_MULAW, OUTPUT_CHANNELS_STEREO, 2304, 1},
        {0, OUTPUT_CHANNELS_STEREO, 2304, 1},
        {OUTPUT_CAPS_MULAW | OUTPUT_CAPS_16BIT, OUTPUT_CHANNELS_LEFT, 2304, 0},
        {0, OUTPUT_CHANNELS_MIX, 1152, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        // Each case needs a new decoder and a rebuilt fake output, because the tables are made
        // from the fake's current caps and the writes must start empty.
        decoder_delete(decoder);
        fake_output = FakeOutputState();
        fake_output.has_caps = true;
        fake_output.caps = c.caps;
        ASSERT_EQ(decoder_new(&decoder), 0);
        select_fakes();
        // The channel setting is written before the output opens.
        decoder->output->channels = c.channels;
        ASSERT_EQ(decoder_output_open(decoder), 0);
        ASSERT_EQ(decoder_input_open(decoder), 0);
        EXPECT_EQ(decoder_play(decoder), 0);
        ASSERT_EQ(fake_output.writes.size(), 1u);
        const FakeWrite& w = fake_output.writes[0];
        EXPECT_EQ(w.bytes.size(), c.bytes);
        // 2 bytes per sample when the caps include 16-bit, otherwise 1.
        EXPECT_EQ(w.bytes_per_sample, (c.caps & OUTPUT_CAPS_16BIT) ? 2 : 1);
        EXPECT_EQ(w.stereo, c.stereo);
    }
}

TEST_F(DecoderPlayTest, ChannelChangeReconfiguresStereoAndRate)
{
    select_fakes();
    ASSERT_EQ(decoder_output_open(decoder), 0);
    ASSERT_EQ(decoder_input_open(decoder), 0);
    ASSERT_EQ(decoder_play(decoder), 0);
    ASSERT_EQ(decoder_play(decoder), 0);
    // Changing the channels between frames makes the next play send a second control call and mark
    // the PCM format as changed; one channel of 1152 16-bit samples is 2304 bytes.
    decoder->output->channels = OUTPUT_CHANNELS_RIGHT;
    ASSERT_EQ(decoder_play(decoder), 0);
    EXPECT_EQ(fake_output.control_flags, (std::vector<int>{0x7, 0x6}));
    EXPECT_EQ(decoder->pcm->changed, 1);
    EXPECT_EQ(fake_output.writes.back().bytes.size(), 2304u);
}

// Offsets of the frames of a constant-bit-rate MPEG-1 Layer III stream at
// 44.1 kHz without CRC (lame's output), from the padding bit of each header.
std::vector<size_t> frame_offsets(const std::vector<unsigned char>& data, int kbps)
{
    std::vector<size_t> offsets;
    size_t at = 0;
    while (at + 4 <= data.size() && data[at] == 0xFF && (data[at + 1] & 0xE0) == 0xE0) {
        offsets.push_back(at);
        // The frame length is 144000 × kbps / 44100 plus the padding bit (bit 1 of the third
        // header byte); at 128 kbit/s that is 417 bytes, or 418 with padding. The scan stops at
        // the first offset without the sync bits.
        at += 144000 * kbps / 44100 + ((data[at + 2] >> 1) & 1);
    }
    return offsets;
}

TEST_F(DecoderPlayTest, CorruptFrameIsSkippedAndPlayGoesOn)
{
    std::vector<size_t> frames = frame_offsets(fake_input.data, 128);
    ASSERT_GT(frames.size(), 10u);
    // big_values of the first granule's first channel (side-information bits
    // 32 to 40) set to 511, beyond the 288 that a granule can hold.
    size_t side = frames[5] + 4;
    // Setting byte 4 to all ones and the top bit of byte 5 makes the nine bits from bit 32 all
    // ones, which is 511.
    fake_input.data[side + 4] = 0xFF;
    fake_input.data[side + 5] |= 0x80;
    select_fakes();
    ASSERT_EQ(decoder_output_open(decoder), 0);
    ASSERT_EQ(decoder_input_open(decoder), 0);
    std::vector<int> results = play_all(decoder);
    // Exactly one step, the sixth (results[5]), reports the bad frame, and play still reaches the
    // end.
    ASSERT_EQ(std::count(results.begin(), results.end(), CV_ERROR_INVALID_FRAME), 1);
    EXPECT_EQ(results[5], CV_ERROR_INVALID_FRAME);
    EXPECT_EQ(results.back(), CV_ERROR_INPUT_END);
    EXPECT_EQ(fake_output.writes.size(), results.size() - 2);  // all but the corrupt frame and the end
    // After the corrupt frame the decoder's guard is not left armed.
    EXPECT_EQ(decoder->internal->guard.armed, 0);
}

TEST_F(DecoderPlayTest, CorruptFirstFrameLeavesTheFormatToTheFirstWrittenOne)
{
    std::vector<size_t> frames = frame_offsets(fake_input.data, 128);
    ASSERT_GT(frames.size(), 2u);
    // frames[0] + 8 is byte 4 of the first frame's side information, because the header takes 4
    // bytes; it is the same field as in the test above.
    fake_input.data[frames[0] + 8] = 0xFF;
    fake_input.data[frames[0] + 9] |= 0x80;
    fake_output.has_caps = true;
    fake_output.caps = OUTPUT_CAPS_MULAW;
    select_fakes();
    ASSERT_EQ(decoder_output_open(decoder), 0);
    ASSERT_EQ(decoder_input_open(decoder), 0);
    // The first frame fails and writes nothing, so the single control call comes from the second
    // frame and carries the mu-law output's 1 byte per sample.
    EXPECT_EQ(decoder_play(decoder), CV_ERROR_INVALID_FRAME);
    EXPECT_EQ(decoder_play(decoder), 0);
    EXPECT_EQ(decoder_play(decoder), 0);
    ASSERT_EQ(fake_output.control_flags, (std::vector<int>{0x7}));
    EXPECT_EQ(fake_output.controls[0].bytes_per_sample, 1);
    EXPECT_EQ(fake_output.controls[0].sample_rate, 44100);
}

TEST_F(DecoderPlayTest, StatusFollowsThePosition)
{
    select_fakes();
    ASSERT_EQ(decoder_output_open(decoder), 0);
    ASSERT_EQ(decoder_input_open(decoder), 0);
    // The probe at open marked the stream information as changed; the first frame carries the same
    // values, so play clears the mark.
    EXPECT_EQ(decoder->status->info.changed, 1);
    ASSERT_EQ(decoder_play(decoder), 0);
    EXPECT_EQ(decoder->status->info.changed, 0);  // same stream information as the probe
    EXPECT_GT(decoder->status->fraction, 0.0f);
    // One frame of a half-second file moves the fraction just past 0 and stays below 0.2.
    EXPECT_LT(decoder->status->fraction, 0.2f);
    play_all(decoder);
    EXPECT_FLOAT_EQ(decoder->status->fraction, 1.0f);
}

}  // namespace
