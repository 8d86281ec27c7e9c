// A scripted stand-in for an OSS sound card, for machines without one.
//
// Linked into a test program, fake_oss.cpp defines open, open64, close, write,
// ioctl and poll; calls on the paths it owns (/dev/dsp*, /dev/mixer*, /dev/audio*,
// /proc/osfmach3/...) are answered from the script below, everything else
// goes to the C library. A descriptor handed out for a fake node is a real
// descriptor of /dev/null, so leaks show in /proc/self/fd. A forked child
// inherits the script as it was at the fork.
#pragma once

#include <string>
#include <vector>

struct FakeOss {
    int caps;            // answer of SNDCTL_DSP_GETCAPS
    int formats;         // answer of SNDCTL_DSP_GETFMTS
    int accepted;        // formats SNDCTL_DSP_SETFMT accepts; others are
                         // answered with the lowest accepted one
    int mixer_volume;    // SOUND_MIXER_*_VOLUME, left | right << 8
    int mixer_pcm;       // SOUND_MIXER_*_PCM
    int trigger;         // last SNDCTL_DSP_SETTRIGGER value, -1 before any
    int eagain_writes;   // writes still to answer with EAGAIN; -1 forever
    int write_errno;     // when not 0 every write fails with it
    int write_chunk;     // most bytes one write accepts; 0 = all
    int buffer_size;     // bytes the DSP holds while its output is off; 0 = no
                         // limit. Beyond it a non-blocking write answers
                         // EAGAIN; a blocking one would wait for ever: it is
                         // logged as "blocked" and fails with EIO.
    int held;            // bytes held while the output is off
    int polls;           // poll calls on the DSP
    int no_room_polls;   // polls on the DSP still to answer "no room" (a time-out); -1 forever
    std::vector<unsigned char> played;  // bytes accepted by the DSP
    std::vector<std::string> log;       // one line per call on a fake node
};

// The script; fake_oss_reset gives it its defaults: trigger capability,
// formats U8 | MU_LAW | S16_LE, all of them accepted, mixer values 0x4b4b
// (75 both sides), no nodes, no ioctl failures, an empty log.
FakeOss* fake_oss();
void fake_oss_reset();

// Makes path exist. open_errno 0: it opens; otherwise opening it fails with
// that errno (EACCES, EBUSY ...). Owned paths not added answer ENOENT.
void fake_oss_add(const char* path, int open_errno = 0);

// Makes the next `times` ioctls with this request (-1: every one) fail with err.
void fake_oss_fail_ioctl(unsigned long request, int err, int times = -1);

// Number of fake descriptors currently open.
int fake_oss_open_count();

// Log lines that begin with prefix, in order ("ioctl /dev/dsp SNDCTL_DSP_SETFMT").
std::vector<std::string> fake_oss_log_matching(const std::string& prefix);
