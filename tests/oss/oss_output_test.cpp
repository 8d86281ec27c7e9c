// The OSS output module against the scripted device of fake_oss.cpp.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/soundcard.h>

#include <cstring>
#include <string>
#include <vector>

#include "errors.h"
#include "fake_oss.h"
#include "oss_output.h"

namespace {

// Source id handed to oss_output_new; collect_debug marks any report that comes back with another.
const int SOURCE = 1;
// Caps of a card with all three default formats, before mixer bits: the fixed bit plus U8, mu-law
// and 16-bit, which FormatNegotiation maps one format at a time.
const int FIXED_AND_FORMATS = OSS_CAPS_FIXED | OSS_CAPS_U8 | OUTPUT_CAPS_MULAW | OUTPUT_CAPS_16BIT;

// Descriptors of the process, fake or not.
int open_descriptors()
{
    // Counts the entries of /proc/self/fd, including . and .. and the listing's own descriptor, so
    // only the difference between two counts means anything.
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dir && readdir(dir))
        count++;
    if (dir)
        closedir(dir);
    return count;
}

// Shared by all tests; SetUp and the looping tests clear it before each case.
std::vector<std::string> reports;

// Formats each debug report as "level message (reason)", leaving the parentheses off for a null or
// empty reason, so expected lines read like "0 audio device busy".
int collect_debug(void*, int source, int level, const char* message, const char* reason)
{
    std::string text = std::to_string(level) + " " + message;
    if (reason && *reason)
        text += " (" + std::string(reason) + ")";
    if (source != SOURCE)
        text += " [wrong source]";
    reports.push_back(text);
    return 0;
}

// Builds the exact line fake_ioctl logs for a request that carries a value.
std::string ioctl_line(const char* path, const char* request, long value)
{
    return std::string("ioctl ") + path + " " + request + " " + std::to_string(value);
}

class OssOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_oss_reset();
        reports.clear();
        descriptors = open_descriptors();
    }

    // Deletes whatever instance the test left, then checks that no fake descriptor and no real one
    // is still open compared with SetUp; looping tests set device to nullptr after deleting it so
    // it is not deleted twice.
    void TearDown() override
    {
        if (device)
            oss_output_delete(device);
        EXPECT_EQ(fake_oss_open_count(), 0);
        EXPECT_EQ(open_descriptors(), descriptors);
    }

    // A card with /dev/dsp and /dev/mixer.
    void add_card()
    {
        fake_oss_add("/dev/dsp");
        fake_oss_add("/dev/mixer");
    }

    // Expects creation to succeed and keeps the instance for TearDown; reports from it reach
    // collect_debug.
    OssDevice* create(const char* name = "")
    {
        void* out = nullptr;
        EXPECT_EQ(oss_output_new(&out, name, SOURCE, &callbacks, &reserved), 0);
        device = static_cast<OssDevice*>(out);
        return device;
    }

    // A new instance, opened; its open result.
    int open(const char* name = "")
    {
        create(name);
        return oss_output_open(device);
    }

    // Opens the card and starts the log and the reports afresh.
    void open_quietly()
    {
        add_card();
        ASSERT_EQ(open(), 0);
        fake_oss()->log.clear();
        reports.clear();
    }

    // Passes a copy of control, so whatever the module writes back into the record is lost to the
    // caller.
    int set(int flags, OutputControl control)
    {
        return oss_output_set_control(device, &control, flags);
    }

    // collect_debug is the only callback given; the others are null.
    ModuleCallbacks callbacks = {nullptr, nullptr, collect_debug, nullptr};
    int reserved = 0;
    OssDevice* device = nullptr;
    int descriptors = 0;
};

// A null or empty name and any path under /dev/ are taken; /dev itself, plain file names, names
// with a prefix and paths that only contain /dev/ further on are refused with -1.
TEST(OssOutputProbe, TakesTheDefaultAndDevicePathsOnly)
{
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {nullptr, 0}, {"", 0}, {"/dev/dsp", 0}, {"/dev/audio", 0}, {"/dev/", 0},
        {"/dev", -1}, {"out.raw", -1}, {"wav:/dev/x", -1}, {"/tmp/dev/dsp", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oss_output_probe(c.name), c.result) << (c.name ? c.name : "NULL");
}

TEST(OssOutputQuery, NameCountAndDevices)
{
    ModuleQueryInfo info = {};
    info.index = 7;
    EXPECT_EQ(oss_output_query(&info, MODULE_QUERY_NAME | MODULE_QUERY_DEVICE_COUNT), 0);
    EXPECT_STREQ(info.name, "OSS Sound Driver Interface");
    EXPECT_STREQ(info.description, "Version 1.4");
    // Index 7 goes in and 4 comes back: a name-and-count query reports the four devices listed
    // below.
    EXPECT_EQ(info.index, 4);

    const struct {
        const char* name;
        const char* description;
        int flags;
    } devices[] = {
        {"/dev/dsp", "default pcm audio output device", 2},
        {"/dev/dsp0", "first pcm audio output device", 0},
        {"/dev/dsp1", "second pcm audio output device", 0},
        {"/dev/*", "any pcm audio output device", 1},
    };
    for (int i = 0; i < 4; i++) {
        info.index = i;
        ASSERT_EQ(oss_output_query(&info, MODULE_QUERY_DEVICE), 0);
        EXPECT_STREQ(info.name, devices[i].name);
        EXPECT_STREQ(info.description, devices[i].description);
        EXPECT_EQ(info.flags, devices[i].flags);
    }
    // One past the last device is refused as an invalid parameter.
    info.index = 4;
    EXPECT_EQ(oss_output_query(&info, MODULE_QUERY_DEVICE), CV_ERROR_INVALID_PARAMETERS);

    // With the name asked for, no device is filled in.
    info = {};
    info.index = 1;
    EXPECT_EQ(oss_output_query(&info, MODULE_QUERY_NAME | MODULE_QUERY_DEVICE), 0);
    EXPECT_STREQ(info.name, "OSS Sound Driver Interface");
    EXPECT_EQ(info.flags, 0);
}

TEST(OssOutputRegister, FillsTheTableButTheReservedSlot)
{
    // Filled with 0xab bytes so an untouched slot keeps that pattern; reserved must still hold it
    // after registering, while get_buffer is set to null.
    OutputModule table;
    memset(&table, 0xab, sizeof table);
    void (*marker)(void) = table.reserved;
    EXPECT_EQ(oss_output_module_register(&table), 0);
    EXPECT_EQ(table.probe, oss_output_probe);
    EXPECT_EQ(table.write, oss_output_write);
    EXPECT_EQ(table.get_buffer, nullptr);
    EXPECT_EQ(table.get_caps, oss_output_get_caps);
    EXPECT_EQ(table.reserved, marker);
}

TEST_F(OssOutput, OpenNegotiatesWithAFullCard)
{
    add_card();
    ASSERT_EQ(open(), 0);
    // Order of the calls: the /proc/osfmach3/version probe from creation, the mixer opened
    // read-write, the DSP write-only, then fragment, caps, trigger off, format list and the best
    // format.
    const std::vector<std::string> expected = {
        "open /proc/osfmach3/version ENOENT",
        "open /dev/mixer rw",
        "open /dev/dsp w",
        ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFRAGMENT", 0x7fff000d),
        "ioctl /dev/dsp SNDCTL_DSP_GETCAPS",
        ioctl_line("/dev/dsp", "SNDCTL_DSP_SETTRIGGER", ~PCM_ENABLE_OUTPUT),
        "ioctl /dev/dsp SNDCTL_DSP_GETFMTS",
        ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_S16_LE),
    };
    EXPECT_EQ(fake_oss()->log, expected);
    EXPECT_EQ(reports, std::vector<std::string>{"1 best format selected (16 bits signed)"});
    // The 0x7 appears only when a mixer opened, as DeviceSearch's mixer_caps shows.
    EXPECT_EQ(oss_output_get_caps(device), 0x7 | FIXED_AND_FORMATS);
    EXPECT_EQ(device->use_trigger, 1);
    EXPECT_EQ(device->balance, 50);
    EXPECT_EQ(device->byte_swap, 0);

    // Close releases both descriptors; reopening the same instance opens the mixer and the DSP
    // again, giving 2.
    EXPECT_EQ(oss_output_close(device), 0);
    EXPECT_EQ(fake_oss_open_count(), 0);
    // Closed, it opens again.
    EXPECT_EQ(oss_output_open(device), 0);
    EXPECT_EQ(fake_oss_open_count(), 2);
}

// The search for the mixer and the DSP: what exists decides what is opened,
// what is reported and what open returns; a failed open leaves nothing open.
TEST_F(OssOutput, DeviceSearch)
{
    struct Node {
        const char* path;
        int open_errno;
    };
    // The mixer is looked for first at /dev/mixer, /dev/mixer0 and /dev/mixer1, then the DSP at
    // /dev/dsp, /dev/dsp0 and /dev/dsp1. A missing path moves the search on, and any other open
    // error ends that search. A named device is tried alone.
    const struct {
        const char* what;
        std::vector<Node> nodes;
        const char* name;
        int result;
        std::vector<std::string> opened;  // paths that opened
        std::vector<std::string> reports;
        // 7 when a mixer opened and 0 otherwise; added to FIXED_AND_FORMATS for the expected caps.
        int mixer_caps;
    } cases[] = {
        {"only /dev/dsp0 and /dev/mixer",
         {{"/dev/dsp0", 0}, {"/dev/mixer", 0}},
         "",
         0,
         {"/dev/mixer", "/dev/dsp0"},
         {"0 audio device /dev/dsp does not exist", "1 best format selected (16 bits signed)"},
         7},
        {"no device at all",
         {},
         "",
         CV_ERROR_DEVICE_NOT_FOUND,
         {},
         {"0 mixer device /dev/mixer does not exist", "0 mixer device /dev/mixer0 does not exist",
          "0 mixer device /dev/mixer1 does not exist", "0 volume/balance control disabled (no mixer device found)",
          "0 audio device /dev/dsp does not exist", "0 audio device /dev/dsp0 does not exist",
          "0 audio device /dev/dsp1 does not exist", "0 no audio device found"},
         0},
        {"a mixer but no DSP",
         {{"/dev/mixer", 0}},
         "",
         CV_ERROR_DEVICE_NOT_FOUND,
         {"/dev/mixer"},
         {"0 audio device /dev/dsp does not exist", "0 audio device /dev/dsp0 does not exist",
          "0 audio device /dev/dsp1 does not exist", "0 no audio device found"},
         0},
        {"access denied", {{"/dev/dsp", EACCES}, {"/dev/mixer", 0}}, "", CV_ERROR_PERMISSION_DENIED, {"/dev/mixer"},
         {"0 access denied"}, 0},
        {"busy", {{"/dev/dsp", EBUSY}, {"/dev/mixer", 0}}, "", CV_ERROR_DEVICE_BUSY, {"/dev/mixer"},
         {"0 audio device busy"}, 0},
        {"another error",
         {{"/dev/dsp", ENXIO}, {"/dev/mixer", 0}},
         "",
         CV_ERROR_OPEN_FAILED,
         {"/dev/mixer"},
         {std::string("0 cannot open audio device /dev/dsp (") + strerror(ENXIO) + ")"},
         0},
        {"a busy /dev/dsp stops the search", {{"/dev/dsp", EBUSY}, {"/dev/dsp0", 0}}, "", CV_ERROR_DEVICE_BUSY, {},
         {"0 mixer device /dev/mixer does not exist", "0 mixer device /dev/mixer0 does not exist",
          "0 mixer device /dev/mixer1 does not exist", "0 volume/balance control disabled (no mixer device found)",
          "0 audio device busy"},
         0},
        {"a named device has no fallback",
         {{"/dev/dsp", 0}, {"/dev/mixer", 0}},
         "/dev/audio",
         CV_ERROR_DEVICE_NOT_FOUND,
         {"/dev/mixer"},
         {"0 no audio device found"},
         0},
        {"a named device outside the list",
         {{"/dev/audio", 0}, {"/dev/mixer", 0}},
         "/dev/audio",
         0,
         {"/dev/mixer", "/dev/audio"},
         {"1 best format selected (16 bits signed)"},
         7},
        {"mixer only at /dev/mixer0",
         {{"/dev/dsp", 0}, {"/dev/mixer0", 0}},
         "",
         0,
         {"/dev/mixer0", "/dev/dsp"},
         {"0 mixer device /dev/mixer does not exist", "1 best format selected (16 bits signed)"},
         7},
        {"mixer only at /dev/mixer1",
         {{"/dev/dsp", 0}, {"/dev/mixer1", 0}},
         "",
         0,
         {"/dev/mixer1", "/dev/dsp"},
         {"0 mixer device /dev/mixer does not exist", "0 mixer device /dev/mixer0 does not exist",
          "1 best format selected (16 bits signed)"},
         7},
        {"no mixer",
         {{"/dev/dsp", 0}},
         "",
         0,
         {"/dev/dsp"},
         {"0 mixer device /dev/mixer does not exist", "0 mixer device /dev/mixer0 does not exist",
          "0 mixer device /dev/mixer1 does not exist", "0 volume/balance control disabled (no mixer device found)",
          "1 best format selected (16 bits signed)"},
         0},
        {"a mixer that refuses stops the mixer search",
         {{"/dev/dsp", 0}, {"/dev/mixer", EACCES}, {"/dev/mixer0", 0}},
         "",
         0,
         {"/dev/dsp"},
         {std::string("0 cannot open mixer device /dev/mixer (") + strerror(EACCES) + ")",
          "1 best format selected (16 bits signed)"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_oss_reset();
        reports.clear();
        for (const Node& n : c.nodes)
            fake_oss_add(n.path, n.open_errno);
        // open() creates a new instance for each case, which is deleted at the end of the loop.
        EXPECT_EQ(open(c.name), c.result);
        std::vector<std::string> opened;
        // Keeps only successful opens, whose lines end with the mode w or rw, since failed ones
        // end with an errno name. The path lies between "open " and the last space: "open
        // /dev/mixer rw" gives "/dev/mixer".
        for (const std::string& line : fake_oss_log_matching("open "))
            if (line.back() == 'w')
                opened.push_back(line.substr(5, line.rfind(' ') - 5));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(reports, c.reports);
        if (c.result == 0) {
            EXPECT_EQ(oss_output_get_caps(device), c.mixer_caps | FIXED_AND_FORMATS);
            EXPECT_EQ(device->mixer_fd >= 0, c.mixer_caps != 0);
        }
        // On success exactly the opened paths stay open; on any failure nothing does.
        EXPECT_EQ(fake_oss_open_count(), c.result == 0 ? static_cast<int>(c.opened.size()) : 0);
        oss_output_delete(device);
        device = nullptr;
        EXPECT_EQ(fake_oss_open_count(), 0);
    }
}

// The formats the device lists decide the caps and the provisional format.
TEST_F(OssOutput, FormatNegotiation)
{
    // The fake answers an unaccepted format with the lowest accepted bit. For S16_BE alone the
    // module asks for S16_LE, gets S16_BE back and reports unspecified. With no formats at all it
    // asks for U8 and gets 0.
    const struct {
        int formats;
        // The one SETFMT sent at open: the best listed format, S16_LE before mu-law before U8.
        int set;  // format asked for
        int caps;
        const char* report;
    } cases[] = {
        {AFMT_U8, AFMT_U8, OSS_CAPS_U8, "1 best format selected (8 bits unsigned)"},
        {AFMT_U8 | AFMT_MU_LAW, AFMT_MU_LAW, OSS_CAPS_U8 | OUTPUT_CAPS_MULAW, "1 best format selected (mu law)"},
        {AFMT_MU_LAW | AFMT_S16_LE, AFMT_S16_LE, OUTPUT_CAPS_MULAW | OUTPUT_CAPS_16BIT,
         "1 best format selected (16 bits signed)"},
        // The device answers with the one format it has.
        {AFMT_S16_BE, AFMT_S16_LE, OUTPUT_CAPS_16BIT, "1 best format selected (unspecified)"},
        {0, AFMT_U8, 0, "1 best format selected (unspecified)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formats);
        fake_oss_reset();
        reports.clear();
        add_card();
        fake_oss()->formats = c.formats;
        fake_oss()->accepted = c.formats;
        ASSERT_EQ(open(), 0);
        EXPECT_EQ(fake_oss_log_matching("ioctl /dev/dsp SNDCTL_DSP_SETFMT"),
                  std::vector<std::string>{ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", c.set)});
        // add_card supplies a mixer, hence the 0x7 in every case.
        EXPECT_EQ(oss_output_get_caps(device), 0x7 | OSS_CAPS_FIXED | c.caps);
        EXPECT_EQ(reports, std::vector<std::string>{c.report});
        oss_output_delete(device);
        device = nullptr;
    }
}

TEST_F(OssOutput, DeviceProblemsAfterTheOpenAreReportedOnly)
{
    add_card();
    fake_oss_fail_ioctl(SNDCTL_DSP_SETFRAGMENT, EINVAL);
    fake_oss_fail_ioctl(SNDCTL_DSP_GETFMTS, EINVAL);
    fake_oss_fail_ioctl(SNDCTL_DSP_SETFMT, EINVAL);
    fake_oss_fail_ioctl(SNDCTL_DSP_SETTRIGGER, EINVAL);
    ASSERT_EQ(open(), 0);
    std::string einval = std::string(" (") + strerror(EINVAL) + ")";
    EXPECT_EQ(reports, (std::vector<std::string>{"1 cannot set fragment size" + einval, "1 cannot set trigger",
                                                 "1 cannot get supported formats" + einval,
                                                 "1 cannot set any known format"}));
    // GETFMTS failed: every format is assumed and all three are tried.
    EXPECT_EQ(fake_oss_log_matching("ioctl /dev/dsp SNDCTL_DSP_SETFMT"),
              (std::vector<std::string>{ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_S16_LE),
                                        ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_MU_LAW),
                                        ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_U8)}));
    // With the list unreadable, all three formats are assumed in the caps.
    EXPECT_EQ(oss_output_get_caps(device), 0x7 | FIXED_AND_FORMATS);
    EXPECT_EQ(device->use_trigger, 1);
}

TEST_F(OssOutput, WithoutGetfmtsTheFirstFormatTakenEndsTheTries)
{
    // Without the list S16_LE is tried first; the fake accepts it by default, so no other format
    // follows.
    add_card();
    fake_oss_fail_ioctl(SNDCTL_DSP_GETFMTS, EINVAL);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(fake_oss_log_matching("ioctl /dev/dsp SNDCTL_DSP_SETFMT"),
              std::vector<std::string>{ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_S16_LE)});
}

TEST_F(OssOutput, NoTriggerCapability)
{
    add_card();
    fake_oss()->caps = 0;
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(set(0x7, {2, 44100, 1, 0, 0, 0, 0}), 0);
    std::vector<unsigned char> frame(4608, 1);
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(oss_output_write(device, frame.data(), 4608, 2, 1, 44100), 0);
    EXPECT_TRUE(fake_oss_log_matching("ioctl /dev/dsp SNDCTL_DSP_SETTRIGGER").empty());
    EXPECT_EQ(fake_oss()->played.size(), 6u * 4608);

    // Capabilities that cannot be read: reported, and no trigger either.
    oss_output_delete(device);
    fake_oss_reset();
    reports.clear();
    add_card();
    fake_oss_fail_ioctl(SNDCTL_DSP_GETCAPS, EIO);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(reports.front(), std::string("1 cannot get device caps (") + strerror(EIO) + ")");
    EXPECT_EQ(device->use_trigger, 0);
    EXPECT_TRUE(fake_oss_log_matching("ioctl /dev/dsp SNDCTL_DSP_SETTRIGGER").empty());
}

// Output stays off until a quarter second of bytes (16-bit stereo 44.1 kHz:
// 22050 bytes) has been handed over; the fifth 4608-byte frame starts it.
TEST_F(OssOutput, PrefillThenTrigger)
{
    open_quietly();
    set(0x7, {2, 44100, 1, 0, 0, 0, 0});
    EXPECT_EQ(device->prefill, 22050);
    std::vector<unsigned char> frame(4608, 0);
    for (int i = 0; i < 4; i++)
        oss_output_write(device, frame.data(), 4608, 2, 1, 44100);
    EXPECT_EQ(fake_oss()->trigger, ~PCM_ENABLE_OUTPUT);
    fake_oss()->log.clear();
    oss_output_write(device, frame.data(), 4608, 2, 1, 44100);
    EXPECT_EQ(fake_oss()->log, (std::vector<std::string>{
                                   ioctl_line("/dev/dsp", "SNDCTL_DSP_SETTRIGGER", PCM_ENABLE_OUTPUT),
                                   "write /dev/dsp 4608",
                               }));
    // -1 marks the output as started; set() no longer arms the prefill afterwards.
    EXPECT_EQ(device->prefill, -1);

    // Armed once per open: another rate does not hold the output back again.
    set(0x6, {2, 22050, 0, 0, 0, 0, 0});
    EXPECT_EQ(device->prefill, -1);
    fake_oss()->log.clear();
    oss_output_write(device, frame.data(), 4608, 2, 1, 44100);
    EXPECT_EQ(fake_oss()->log, std::vector<std::string>{"write /dev/dsp 4608"});

    // 8-bit mono 8 kHz: a quarter second is 2000 bytes.
    oss_output_close(device);
    ASSERT_EQ(oss_output_open(device), 0);
    set(0x7, {1, 8000, 0, 0, 0, 0, 0});
    EXPECT_EQ(device->prefill, 2000);
}

// A sound shorter than the prefill: the drain at its end must start the
// output, or what was written never plays. Once started, a drain only syncs.
TEST_F(OssOutput, DrainStartsASoundShorterThanThePrefill)
{
    // One 4608-byte frame stays below the 22050-byte prefill, so output is still off when the
    // drain (0x1000) arrives.
    open_quietly();
    set(0x7, {2, 44100, 1, 0, 0, 0, 0});
    std::vector<unsigned char> frame(4608, 0);
    oss_output_write(device, frame.data(), 4608, 2, 1, 44100);
    EXPECT_EQ(fake_oss()->trigger, ~PCM_ENABLE_OUTPUT);
    fake_oss()->log.clear();
    EXPECT_EQ(oss_output_set_control(device, nullptr, 0x1000), 0);
    EXPECT_EQ(fake_oss()->log, (std::vector<std::string>{
                                   ioctl_line("/dev/dsp", "SNDCTL_DSP_SETTRIGGER", PCM_ENABLE_OUTPUT),
                                   "ioctl /dev/dsp SNDCTL_DSP_SYNC",
                               }));
    EXPECT_EQ(fake_oss()->trigger, PCM_ENABLE_OUTPUT);
    EXPECT_EQ(device->prefill, -1);

    fake_oss()->log.clear();
    // Output is on and prefill is -1 now, so the second drain sends only SYNC.
    oss_output_set_control(device, nullptr, 0x1000);
    EXPECT_EQ(fake_oss()->log, std::vector<std::string>{"ioctl /dev/dsp SNDCTL_DSP_SYNC"});
}

// True when O_NONBLOCK is clear; the fake treats such a descriptor as one that would wait for
// ever.
bool blocking(int fd)
{
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

// A device that holds less than the prefill while its output is off: the
// write must not wait for ever on it but start the output (EAGAIN path),
// also when the device takes the start only at a later attempt.
TEST_F(OssOutput, ADeviceFullBeforeThePrefillStartsPlaying)
{
    const struct {
        const char* what;
        int refused_starts;  // SETTRIGGER calls refused after the open
        int result;
    } cases[] = {
        {"start taken at once", 0, 0},
        {"start refused a few times", 5, 0},
        {"start refused for ever", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_oss_reset();
        open_quietly();
        // The module's DSP descriptor is non-blocking, so the fake's "blocked" path must never be
        // taken.
        EXPECT_FALSE(blocking(device->dsp_fd));
        // 16384 bytes fit while output is off: three frames hold 13824, the fourth is taken only
        // up to 2560, and the next write gets EAGAIN with no room left.
        fake_oss()->buffer_size = 16384;
        set(0x7, {2, 44100, 1, 0, 0, 0, 0});
        // Armed after the open and after set(), neither of which sends a start, so only starts
        // during the writes are refused: 5 refuses five of them, -1 all.
        if (c.refused_starts)
            fake_oss_fail_ioctl(SNDCTL_DSP_SETTRIGGER, EBADFD, c.refused_starts);
        std::vector<unsigned char> data(4 * 4608);
        // The i * 13 pattern lets played be compared byte for byte, order included.
        for (size_t i = 0; i < data.size(); i++)
            data[i] = static_cast<unsigned char>(i * 13);
        int result = 0;
        // Stops at the first failing write.
        for (int at = 0; at < 4 * 4608 && result == 0; at += 4608)
            result = oss_output_write(device, data.data() + at, 4608, 2, 1, 44100);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(fake_oss_log_matching("write /dev/dsp 4608 blocked").empty());
        if (c.result == 0) {
            EXPECT_EQ(fake_oss()->played, data);
            EXPECT_EQ(fake_oss()->trigger, PCM_ENABLE_OUTPUT);
            EXPECT_EQ(device->prefill, -1);
        } else {
            // Refused for ever, output never starts: only the 16384 held bytes are taken, and the
            // write gives up with -1 after 102 polls.
            EXPECT_EQ(fake_oss()->played.size(), 16384u);
            EXPECT_EQ(fake_oss()->polls, 102);
        }
        oss_output_delete(device);
        device = nullptr;
    }
}

TEST_F(OssOutput, WritesRetryPartialAndStalledWrites)
{
    open_quietly();
    std::vector<unsigned char> data(10000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<unsigned char>(i * 7);
    // With 50 EAGAINs and 3000-byte chunks the fake logs 54 writes: the 50 refusals, then 3000,
    // 3000, 3000 and 1000.
    fake_oss()->write_chunk = 3000;
    fake_oss()->eagain_writes = 50;
    EXPECT_EQ(oss_output_write(device, data.data(), 10000, 2, 1, 44100), 0);
    EXPECT_EQ(fake_oss()->played, data);
    EXPECT_EQ(fake_oss_log_matching("write ").size(), 54u);
    // The first EAGAIN switches the output on, so a full buffer does not wait
    // for the prefill; once on, a full buffer is only waited for.
    EXPECT_EQ(fake_oss_log_matching("ioctl /dev/dsp SNDCTL_DSP_SETTRIGGER").size(), 1u);
    EXPECT_EQ(fake_oss()->polls, 53);
    // A zero-length write succeeds.
    EXPECT_EQ(oss_output_write(device, data.data(), 0, 2, 1, 44100), 0);
}

// A playing device that is full is waited for, without a start at each full
// buffer (a start makes a sound server's emulation play out all it holds);
// one that takes nothing for four waits in a row gets the start again.
TEST_F(OssOutput, APlayingDeviceGetsTheStartAgainOnlyWhenItTakesNothing)
{
    const struct {
        const char* what;
        int no_room_polls;
        size_t starts;  // SETTRIGGER with PCM_ENABLE_OUTPUT after the output is on
    } cases[] = {
        {"full buffers with room soon", 3, 0},
        {"no room for four waits", 4, 1},
        {"no room for nine waits", 9, 2},
    };
    std::vector<unsigned char> frame(4608, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_oss_reset();
        open_quietly();
        set(0x7, {2, 44100, 1, 0, 0, 0, 0});
        // Marked as playing directly, so the writes below never meet a prefill hold.
        device->prefill = -1;  // playing
        fake_oss()->log.clear();
        // Ten EAGAINs with the first no_room_polls polls answering "no room": 3 gives no start, 4
        // one, and 9 two, one start per four waits in a row without room.
        fake_oss()->eagain_writes = 10;
        fake_oss()->no_room_polls = c.no_room_polls;
        EXPECT_EQ(oss_output_write(device, frame.data(), 4608, 2, 1, 44100), 0);
        EXPECT_EQ(fake_oss()->played, frame);
        EXPECT_EQ(fake_oss_log_matching("ioctl /dev/dsp SNDCTL_DSP_SETTRIGGER").size(), c.starts);
        oss_output_delete(device);
        device = nullptr;
    }
}

TEST_F(OssOutput, AStuckDeviceEndsTheWriteAtTheLimit)
{
    open_quietly();
    fake_oss()->eagain_writes = -1;
    std::vector<unsigned char> frame(4608, 0);
    // EAGAIN for ever: the write gives up with -1 after 102 attempts.
    EXPECT_EQ(oss_output_write(device, frame.data(), 4608, 2, 1, 44100), -1);
    EXPECT_EQ(fake_oss_log_matching("write ").size(), 102u);

    // Another error ends it at once.
    fake_oss()->log.clear();
    fake_oss()->eagain_writes = 0;
    // Any other error ends the write after a single attempt; nothing was played by either write.
    fake_oss()->write_errno = EIO;
    EXPECT_EQ(oss_output_write(device, frame.data(), 4608, 2, 1, 44100), -1);
    EXPECT_EQ(fake_oss_log_matching("write ").size(), 1u);
    EXPECT_TRUE(fake_oss()->played.empty());
}

TEST_F(OssOutput, MkLinuxHostSwapsSampleBytes)
{
    add_card();
    // The probe of this path at creation sets byte_swap; it leaves no descriptor open, and the DSP
    // is not yet open.
    fake_oss_add("/proc/osfmach3/version");
    create();
    EXPECT_EQ(device->byte_swap, 1);
    EXPECT_EQ(reports, std::vector<std::string>{"1 host running MkLinux, will swap samples"});
    EXPECT_EQ(fake_oss_open_count(), 0);
    ASSERT_EQ(oss_output_open(device), 0);
    unsigned char samples[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(oss_output_write(device, samples, 5, 2, 1, 44100), 0);
    // Pairs of bytes are swapped and the odd fifth byte goes out unchanged: {1,2,3,4,5} becomes
    // {2,1,4,3,5}.
    EXPECT_EQ(fake_oss()->played, (std::vector<unsigned char>{2, 1, 4, 3, 5}));

    // Elsewhere the bytes go out as they are.
    oss_output_delete(device);
    fake_oss_reset();
    add_card();
    reports.clear();
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(device->byte_swap, 0);
    unsigned char same[] = {1, 2, 3, 4};
    oss_output_write(device, same, 4, 2, 1, 44100);
    EXPECT_EQ(fake_oss()->played, (std::vector<unsigned char>{1, 2, 3, 4}));
}

// Actions and format values: the ioctls issued and the result, in step order.
TEST_F(OssOutput, SetControlActionsAndFormat)
{
    const struct {
        const char* what;
        int flags;
        OutputControl control;
        // The request given here fails with EIO for every call in that case.
        unsigned long fail;  // ioctl made to fail, 0 for none
        int result;
        // Flags by case: 0x200 reset, 0x400 pause, 0x1000 drain, 0x840 play and ports, 0x1 sample
        // size, 0x2 stereo, 0x4 rate, 0x8 master, 0x10 level.
        std::vector<std::string> log;
        std::vector<std::string> reports;
    } cases[] = {
        {"reset", 0x200, {}, 0, 0, {"ioctl /dev/dsp SNDCTL_DSP_RESET"}, {}},
        {"reset failing", 0x200, {}, SNDCTL_DSP_RESET, -1, {"ioctl /dev/dsp SNDCTL_DSP_RESET"},
         {"0 cannot reset device (EIO)"}},
        {"pause", 0x400, {}, 0, 0, {"ioctl /dev/dsp SNDCTL_DSP_POST"}, {}},
        {"pause failing", 0x400, {}, SNDCTL_DSP_POST, -1, {"ioctl /dev/dsp SNDCTL_DSP_POST"},
         {"0 cannot use SNDCTL_DSP_POST ioctl (EIO)"}},
        // Output not started yet: the drain starts it first.
        {"drain", 0x1000, {}, 0, 0,
         {ioctl_line("/dev/dsp", "SNDCTL_DSP_SETTRIGGER", PCM_ENABLE_OUTPUT), "ioctl /dev/dsp SNDCTL_DSP_SYNC"}, {}},
        {"drain failing", 0x1000, {}, SNDCTL_DSP_SYNC, -1,
         {ioctl_line("/dev/dsp", "SNDCTL_DSP_SETTRIGGER", PCM_ENABLE_OUTPUT), "ioctl /dev/dsp SNDCTL_DSP_SYNC"},
         {"0 cannot reset device (EIO)"}},
        {"play and ports do nothing", 0x840, {}, 0, 0, {}, {}},
        {"16-bit", 0x1, {2, 0, 0, 0, 0, 0, 0}, 0, 0, {ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_S16_LE)},
         {"1 using 16 bits signed format"}},
        {"8-bit on a mu-law device", 0x1, {1, 0, 0, 0, 0, 0, 0}, 0, 0,
         {ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_MU_LAW)}, {"1 using mu law format"}},
        {"sample size failing", 0x1, {2, 0, 0, 0, 0, 0, 0}, SNDCTL_DSP_SETFMT, -1,
         {ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_S16_LE)},
         {"1 using 16 bits signed format", "0 cannot set sample size (EIO)"}},
        {"a sample size the device is not asked for", 0x1, {3, 0, 0, 0, 0, 0, 0}, 0, -1, {}, {}},
        {"the first frame's format", 0x7, {2, 44100, 1, 0, 0, 0, 0}, 0, 0,
         {"ioctl /dev/dsp SNDCTL_DSP_RESET", ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_S16_LE),
          ioctl_line("/dev/dsp", "SNDCTL_DSP_STEREO", 1), ioctl_line("/dev/dsp", "SNDCTL_DSP_SPEED", 44100)},
         {"1 using 16 bits signed format"}},
        {"stereo without the rate", 0x2, {2, 44100, 0, 0, 0, 0, 0}, 0, -1,
         {"ioctl /dev/dsp SNDCTL_DSP_RESET", ioctl_line("/dev/dsp", "SNDCTL_DSP_STEREO", 0)}, {}},
        {"rate failing", 0x4, {2, 48000, 1, 0, 0, 0, 0}, SNDCTL_DSP_SPEED, -1,
         {"ioctl /dev/dsp SNDCTL_DSP_RESET", ioctl_line("/dev/dsp", "SNDCTL_DSP_SPEED", 48000)},
         {"0 cannot set sample rate (EIO)"}},
        {"master", 0x8, {0, 0, 0, 70, 0, 0, 0}, 0, 0, {ioctl_line("/dev/mixer", "SOUND_MIXER_WRITE_VOLUME", 70 | 70 << 8)},
         {}},
        {"master failing", 0x8, {0, 0, 0, 70, 0, 0, 0}, SOUND_MIXER_WRITE_VOLUME, -1,
         {ioctl_line("/dev/mixer", "SOUND_MIXER_WRITE_VOLUME", 70 | 70 << 8)}, {"0 cannot set master volume (EIO)"}},
        {"level failing", 0x10, {0, 0, 0, 0, 60, 0, 0}, SOUND_MIXER_WRITE_PCM, -1,
         {ioctl_line("/dev/mixer", "SOUND_MIXER_WRITE_PCM", 60 | 60 << 8)}, {"0 cannot set pcm volume (EIO)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_oss_reset();
        reports.clear();
        open_quietly();
        if (c.fail)
            fake_oss_fail_ioctl(static_cast<unsigned long>(c.fail), EIO);
        OutputControl control = c.control;
        EXPECT_EQ(oss_output_set_control(device, &control, c.flags), c.result);
        EXPECT_EQ(fake_oss()->log, c.log);
        std::vector<std::string> expected_reports;
        // "(EIO)" in an expected report stands for the reason text: the three letters inside the
        // parentheses are replaced by strerror(EIO).
        for (std::string r : c.reports) {
            size_t at = r.find("(EIO)");
            if (at != std::string::npos)
                r.replace(at + 1, 3, strerror(EIO));
            expected_reports.push_back(r);
        }
        EXPECT_EQ(reports, expected_reports);
        oss_output_delete(device);
        device = nullptr;
    }
}

TEST_F(OssOutput, EightBitWithoutMuLawIsUnsigned)
{
    add_card();
    // Without mu-law in the list, 8-bit goes out as AFMT_U8; accepted keeps its default of all
    // three formats, so the fake takes U8.
    fake_oss()->formats = AFMT_U8 | AFMT_S16_LE;
    ASSERT_EQ(open(), 0);
    fake_oss()->log.clear();
    reports.clear();
    EXPECT_EQ(set(0x1, {1, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(fake_oss()->log, std::vector<std::string>{ioctl_line("/dev/dsp", "SNDCTL_DSP_SETFMT", AFMT_U8)});
    EXPECT_EQ(reports, std::vector<std::string>{"1 using 8 bit unsigned format"});
}

// The PCM value written for a level at a stored balance, and what reading it
// back gives: the far side is scaled by the distance from the centre.
TEST_F(OssOutput, LevelAtBalance)
{
    const struct {
        int balance;
        int level;
        int left, right;
        int balance_read;  // trunc(100 * right / (left + right))
    } cases[] = {
        {25, 80, 80, 40, 33}, {75, 80, 40, 80, 66}, {50, 80, 80, 80, 50}, {0, 80, 80, 0, 0},
        {100, 80, 0, 80, 100}, {49, 100, 100, 98, 49}, {51, 100, 98, 100, 50},
        // 0.7f is 0.699999988; the product in single precision is 70.
        {35, 100, 100, 70, 41}, {10, 33, 33, 6, 15}, {50, 0, 0, 0, 10},
    };
    open_quietly();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance * 1000 + c.level);
        device->balance = c.balance;
        EXPECT_EQ(set(0x10, {0, 0, 0, 0, c.level, 0, 0}), 0);
        EXPECT_EQ(fake_oss()->mixer_pcm, c.left | c.right << 8);
        OutputControl read = {0, 0, 0, 0, -1, -1, -1};
        // Set to 10 so read.balance must come from the mixer; with 0 | 0 nothing can be derived
        // and the stored 10 comes back, as the last case expects.
        device->balance = 10;
        EXPECT_EQ(oss_output_get_control(device, &read, 0x30), 0);
        EXPECT_EQ(read.level, c.level);
        EXPECT_EQ(read.balance, c.balance_read);
        EXPECT_EQ(device->balance, c.balance_read);
        // Flags 0x30 leave the ports field untouched.
        EXPECT_EQ(read.ports, -1);
    }
}

TEST_F(OssOutput, GetControlReadsTheMixer)
{
    open_quietly();
    fake_oss()->mixer_volume = 30 | 70 << 8;
    fake_oss()->mixer_pcm = 90 | 45 << 8;
    OutputControl control = {0, 0, 0, -1, -1, -1, -1};
    // Master and level come back as 70 and 90, the larger side of each value here; balance is
    // trunc(100 * 45 / 135) = 33.
    EXPECT_EQ(oss_output_get_control(device, &control, 0x78), 0);
    EXPECT_EQ(control.master, 70);
    EXPECT_EQ(control.level, 90);
    EXPECT_EQ(control.balance, 33);
    EXPECT_EQ(control.ports, -1);

    fake_oss_fail_ioctl(SOUND_MIXER_READ_VOLUME, EIO);
    fake_oss_fail_ioctl(SOUND_MIXER_READ_PCM, EIO);
    device->balance = 60;
    control = {0, 0, 0, 11, 12, 13, 14};
    // Both reads fail: the result is -1, the record keeps its values, and balance stays the stored
    // 60.
    EXPECT_EQ(oss_output_get_control(device, &control, 0x38), -1);
    EXPECT_EQ(control.master, 11);
    EXPECT_EQ(control.level, 12);
    EXPECT_EQ(control.balance, 60);
    std::string eio = std::string(" (") + strerror(EIO) + ")";
    EXPECT_EQ(reports, (std::vector<std::string>{"0 cannot get master volume" + eio, "0 cannot set pcm volume" + eio}));
}

// Balance: master and level are read back from the mixer into the caller's
// record, then written again at the new balance.
TEST_F(OssOutput, BalanceRewritesMasterAndLevel)
{
    open_quietly();
    fake_oss()->mixer_volume = 64 | 60 << 8;
    fake_oss()->mixer_pcm = 80 | 80 << 8;
    OutputControl control = {0, 0, 0, 5, 5, 25, 0};
    // Master and level are read into control first (64 and 80). Master is written with both sides
    // equal, 64 | 64 << 8, and the PCM channel at balance 25 gets 80 | 40 << 8.
    EXPECT_EQ(oss_output_set_control(device, &control, 0x20), 0);
    EXPECT_EQ(control.master, 64);
    EXPECT_EQ(control.level, 80);
    EXPECT_EQ(device->balance, 25);
    EXPECT_EQ(fake_oss()->mixer_volume, 64 | 64 << 8);
    EXPECT_EQ(fake_oss()->mixer_pcm, 80 | 40 << 8);

    // A balance beyond 100 is taken as 100 rather than giving negative mixer values.
    control.balance = 200;
    // 200 is clamped to 100, so the left side is 0 and the right keeps 80.
    oss_output_set_control(device, &control, 0x20);
    EXPECT_EQ(device->balance, 100);
    EXPECT_EQ(fake_oss()->mixer_pcm, 0 | 80 << 8);
}

TEST_F(OssOutput, MuteKeepsTheLevelUntilUnmute)
{
    open_quietly();
    set(0x10, {0, 0, 0, 0, 60, 0, 0});
    // Mute (0x80) writes 0 to the PCM channel and keeps the previous value in saved_pcm.
    EXPECT_EQ(set(0x80, {}), 0);
    EXPECT_EQ(fake_oss()->mixer_pcm, 0);
    EXPECT_EQ(device->saved_pcm, 60 | 60 << 8);

    // Muted: a new level is only remembered, and reading gives it back.
    fake_oss()->log.clear();
    // While muted, a new level only replaces saved_pcm and sends nothing.
    EXPECT_EQ(set(0x10, {0, 0, 0, 0, 80, 0, 0}), 0);
    EXPECT_TRUE(fake_oss()->log.empty());
    EXPECT_EQ(fake_oss()->mixer_pcm, 0);
    OutputControl read = {};
    oss_output_get_control(device, &read, 0x10);
    EXPECT_EQ(read.level, 80);

    // A second mute does not overwrite the saved value with the silence.
    set(0x80, {});
    EXPECT_EQ(device->saved_pcm, 80 | 80 << 8);

    // Unmute (0x100) writes the saved value back; a second unmute, already unmuted, sends nothing.
    EXPECT_EQ(oss_output_set_control(device, nullptr, 0x100), 0);
    EXPECT_EQ(fake_oss()->mixer_pcm, 80 | 80 << 8);
    EXPECT_EQ(device->muted, 0);
    fake_oss()->log.clear();
    oss_output_set_control(device, nullptr, 0x100);
    EXPECT_TRUE(fake_oss()->log.empty());

    // Unmute failing is reported.
    oss_output_set_control(device, nullptr, 0x80);
    fake_oss_fail_ioctl(SOUND_MIXER_WRITE_PCM, EIO);
    reports.clear();
    EXPECT_EQ(oss_output_set_control(device, nullptr, 0x100), -1);
    EXPECT_EQ(reports, std::vector<std::string>{std::string("0 cannot unmute (") + strerror(EIO) + ")"});
}

TEST_F(OssOutput, WithoutAMixerVolumeControlsDoNothing)
{
    fake_oss_add("/dev/dsp");
    ASSERT_EQ(open(), 0);
    fake_oss()->log.clear();
    reports.clear();
    OutputControl control = {2, 44100, 1, 70, 60, 30, 1};
    // 0x1b8 combines master, level, balance, mute and unmute. Without a mixer, only the balance is
    // stored, the mute takes no effect, and nothing is sent or reported.
    EXPECT_EQ(oss_output_set_control(device, &control, 0x1b8), 0);
    EXPECT_EQ(device->balance, 30);
    EXPECT_EQ(device->muted, 0);
    control = {0, 0, 0, -1, -1, -1, -1};
    // Master and level keep the caller's -1; balance is the stored 30.
    EXPECT_EQ(oss_output_get_control(device, &control, 0x78), 0);
    EXPECT_EQ(control.master, -1);
    EXPECT_EQ(control.level, -1);
    EXPECT_EQ(control.balance, 30);
    EXPECT_TRUE(fake_oss()->log.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(OssOutput, ValueFlagsWithoutARecordAreRefused)
{
    open_quietly();
    // A value flag with a null record fails with -1 in both directions before anything is sent.
    EXPECT_EQ(oss_output_set_control(device, nullptr, 0x10), -1);
    EXPECT_EQ(oss_output_get_control(device, nullptr, 0x10), -1);
    EXPECT_TRUE(fake_oss()->log.empty());
}

TEST_F(OssOutput, OpenResetsBalanceAndMute)
{
    open_quietly();
    device->balance = 20;
    set(0x80, {});
    oss_output_close(device);
    // Reopening returns balance to 50, clears the mute and its saved value, and sets prefill back
    // to 0 until a format is set.
    ASSERT_EQ(oss_output_open(device), 0);
    EXPECT_EQ(device->balance, 50);
    EXPECT_EQ(device->muted, 0);
    EXPECT_EQ(device->saved_pcm, 0);
    EXPECT_EQ(device->prefill, 0);
}

}  // namespace
