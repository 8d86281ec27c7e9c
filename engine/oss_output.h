// The OSS output module: plays PCM on an Open Sound System device (/dev/dsp
// and its siblings) and drives the mixer (/dev/mixer ...) for the master
// volume, the PCM level, the balance and muting. Takes the default output
// name (NULL or empty) and every name beginning with "/dev/". Reports go to
// the debug callback with the module id as the source.
#pragma once

#include "decoder.h"

// Output caps bits that an open OSS device announces besides the sample
// formats (OUTPUT_CAPS_16BIT, OUTPUT_CAPS_MULAW, OSS_CAPS_U8).
enum {
    OSS_CAPS_MASTER = 0x1,         // mixer: master volume
    OSS_CAPS_LEVEL = 0x2,          // mixer: PCM level
    OSS_CAPS_BALANCE = 0x4,        // mixer: balance
    OSS_CAPS_FIXED = 0x1c7ff80,    // bits 7 to 18 and 22 to 24 (0x400000: muting)
    OSS_CAPS_U8 = 0x80000,         // takes unsigned 8-bit samples
};

// The instance made by oss_output_new.
struct OssDevice {
    int module_id;             // source of every report
    const char* name;          // the decoder's copy of the output name
    ModuleCallbacks* callbacks;
    int* reserved;             // not used
    int dsp_fd;                // the open DSP device (non-blocking), -1 while closed
    int mixer_fd;              // the mixer device, -1 when none is open
    int balance;               // 0..100, 50 centre; 50 after open
    int muted;                 // 1 while muted
    int saved_pcm;             // PCM mixer value (left | right << 8) kept while muted
    int caps;                  // output caps bits collected at open
    int byte_swap;             // 1 on a MkLinux host: 16-bit words are swapped before output
    int use_trigger;           // 1 when the DSP offers DSP_CAP_TRIGGER
    int prefill;               // bytes to write before output starts: 0 not armed, > 0 counting,
                               // -1 once the device has taken the start
    int start_when_full;       // 1 from the prefill's start to the next full buffer, which gets the
                               // start once more (an emulation given the start while it held
                               // nothing may wait for more than it can hold)
};

// Fills probe, query, new_device, delete_device, open, close, write,
// set_control, get_control and get_caps of `table`; get_buffer is NULL and
// the reserved slot is left as it is. Returns 0.
int oss_output_module_register(OutputModule* table);

// The slots, also callable directly. See the OutputModule contract in decoder.h.

// 0 for NULL, "" and names beginning with "/dev/"; -1 otherwise.
int oss_output_probe(const char* name);
// Module "OSS Sound Driver Interface", "Version 1.4"; four devices.
int oss_output_query(ModuleQueryInfo* info, int flags);
// CV_ERROR_OUT_OF_MEMORY (nothing stored), else stores the instance and 0.
int oss_output_new(void** device_out, const char* name, int module_id, ModuleCallbacks* callbacks, int* reserved);
// Frees the instance (NULL allowed), closing descriptors still open.
int oss_output_delete(void* device);
// Opens the mixer (optional) and the DSP and negotiates the format: 0, or
// CV_ERROR_DEVICE_NOT_FOUND, CV_ERROR_PERMISSION_DENIED, CV_ERROR_DEVICE_BUSY,
// CV_ERROR_OPEN_FAILED with no descriptor left open.
int oss_output_open(void* device);
// Closes the DSP and the mixer; the instance can be opened again. 0.
int oss_output_close(void* device);
// Writes byte_count bytes (swapping 16-bit words in place on MkLinux); the
// further arguments are not read. The descriptor does not block: a full
// device (a write refused with EAGAIN or taken only in part) is waited for,
// up to 50 ms per attempt, before the next write. It gets the start of its
// output (the trigger) while the prefill is not written yet, and again only
// after 200 ms without room. 0, or -1 with an error report when the device
// fails or stops taking data (more than 100 attempts in one call that moved
// nothing).
int oss_output_write(void* device, void* samples, int byte_count, int bytes_per_sample, int stereo,
                     int sample_rate);
// Applies the OUTPUT_CONTROL_* values and actions in flags; 0 or -1.
int oss_output_set_control(void* device, OutputControl* control, int flags);
// Reads master, level and balance for their flags; ports are not filled. 0 or -1.
int oss_output_get_control(void* device, OutputControl* control, int flags);
// The caps bits collected at open.
int oss_output_get_caps(void* device);
