// The decoder object: one input and one output, each served by a module taken
// from a registry of module tables, and the per-frame step that decodes one
// MPEG audio frame and hands its PCM to the output.
//
// Modules are tables of functions. Input modules turn a name (file name, URL)
// into bytes; output modules take PCM. Every module instance ("device") is made
// by the module's new_device and freed by its delete_device; the decoder keeps
// it in its DecoderInput or DecoderOutput. Misuse (a call in the wrong state, a
// missing module) is reported through the debug callback at level 0 with the
// message "internal error" and a detail, and gives CV_ERROR_INTERNAL.
#pragma once

#include <cstdint>

#include "frame_guard.h"
#include "mpeg_header.h"

struct Decoder;

// Types of the frame reader, synthesis and layer decoders; see decoder_frame.h.
struct BitStream;
struct SynthFilter;
struct LayerState;

// ---------------------------------------------------------------------------
// Module callbacks: how modules and the decoder report to their user (the
// engine process). Any slot may be NULL; callers test before calling; results
// are ignored. `source` is the module id the reporter received in new_device;
// the decoder itself reports with source 0.

typedef int (*ModuleProgressFunction)(void* user, int source, int code, int value, const char* message);
// level: 0 for internal errors, higher for chattier text. reason may be NULL.
typedef int (*ModuleDebugFunction)(void* user, int source, int level, const char* message, const char* reason);
// code: an engine error code. reason may be NULL.
typedef int (*ModuleErrorFunction)(void* user, int source, int code, const char* message, const char* reason);

struct ModuleCallbacks {
    void* user;
    ModuleProgressFunction progress;
    ModuleDebugFunction debug;
    ModuleErrorFunction error;
};

// Report helpers for modules: call the matching callback when `callbacks` and
// that callback are present; otherwise do nothing. Return 0.
int module_report_progress(const ModuleCallbacks* callbacks, int source, int code, int value, const char* message);
int module_report_debug(const ModuleCallbacks* callbacks, int source, int level, const char* message,
                        const char* reason);
int module_report_error(const ModuleCallbacks* callbacks, int source, int code, const char* message,
                        const char* reason);

// ---------------------------------------------------------------------------
// Module queries.

enum {
    MODULE_QUERY_NAME = 0x1,          // the module's name and description (a version text)
    MODULE_QUERY_DEVICE_COUNT = 0x2,  // the number of devices, into `index`
    MODULE_QUERY_DEVICE = 0x4,        // device `index`: name, description, flags (only when 0x1 is clear)
};

enum {
    MODULE_DEVICE_PATTERN = 0x1,  // the device name is a pattern such as "*"
    MODULE_DEVICE_DEFAULT = 0x2,  // the default device
};

enum { MODULE_QUERY_TEXT_SIZE = 256 };

struct ModuleQueryInfo {
    int index;   // in: device index for MODULE_QUERY_DEVICE; out: device count for MODULE_QUERY_DEVICE_COUNT
    int flags;   // out for MODULE_QUERY_DEVICE: MODULE_DEVICE_* bits
    char name[MODULE_QUERY_TEXT_SIZE];         // NUL-terminated
    char description[MODULE_QUERY_TEXT_SIZE];  // NUL-terminated
};

// One device of a module, as its query reports it.
struct ModuleDeviceText {
    const char* name;
    const char* description;
    int flags;  // MODULE_DEVICE_*
};

// Answers a query from fixed texts (cut to the fields): MODULE_QUERY_NAME the
// module's name and description; MODULE_QUERY_DEVICE_COUNT `device_count`;
// MODULE_QUERY_DEVICE (only when MODULE_QUERY_NAME is clear) device
// info->index, CV_ERROR_INVALID_PARAMETERS outside the table. Else 0.
int module_query_answer(ModuleQueryInfo* info, int flags, const char* name, const char* description,
                        const ModuleDeviceText* devices, int device_count);

// ---------------------------------------------------------------------------
// Input modules. `device` is the module's own instance.

struct InputModule {
    // 0 when the module takes `name` (file name or URL; may be NULL or empty).
    int (*probe)(const char* name);
    // Fills `info` for the MODULE_QUERY_* flags; 0, or CV_ERROR_INVALID_PARAMETERS
    // for a device index out of range. May be NULL.
    int (*query)(ModuleQueryInfo* info, int flags);
    // Creates an instance for `name` and stores it in *device_out, only on
    // success. Keeps `name` (the decoder's copy, valid until the module is
    // deselected), `module_id` (its report source) and `callbacks`. `reserved`
    // points to an int of the decoder. 0, CV_ERROR_OUT_OF_MEMORY, or
    // CV_ERROR_INVALID_PARAMETERS for a NULL or empty name. Mandatory.
    int (*new_device)(void** device_out, const char* name, int module_id, ModuleCallbacks* callbacks,
                      int* reserved);
    // Frees the instance. Mandatory.
    int (*delete_device)(void* device);
    // Opens the named input: 0 or a negative code. Mandatory.
    int (*open)(void* device);
    // Closes it. Mandatory.
    int (*close)(void* device);
    // Reads n bytes: a positive count (taken as n), 0 at the end of the input,
    // or a negative code. Mandatory.
    int (*read)(void* device, void* buffer, int n);
    // Moves to an absolute byte offset; called only when can_seek said yes.
    // May be NULL (the input cannot seek).
    int (*seek)(void* device, int offset);
    // Bit 0 set when the open input can seek; asked after each open. May be NULL.
    int (*can_seek)(void* device);
    // The input's size in bytes, 0 when unknown. May be NULL.
    int (*get_size)(void* device);
    void (*reserved)(void);  // never called
};

// ---------------------------------------------------------------------------
// Output modules.

// Output control flags: values (the fields of OutputControl) and actions.
enum {
    OUTPUT_CONTROL_BYTES_PER_SAMPLE = 0x1,
    OUTPUT_CONTROL_STEREO = 0x2,
    OUTPUT_CONTROL_SAMPLE_RATE = 0x4,
    OUTPUT_CONTROL_MASTER = 0x8,
    OUTPUT_CONTROL_LEVEL = 0x10,
    OUTPUT_CONTROL_BALANCE = 0x20,
    OUTPUT_CONTROL_PORTS = 0x40,
    OUTPUT_CONTROL_MUTE = 0x80,
    OUTPUT_CONTROL_UNMUTE = 0x100,
    OUTPUT_CONTROL_RESET = 0x200,
    OUTPUT_CONTROL_PAUSE = 0x400,
    OUTPUT_CONTROL_PLAY = 0x800,
    OUTPUT_CONTROL_DRAIN = 0x1000,
};

// Output caps bits that the decoder reads; every other bit is passed on to the
// front end uninterpreted. An output without get_caps has caps -1 (all bits).
enum {
    OUTPUT_CAPS_MULAW = 0x100000,  // takes 8-bit mu-law
    OUTPUT_CAPS_16BIT = 0x200000,  // takes 16-bit signed samples in host byte order
};

// The output channels setting (DecoderOutput::channels).
enum {
    OUTPUT_CHANNELS_STEREO = 0,
    OUTPUT_CHANNELS_LEFT = 1,
    OUTPUT_CHANNELS_RIGHT = 2,
    OUTPUT_CHANNELS_MIX = 3,
};

// Channel mask given to the frame driver: which decoded channels go where.
enum {
    CHANNEL_MASK_LEFT = 0x1,
    CHANNEL_MASK_RIGHT = 0x2,
    CHANNEL_MASK_MIX = 0x4,          // (L + R) / 2 into one channel
    CHANNEL_MASK_INTERLEAVED = 0x8,  // left and right interleaved
};

struct OutputControl {
    int bytes_per_sample;  // 1 or 2
    int sample_rate;       // Hz
    int stereo;            // 0 or 1
    int master;            // 0 to 100
    int level;             // PCM level, 0 to 100
    int balance;           // 0 to 100, 50 centre
    int ports;             // 1 line out, 2 speaker, 4 headphone
};

struct OutputModule {
    // 0 when the module takes this output name (may be NULL or empty).
    int (*probe)(const char* name);
    // As for inputs. May be NULL.
    int (*query)(ModuleQueryInfo* info, int flags);
    // As for inputs. Mandatory.
    int (*new_device)(void** device_out, const char* name, int module_id, ModuleCallbacks* callbacks,
                      int* reserved);
    int (*delete_device)(void* device);  // Mandatory.
    int (*open)(void* device);           // Mandatory.
    int (*close)(void* device);          // Mandatory.
    // Plays or stores byte_count bytes of PCM, left/right interleaved when
    // stereo is 1: 16-bit signed host-order samples when bytes_per_sample is 2,
    // else one byte per sample (mu-law when the caps have OUTPUT_CAPS_MULAW but
    // not OUTPUT_CAPS_16BIT, else unsigned 8-bit). A negative result means the
    // samples were not all taken (the module says why through its callbacks);
    // any other result counts as written. Mandatory.
    int (*write)(void* device, void* samples, int byte_count, int bytes_per_sample, int stereo, int sample_rate);
    // A buffer of the module's own of at least `size` bytes for the next frame.
    // May be NULL (the decoder's own buffer is used).
    void* (*get_buffer)(void* device, int size);
    // Applies the values and actions named by `flags`; `control` may be NULL
    // when `flags` holds actions only. May be NULL (control calls do nothing).
    int (*set_control)(void* device, OutputControl* control, int flags);
    // Fills the values named by `flags`. May be NULL (decoder defaults).
    int (*get_control)(void* device, OutputControl* control, int flags);
    // OUTPUT_CAPS_* bits of the open device, asked after every open. May be NULL.
    int (*get_caps)(void* device);
    void (*reserved)(void);  // never called
};

// The entry points of module plug-ins: a shared library exports one of these
// under the name "input_module_register" or "output_module_register"; it fills
// every slot of the table (NULL for slots it does not provide).
typedef int (*InputModuleRegisterFunction)(InputModule* table);
typedef int (*OutputModuleRegisterFunction)(OutputModule* table);

// ---------------------------------------------------------------------------
// Decoder data.

enum { INPUT_CAN_SEEK = 0x1 };

// The state of the decoder's input and output.
enum {
    DECODER_CLOSED = 0,
    DECODER_OPEN = 1,
};

struct DecoderInput {
    int state;          // DECODER_CLOSED or DECODER_OPEN
    int caps;           // INPUT_CAN_SEEK
    unsigned position;  // byte offset of the next byte to read
    unsigned size;      // bytes; 0 = unknown
    int duration;       // whole seconds; 0 = unknown
    void* device;       // module instance, or NULL
    InputModule* module;  // the selected module's table, or NULL
    char* name;         // owned copy of the selected name, or NULL
};

struct DecoderOutput {
    int state;     // DECODER_CLOSED or DECODER_OPEN
    int channels;  // OUTPUT_CHANNELS_*; set by the engine process
    int caps;      // OUTPUT_CAPS_* read at open
    void* device;
    OutputModule* module;
    char* name;    // owned copy
};

struct DecoderStatus {
    int reserved;    // 0
    float fraction;  // position / size, 0 to 1
    StreamInfo info;
    int hours, minutes, seconds, hundredths;  // time code of the current position
};

// Bytes of one MPEG-1 Layer III stereo frame: 1152 x 2 samples of 16 bits.
enum { DECODER_FRAME_BYTES = 4608 };

struct PcmBuffer {
    int changed;           // 1 when this frame's sample format differs from the previous one
    int16_t* samples;      // the frame buffer
    int size;              // 16-bit samples after decoding; bytes after conversion
    int bytes_per_sample;  // 2, or 1 after conversion to 8 bits
    int stereo;            // 0 or 1; -1 after an output open
    int sample_rate;       // Hz
};

struct InputModuleNode {
    int id;
    InputModule table;
    InputModuleNode* next;
};

struct OutputModuleNode {
    int id;
    OutputModule table;
    OutputModuleNode* next;
};

// The decoder's working state.
struct DecoderWork {
    SynthFilter* synth[2];  // left, right
    BitStream* bitstream;
    LayerState* layer;      // begins with the current frame's MpegHeader
    int16_t pcm[DECODER_FRAME_BYTES / 2];
    int reserved;           // always 0; its address goes to every new_device
    InputModuleNode* inputs;    // registry heads, newest first
    OutputModuleNode* outputs;
    FrameGuard guard;       // where a frame abandoned on corrupt data leaves to
    int audio_seen;         // 1 once the open input gave a frame (or was sought into)
};

enum { MODULE_COUNT_INPUT = 0, MODULE_COUNT_OUTPUT = 1 };

struct Decoder {
    const char* name;  // "CORVANE"
    DecoderInput* input;
    DecoderOutput* output;
    int* module_counts;  // [MODULE_COUNT_INPUT], [MODULE_COUNT_OUTPUT]
    DecoderStatus* status;
    PcmBuffer* pcm;
    ModuleCallbacks callbacks;
    void* reserved;
    DecoderWork* internal;
};

// ---------------------------------------------------------------------------
// Life of the decoder.

// Allocates the decoder (stored in *out at once) and all its blocks; 0 or
// CV_ERROR_OUT_OF_MEMORY (the partly built decoder is then freed and *out NULL).
int decoder_new(Decoder** out);
// Deletes the input and output selections (closing open devices), every block,
// every registry node and the decoder itself. NULL allowed.
int decoder_delete(Decoder* decoder);
// Returns "1.11"; each out-pointer that is not NULL receives "1".
const char* decoder_version(const char** major, const char** minor, const char** patch);

// ---------------------------------------------------------------------------
// Registries. Input and output are twins.

// Copies the table into the registry (the caller's table may be temporary) and
// returns the new module's id (0, 1, 2 ... per kind). A table without new_device,
// delete_device, open, close or read/write is refused with CV_ERROR_INTERNAL;
// CV_ERROR_OUT_OF_MEMORY when the node cannot be allocated.
int decoder_input_module_register(Decoder* decoder, const InputModule* table);
int decoder_output_module_register(Decoder* decoder, const OutputModule* table);

// Queries module `id` (-1: the first module, newest first, whose probe(NULL)
// gives 0). CV_ERROR_MODULE_NOT_FOUND when there is none; the module's query
// result; without a query slot, default texts and 0.
int decoder_input_module_query(Decoder* decoder, int id, ModuleQueryInfo* info, int flags);
int decoder_output_module_query(Decoder* decoder, int id, ModuleQueryInfo* info, int flags);

// Plug-in libraries. library_load: dlopen with RTLD_LAZY, NULL for a NULL or
// empty path or a library that does not load. library_get_symbol: dlsym.
// Libraries are never unloaded.
void* library_load(const char* path);
void* library_get_symbol(void* library, const char* name);

// Loads the library at `path`, calls its "input_module_register" /
// "output_module_register" on a zeroed table and registers that table.
// CV_ERROR_LIBRARY_NOT_FOUND, CV_ERROR_SYMBOL_NOT_FOUND, else 0 (the results of
// the plug-in's function and of the registration are not returned).
int decoder_input_module_load(Decoder* decoder, const char* path);
int decoder_output_module_load(Decoder* decoder, const char* path);

// ---------------------------------------------------------------------------
// Selection.

// Selects module `id` (-1: the first, newest first, whose probe(name) gives 0)
// for `name` (NULL counts as "") and creates its device. Same module and name
// as the current selection: nothing happens. CV_ERROR_MODULE_NOT_FOUND for an
// unknown id, CV_ERROR_UNSUPPORTED_INPUT_TYPE when no module takes the name
// (outputs alike), CV_ERROR_OUT_OF_MEMORY, or the result of new_device (on
// failure the module and name stay selected without a device).
int decoder_input_select(Decoder* decoder, const char* name, int id);
int decoder_output_select(Decoder* decoder, const char* name, int id);

// Frees the selected name, closes and deletes the device, clears the
// selection. CV_ERROR_INTERNAL when no module is selected.
int decoder_input_delete(Decoder* decoder);
int decoder_output_delete(Decoder* decoder);

// 0 when a module and a device are present and the state (DECODER_CLOSED or
// DECODER_OPEN) equals `wanted`; else the "internal error" report and CV_ERROR_INTERNAL.
int decoder_input_check_state(Decoder* decoder, int wanted);
int decoder_output_check_state(Decoder* decoder, int wanted);

// ---------------------------------------------------------------------------
// Input.

// Opens the selected, closed input; probes the first header of a seekable
// input for stream information and duration. 0 or the module's open failure.
int decoder_input_open(Decoder* decoder);
// Closes the open input; the module's close result.
int decoder_input_close(Decoder* decoder);
// Reads exactly n bytes into buffer: 0, CV_ERROR_INPUT_END when the module
// reports the end, or the module's negative code. The frame reader's only source.
int decoder_input_read(Decoder* decoder, void* buffer, int n);
// Seeks to fraction (clamped to 0..1) of the input's size and resets the frame
// decoding. -1 for an input that cannot seek; the module's seek result.
int decoder_input_seek(Decoder* decoder, float fraction);

// ---------------------------------------------------------------------------
// Output.

// Opens the selected, closed output and reads its caps; 0 or the module's failure.
int decoder_output_open(Decoder* decoder);
// Closes the open output; the module's close result.
int decoder_output_close(Decoder* decoder);
// Writes PCM straight to an open output (CV_ERROR_INTERNAL, unreported, when not open).
int decoder_output_write(Decoder* decoder, void* samples, int byte_count, int bytes_per_sample, int stereo,
                         int sample_rate);
// Applies values/actions (OUTPUT_CONTROL_*) to the open output; `control` may
// be NULL for actions. 0 without a set_control slot.
int decoder_output_set_control(Decoder* decoder, OutputControl* control, int flags);
// Reads values of the open output into `control` (not NULL). Without a
// get_control slot: stereo 1, level 100, balance 50, ports 1 for their flags.
int decoder_output_get_control(Decoder* decoder, OutputControl* control, int flags);
// The open output's caps, -1 without a get_caps slot.
int decoder_output_get_caps(Decoder* decoder);

// ---------------------------------------------------------------------------
// Play step.

// Decodes the next frame and writes it to the output: 0, CV_ERROR_INVALID_FRAME
// for a frame abandoned on corrupt data, a read error (CV_ERROR_INPUT_END ...),
// CV_ERROR_WRITE_FAILED when the output's write failed, CV_ERROR_INTERNAL when
// the output or input is not open or the channels setting is not one of
// OUTPUT_CHANNELS_*, CV_ERROR_INVALID_PARAMETERS for NULL. An input read from
// its start to its end without a single frame gives
// CV_ERROR_UNSUPPORTED_INPUT_TYPE, reported through the error callback as
// DECODER_NO_AUDIO_TEXT, instead of CV_ERROR_INPUT_END; so does an input
// (endless ones too, such as /dev/zero) that went DECODER_NO_AUDIO_LIMIT bytes
// past its start without a frame.
int decoder_play(Decoder* decoder);
inline constexpr char DECODER_NO_AUDIO_TEXT[] = "no MPEG audio found";
// Bytes an input may hold before its first frame, counted after an ID3v2 tag
// at its start (which is skipped whole, whatever its size). Real files carry
// at most a few kilobytes of other leading matter (a RIFF header, a stray
// tag); the largest seen are a second ID3v2 tag or a mis-sized one with a
// cover picture, a few megabytes. 16 MiB stays well above those and is still
// searched in well under a second.
inline constexpr unsigned DECODER_NO_AUDIO_LIMIT = 16u << 20;
// Updates the stream information, fraction and time code after a written frame.
int decoder_update_status(Decoder* decoder);
// Abandons the frame being decoded: jumps back into decoder_play, which returns
// CV_ERROR_INVALID_FRAME. Only the frame reader and the layer decoders call it,
// and only while decoder_play runs them.
[[noreturn]] void decoder_abort_frame(Decoder* decoder);
