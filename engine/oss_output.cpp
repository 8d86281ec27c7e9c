// The OSS output module.
#include "oss_output.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errors.h"

// SNDCTL_DSP_SETFRAGMENT argument: up to 0x7fff fragments of 2^13 = 8192 bytes.
static const int OSS_FRAGMENTS = 0x7fff000d;
// Attempts of one write call that may move no bytes before it gives up.
static const int OSS_STALLED_WRITES = 100;
// How long one attempt of a write waits for room in the device, in ms. The
// descriptor does not block, so that a device that stops taking data (or
// whose output never starts) ends the write after the stalled-write limit.
static const int OSS_ROOM_WAIT_MS = 50;
// Waits in a row without room after which a playing device gets its start
// again (OSS_RESTART_WAITS x OSS_ROOM_WAIT_MS = 200 ms; a sound server's
// emulation that plays leaves no more than two waits in a row without room).
static const int OSS_RESTART_WAITS = 4;
// Its existence marks a MkLinux host, whose device wants the bytes of 16-bit
// samples swapped.
static const char OSS_MKLINUX_FILE[] = "/proc/osfmach3/version";

static const ModuleDeviceText oss_output_devices[] = {
    {"/dev/dsp", "default pcm audio output device", MODULE_DEVICE_DEFAULT},
    {"/dev/dsp0", "first pcm audio output device", 0},
    {"/dev/dsp1", "second pcm audio output device", 0},
    {"/dev/*", "any pcm audio output device", MODULE_DEVICE_PATTERN},
};

static const char* const oss_dsp_names[] = {"/dev/dsp", "/dev/dsp0", "/dev/dsp1"};
static const char* const oss_mixer_names[] = {"/dev/mixer", "/dev/mixer0", "/dev/mixer1"};

// One debug report of the instance; the reason defaults to the empty text.
static void oss_report(const OssDevice* oss, int level, const char* message, const char* reason = "")
{
    module_report_debug(oss->callbacks, oss->module_id, level, message, reason);
}

// A debug report whose reason is the text of the current errno.
static void oss_report_errno(const OssDevice* oss, int level, const char* message)
{
    oss_report(oss, level, message, strerror(errno));
}

static int oss_ioctl(int fd, unsigned long request, int* value)
{
    return ioctl(fd, request, value);
}

// Clamps a mixer setting to 0..100, the range of one OSS mixer channel.
static int oss_percent(int value)
{
    return value < 0 ? 0 : value > 100 ? 100 : value;
}

int oss_output_probe(const char* name)
{
    if (!name || !*name || strncmp(name, "/dev/", 5) == 0)
        return 0;
    return -1;
}

int oss_output_query(ModuleQueryInfo* info, int flags)
{
    return module_query_answer(info, flags, "OSS Sound Driver Interface", "Version 1.4", oss_output_devices,
                               sizeof oss_output_devices / sizeof oss_output_devices[0]);
}

int oss_output_new(void** device_out, const char* name, int module_id, ModuleCallbacks* callbacks, int* reserved)
{
    OssDevice* oss = static_cast<OssDevice*>(calloc(1, sizeof(OssDevice)));
    if (!oss)
        return CV_ERROR_OUT_OF_MEMORY;
    oss->module_id = module_id;
    oss->name = name;
    oss->callbacks = callbacks;
    oss->reserved = reserved;
    oss->dsp_fd = -1;
    oss->mixer_fd = -1;
    oss->balance = 50;
    int probe = open(OSS_MKLINUX_FILE, O_RDONLY);
    if (probe >= 0) {
        close(probe);
        oss_report(oss, 1, "host running MkLinux, will swap samples");
        oss->byte_swap = 1;
    }
    if (device_out)
        *device_out = oss;
    else
        free(oss);
    return 0;
}

int oss_output_delete(void* device)
{
    if (device)
        oss_output_close(device);
    free(device);
    return 0;
}

// Open step 1: the first mixer that exists, or -1 with the reports.
static int oss_open_mixer(OssDevice* oss)
{
    char message[64];
    const char* tried = oss_mixer_names[0];
    int error = ENOENT;
    for (const char* name : oss_mixer_names) {
        tried = name;
        int fd = open(name, O_RDWR);
        if (fd >= 0)
            return fd;
        error = errno;
        if (error != ENOENT)
            break;
        snprintf(message, sizeof message, "mixer device %s does not exist", name);
        oss_report(oss, 0, message);
    }
    if (error == ENOENT) {
        oss_report(oss, 0, "volume/balance control disabled", "no mixer device found");
    } else {
        snprintf(message, sizeof message, "cannot open mixer device %s", tried);
        oss_report(oss, 0, message, strerror(error));
    }
    return -1;
}

// Open step 2: the named device, or the first of the default ones that
// exists. On failure -1 with errno kept and *tried the name tried last.
static int oss_open_dsp(OssDevice* oss, const char** tried)
{
    if (oss->name && *oss->name) {
        *tried = oss->name;
        return open(oss->name, O_WRONLY);
    }
    char message[64];
    for (const char* name : oss_dsp_names) {
        *tried = name;
        int fd = open(name, O_WRONLY);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        snprintf(message, sizeof message, "audio device %s does not exist", name);
        oss_report(oss, 0, message);
        errno = ENOENT;
    }
    return -1;
}

// Open step 7: the sample formats the device offers, and the provisional one.
static void oss_negotiate_format(OssDevice* oss, int fd)
{
    int formats = 0;
    if (oss_ioctl(fd, SNDCTL_DSP_GETFMTS, &formats) < 0) {
        oss_report_errno(oss, 1, "cannot get supported formats");
        oss->caps |= OSS_CAPS_U8 | OUTPUT_CAPS_MULAW | OUTPUT_CAPS_16BIT;
        static const int fallbacks[] = {AFMT_S16_LE, AFMT_MU_LAW, AFMT_U8};
        for (int format : fallbacks)
            if (oss_ioctl(fd, SNDCTL_DSP_SETFMT, &format) >= 0)
                return;
        oss_report(oss, 1, "cannot set any known format");
        return;
    }
    int best = AFMT_U8;
    if (formats & AFMT_U8) {
        oss->caps |= OSS_CAPS_U8;
        best = AFMT_U8;
    }
    if (formats & AFMT_MU_LAW) {
        oss->caps |= OUTPUT_CAPS_MULAW;
        best = AFMT_MU_LAW;
    }
    if (formats & (AFMT_S16_LE | AFMT_S16_BE)) {
        oss->caps |= OUTPUT_CAPS_16BIT;
        best = AFMT_S16_LE;
    }
    if (oss_ioctl(fd, SNDCTL_DSP_SETFMT, &best) < 0) {
        oss_report(oss, 1, "cannot set best format");
        return;
    }
    const char* chosen = best == AFMT_MU_LAW ? "mu law"
                         : best == AFMT_U8   ? "8 bits unsigned"
                         : best == AFMT_S16_LE ? "16 bits signed"
                                               : "unspecified";
    oss_report(oss, 1, "best format selected", chosen);
}

int oss_output_open(void* device)
{
    OssDevice* oss = static_cast<OssDevice*>(device);
    if (!oss)
        return CV_ERROR_INTERNAL;
    if (oss->dsp_fd >= 0 || oss->mixer_fd >= 0)
        oss_output_close(oss);

    oss->mixer_fd = oss_open_mixer(oss);
    oss->caps = oss->mixer_fd >= 0 ? OSS_CAPS_MASTER | OSS_CAPS_LEVEL | OSS_CAPS_BALANCE : 0;

    const char* tried = nullptr;
    int fd = oss_open_dsp(oss, &tried);
    if (fd < 0) {
        int error = errno;
        if (oss->mixer_fd >= 0) {
            close(oss->mixer_fd);
            oss->mixer_fd = -1;
        }
        switch (error) {
        case ENOENT:
            oss_report(oss, 0, "no audio device found");
            return CV_ERROR_DEVICE_NOT_FOUND;
        case EACCES:
            oss_report(oss, 0, "access denied");
            return CV_ERROR_PERMISSION_DENIED;
        case EBUSY:
            oss_report(oss, 0, "audio device busy");
            return CV_ERROR_DEVICE_BUSY;
        default: {
            char message[300];
            snprintf(message, sizeof message, "cannot open audio device %s", tried);
            oss_report(oss, 0, message, strerror(error));
            return CV_ERROR_OPEN_FAILED;
        }
        }
    }

    // Writes wait for room with poll (see oss_output_write), never in write(2).
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);

    int fragments = OSS_FRAGMENTS;
    if (oss_ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &fragments) < 0)
        oss_report_errno(oss, 1, "cannot set fragment size");

    oss->caps |= OSS_CAPS_FIXED;
    oss->use_trigger = 0;
    oss->prefill = 0;
    oss->start_when_full = 0;

    int dsp_caps = 0;
    if (oss_ioctl(fd, SNDCTL_DSP_GETCAPS, &dsp_caps) < 0) {
        oss_report_errno(oss, 1, "cannot get device caps");
    } else if (dsp_caps & DSP_CAP_TRIGGER) {
        oss->use_trigger = 1;
        int trigger = ~PCM_ENABLE_OUTPUT;
        if (oss_ioctl(fd, SNDCTL_DSP_SETTRIGGER, &trigger) < 0)
            oss_report(oss, 1, "cannot set trigger");
    }

    oss_negotiate_format(oss, fd);

    oss->dsp_fd = fd;
    oss->balance = 50;
    oss->muted = 0;
    oss->saved_pcm = 0;
    return 0;
}

int oss_output_close(void* device)
{
    OssDevice* oss = static_cast<OssDevice*>(device);
    if (!oss)
        return 0;
    if (oss->dsp_fd >= 0)
        close(oss->dsp_fd);
    if (oss->mixer_fd >= 0)
        close(oss->mixer_fd);
    oss->dsp_fd = -1;
    oss->mixer_fd = -1;
    return 0;
}

// Starts the output that the trigger held back; once the device has taken
// the start, the prefill is over.
static void oss_enable_output(OssDevice* oss)
{
    int trigger = PCM_ENABLE_OUTPUT;
    if (oss_ioctl(oss->dsp_fd, SNDCTL_DSP_SETTRIGGER, &trigger) == 0)
        oss->prefill = -1;
}

// A write that failed for good: reported as an error, -1.
static int oss_write_failed(const OssDevice* oss, const char* message, const char* reason)
{
    module_report_error(oss->callbacks, oss->module_id, CV_ERROR_WRITE_FAILED, message, reason);
    return -1;
}

// Exchanges the two bytes of each 16-bit word (MkLinux).
static void oss_swap_bytes(unsigned char* bytes, int count)
{
    for (int i = 0; i + 1 < count; i += 2) {
        unsigned char low = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = low;
    }
}

// Waits up to OSS_ROOM_WAIT_MS for room in a full device; *waited counts the
// waits in a row that ended without room. A device full before the prefill
// is written must start playing, and the first full buffer after the
// prefill's start gets the start once more. Beyond that a playing device
// gets it again only after OSS_RESTART_WAITS waits without room (a sound
// server's emulation may hold its stream back), never with every full
// buffer: there a start first waits until the device has played all it holds.
static void oss_wait_for_room(OssDevice* oss, int* waited)
{
    if (oss->use_trigger && (oss->prefill != -1 || oss->start_when_full || *waited == OSS_RESTART_WAITS)) {
        oss_enable_output(oss);
        oss->start_when_full = 0;
        *waited = 0;
    }
    pollfd p = {oss->dsp_fd, POLLOUT, 0};
    *waited = poll(&p, 1, OSS_ROOM_WAIT_MS) == 0 ? *waited + 1 : 0;
}

int oss_output_write(void* device, void* samples, int byte_count, int, int, int)
{
    OssDevice* oss = static_cast<OssDevice*>(device);
    if (!oss || oss->dsp_fd < 0)
        return -1;
    if (byte_count <= 0 || !samples)
        return 0;
    unsigned char* bytes = static_cast<unsigned char*>(samples);
    if (oss->byte_swap)
        oss_swap_bytes(bytes, byte_count);
    if (oss->use_trigger && oss->prefill > 0) {
        oss->prefill -= byte_count;
        if (oss->prefill <= 0) {
            oss_enable_output(oss);
            oss->start_when_full = 1;
        }
    }
    // One write per frame while the device has room. A full device (one that
    // refused a write or took only part of it) is waited for before the next
    // attempt, not asked again at once.
    int stalled = 0;  // attempts of this call that moved no bytes
    int waited = 0;
    bool full = false;
    while (byte_count > 0) {
        if (full)
            oss_wait_for_room(oss, &waited);
        ssize_t written = write(oss->dsp_fd, bytes, static_cast<size_t>(byte_count));
        if (written < 0 && errno != EAGAIN)
            return oss_write_failed(oss, "cannot write to audio device", strerror(errno));
        full = true;
        if (written <= 0) {
            if (stalled > OSS_STALLED_WRITES)
                return oss_write_failed(oss, "audio device takes no data", "");
            stalled++;
            continue;
        }
        waited = 0;
        bytes += written;
        byte_count -= static_cast<int>(written);
    }
    return 0;
}

// An ioctl of a control step: on failure the report with the errno text and -1.
static int oss_control_ioctl(OssDevice* oss, int fd, unsigned long request, int value, const char* failure)
{
    if (oss_ioctl(fd, request, &value) < 0) {
        oss_report_errno(oss, 0, failure);
        return -1;
    }
    return 0;
}

// The PCM mixer value of level lv at balance b: the far side is scaled down
// by the distance from the centre, in single precision.
static int oss_pcm_value(int lv, int b)
{
    int left = lv;
    int right = lv;
    if (b <= 49) {
        float f = static_cast<float>(b * 0.02);
        right = static_cast<int>(lv * f);
    } else {
        float f = static_cast<float>((100 - b) * 0.02);
        left = static_cast<int>(lv * f);
    }
    return left | right << 8;
}

// Device actions: reset (also for a new stereo flag or rate), pause (post)
// and drain (sync). 0, or -1 when the device refused one of them.
static int oss_device_actions(OssDevice* oss, int flags)
{
    int result = 0;
    if (flags & (OUTPUT_CONTROL_RESET | OUTPUT_CONTROL_STEREO | OUTPUT_CONTROL_SAMPLE_RATE)) {
        if (oss_ioctl(oss->dsp_fd, SNDCTL_DSP_RESET, nullptr) < 0) {
            oss_report_errno(oss, 0, "cannot reset device");
            result = -1;
        }
    }
    if (flags & OUTPUT_CONTROL_PAUSE) {
        if (oss_ioctl(oss->dsp_fd, SNDCTL_DSP_POST, nullptr) < 0) {
            oss_report_errno(oss, 0, "cannot use SNDCTL_DSP_POST ioctl");
            result = -1;
        }
    }
    if (flags & OUTPUT_CONTROL_DRAIN) {
        // Output still held back for the prefill (a sound shorter than it)
        // would never play: start it, so that the drain plays what is queued.
        if (oss->use_trigger && oss->prefill != -1)
            oss_enable_output(oss);
        if (oss_ioctl(oss->dsp_fd, SNDCTL_DSP_SYNC, nullptr) < 0) {
            oss_report_errno(oss, 0, "cannot reset device");
            result = -1;
        }
    }
    return result;
}

// The sample format of the device: sample size, stereo flag and rate (which
// arms the prefill once per open). 0 or -1.
static int oss_device_format(OssDevice* oss, const OutputControl* control, int flags)
{
    int result = 0;
    if (flags & OUTPUT_CONTROL_BYTES_PER_SAMPLE) {
        int format = -1;
        if (control->bytes_per_sample == 1 && (oss->caps & OUTPUT_CAPS_MULAW)) {
            format = AFMT_MU_LAW;
            oss_report(oss, 1, "using mu law format");
        } else if (control->bytes_per_sample == 1) {
            format = AFMT_U8;
            oss_report(oss, 1, "using 8 bit unsigned format");
        } else if (control->bytes_per_sample == 2) {
            format = AFMT_S16_LE;
            oss_report(oss, 1, "using 16 bits signed format");
        } else {
            result = -1;
        }
        if (format >= 0 && oss_control_ioctl(oss, oss->dsp_fd, SNDCTL_DSP_SETFMT, format, "cannot set sample size") < 0)
            result = -1;
    }
    if (flags & OUTPUT_CONTROL_STEREO) {
        if (!(flags & OUTPUT_CONTROL_SAMPLE_RATE))
            result = -1;
        if (oss_control_ioctl(oss, oss->dsp_fd, SNDCTL_DSP_STEREO, control->stereo, "cannot set stereo") < 0)
            result = -1;
    }
    if (flags & OUTPUT_CONTROL_SAMPLE_RATE) {
        if (oss_control_ioctl(oss, oss->dsp_fd, SNDCTL_DSP_SPEED, control->sample_rate, "cannot set sample rate") < 0)
            result = -1;
        if (oss->prefill == 0)
            oss->prefill = (control->stereo + 1) * control->sample_rate / 4;
    }
    return result;
}

// The mixer: master volume, and the PCM level at the stored balance (kept
// aside while muted). 0 or -1; nothing without a mixer.
static int oss_mixer_levels(OssDevice* oss, const OutputControl* control, int flags)
{
    if (oss->mixer_fd < 0)
        return 0;
    int result = 0;
    if (flags & OUTPUT_CONTROL_MASTER) {
        int master = oss_percent(control->master);
        if (oss_control_ioctl(oss, oss->mixer_fd, SOUND_MIXER_WRITE_VOLUME, master | master << 8,
                              "cannot set master volume") < 0)
            result = -1;
    }
    if (flags & OUTPUT_CONTROL_LEVEL) {
        int pcm = oss_pcm_value(oss_percent(control->level), oss->balance);
        if (oss->muted)
            oss->saved_pcm = pcm;
        else if (oss_control_ioctl(oss, oss->mixer_fd, SOUND_MIXER_WRITE_PCM, pcm, "cannot set pcm volume") < 0)
            result = -1;
    }
    return result;
}

// Mutes (the PCM level goes aside and the mixer to 0; errors unreported) or
// unmutes (the level comes back); 0 or -1.
static int oss_mixer_mute(OssDevice* oss, bool mute)
{
    if (oss->mixer_fd < 0 || oss->muted == (mute ? 1 : 0))
        return 0;
    oss->muted = mute ? 1 : 0;
    if (!mute)
        return oss_control_ioctl(oss, oss->mixer_fd, SOUND_MIXER_WRITE_PCM, oss->saved_pcm, "cannot unmute");
    oss_ioctl(oss->mixer_fd, SOUND_MIXER_READ_PCM, &oss->saved_pcm);
    int silence = 0;
    oss_ioctl(oss->mixer_fd, SOUND_MIXER_WRITE_PCM, &silence);
    return 0;
}

int oss_output_set_control(void* device, OutputControl* control, int flags)
{
    OssDevice* oss = static_cast<OssDevice*>(device);
    const int values = OUTPUT_CONTROL_BYTES_PER_SAMPLE | OUTPUT_CONTROL_STEREO | OUTPUT_CONTROL_SAMPLE_RATE |
                       OUTPUT_CONTROL_MASTER | OUTPUT_CONTROL_LEVEL | OUTPUT_CONTROL_BALANCE;
    if (!oss || (!control && (flags & values)))
        return -1;
    // In this order: actions, unmute, format, levels, balance, mute.
    int result = oss_device_actions(oss, flags);
    if ((flags & OUTPUT_CONTROL_UNMUTE) && oss_mixer_mute(oss, false) < 0)
        result = -1;
    if (oss_device_format(oss, control, flags) < 0)
        result = -1;
    if (oss_mixer_levels(oss, control, flags) < 0)
        result = -1;
    if (flags & OUTPUT_CONTROL_BALANCE) {
        // Master and level are read back from the mixer and written again at
        // the new balance; neither result counts.
        int balance = oss_percent(control->balance);
        oss_output_get_control(oss, control, OUTPUT_CONTROL_MASTER | OUTPUT_CONTROL_LEVEL);
        oss->balance = balance;
        control->balance = balance;
        oss_mixer_levels(oss, control, OUTPUT_CONTROL_MASTER | OUTPUT_CONTROL_LEVEL);
    }
    if (flags & OUTPUT_CONTROL_MUTE)
        oss_mixer_mute(oss, true);
    return result;
}

int oss_output_get_control(void* device, OutputControl* control, int flags)
{
    OssDevice* oss = static_cast<OssDevice*>(device);
    if (!oss || !control)
        return -1;
    int result = 0;
    bool mixer = oss->mixer_fd >= 0;
    if ((flags & OUTPUT_CONTROL_MASTER) && mixer) {
        int volume = 0;
        if (oss_ioctl(oss->mixer_fd, SOUND_MIXER_READ_VOLUME, &volume) < 0) {
            oss_report_errno(oss, 0, "cannot get master volume");
            result = -1;
        } else {
            int left = volume & 0xff;
            int right = volume >> 8 & 0xff;
            control->master = left > right ? left : right;
        }
    }
    if ((flags & OUTPUT_CONTROL_LEVEL) && mixer) {
        int pcm = oss->saved_pcm;
        if (!oss->muted && oss_ioctl(oss->mixer_fd, SOUND_MIXER_READ_PCM, &pcm) < 0) {
            oss_report_errno(oss, 0, "cannot set pcm volume");
            result = -1;
        } else {
            int left = pcm & 0xff;
            int right = pcm >> 8 & 0xff;
            if (left == 0 && right == 0) {
                control->level = 0;
            } else {
                oss->balance = static_cast<int>(static_cast<float>(100.0 * right / (left + right)));
                control->level = left > right ? left : right;
            }
        }
    }
    if (flags & OUTPUT_CONTROL_BALANCE)
        control->balance = oss->balance;
    return result;
}

int oss_output_get_caps(void* device)
{
    OssDevice* oss = static_cast<OssDevice*>(device);
    return oss ? oss->caps : 0;
}

int oss_output_module_register(OutputModule* table)
{
    table->probe = oss_output_probe;
    table->query = oss_output_query;
    table->new_device = oss_output_new;
    table->delete_device = oss_output_delete;
    table->open = oss_output_open;
    table->close = oss_output_close;
    table->write = oss_output_write;
    table->get_buffer = nullptr;
    table->set_control = oss_output_set_control;
    table->get_control = oss_output_get_control;
    table->get_caps = oss_output_get_caps;
    return 0;
}
