// The file output module.
#include "file_output.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "errors.h"

struct FileOutput {
    const char* name;  // the decoder's copy, prefix included
    int source;
    ModuleCallbacks* callbacks;
    int* reserved;
    FILE* stream;        // standard output for the file part "-"; NULL while closed
    uint32_t dataBytes;  // PCM bytes written since open (WAV sizes are 32-bit)
    int sampleRate;      // written into the header: the first write's rate
    int stereo;          // likewise the first write's stereo flag
    int format;          // FileOutputFormat
    int headerWritten;   // the first write after open has happened
};

static const ModuleDeviceText file_output_devices[] = {
    {"*, or raw:*", "file name (raw PCM format)", MODULE_DEVICE_PATTERN},
    {"wav:*", "file name (WAV format)", MODULE_DEVICE_PATTERN},
    {"-", "standard output", 0},
};

static void put_le32(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

static void put_le16(unsigned char* bytes, unsigned value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

void wav_header_fill(unsigned char header[WAV_HEADER_BYTES], int data_bytes, int sample_rate, int stereo)
{
    unsigned channels = stereo ? 2 : 1;
    uint32_t data = static_cast<uint32_t>(data_bytes);
    memcpy(header, "RIFF", 4);
    put_le32(header + 4, data + 36);
    memcpy(header + 8, "WAVE", 4);
    memcpy(header + 12, "fmt ", 4);
    put_le32(header + 16, 16);
    put_le16(header + 20, 1);
    put_le16(header + 22, channels);
    put_le32(header + 24, static_cast<uint32_t>(sample_rate));
    put_le32(header + 28, channels * static_cast<uint32_t>(sample_rate) * 2);
    put_le16(header + 32, channels * 2);
    put_le16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    put_le32(header + 40, data);
}

// Writes n bytes straight to the stream's descriptor (after anything stdio
// still holds for it), so that the count of bytes that reached the file is
// known exactly: the bytes written, fewer than n when the system refused the
// rest (errno then says why).
static int file_output_put(FileOutput* output, const void* bytes, int n)
{
    if (fflush(output->stream) != 0)
        return 0;
    int fd = fileno(output->stream);
    int done = 0;
    while (done < n) {
        ssize_t written = write(fd, static_cast<const char*>(bytes) + done, static_cast<size_t>(n - done));
        if (written > 0)
            done += static_cast<int>(written);
        else if (written == 0 || errno != EINTR)
            break;
    }
    return done;
}

// Writes the WAV header for the current sizes: true when it was written whole.
static bool file_output_write_header(FileOutput* output)
{
    unsigned char header[WAV_HEADER_BYTES];
    wav_header_fill(header, static_cast<int>(output->dataBytes), output->sampleRate, output->stereo);
    return file_output_put(output, header, WAV_HEADER_BYTES) == WAV_HEADER_BYTES;
}

// Reports a write that the system refused (errno) and gives its code.
static int file_output_write_failed(FileOutput* output)
{
    module_report_error(output->callbacks, output->source, CV_ERROR_WRITE_FAILED, "cannot write output file",
                        strerror(errno ? errno : EIO));
    return CV_ERROR_WRITE_FAILED;
}

// Takes every name.
static int file_output_probe(const char*)
{
    return 0;
}

static int file_output_query(ModuleQueryInfo* info, int flags)
{
    return module_query_answer(info, flags, "Output To File", "Version 1.2", file_output_devices, 3);
}

static int file_output_new(void** out, const char* name, int source, ModuleCallbacks* callbacks, int* reserved)
{
    FileOutput* output = static_cast<FileOutput*>(calloc(1, sizeof(FileOutput)));
    if (!output)
        return CV_ERROR_OUT_OF_MEMORY;
    if (!out || !name || !*name) {
        module_report_debug(callbacks, source, 0, "internal error", "null params or null/empty output name");
        free(output);
        return CV_ERROR_INVALID_PARAMETERS;
    }
    output->name = name;
    output->source = source;
    output->callbacks = callbacks;
    output->reserved = reserved;
    *out = output;
    return 0;
}

static int file_output_close(void* device);

static int file_output_delete(void* device)
{
    free(device);
    return 0;
}

// The format chosen by the name's prefix, and where the file part begins.
static int file_output_format(const char* name, const char** file)
{
    static const struct {
        const char* prefix;
        int format;
    } prefixes[] = {
        {"raw:", FILE_OUTPUT_RAW},
        {"wav:", FILE_OUTPUT_WAV},
        {"aiff:", FILE_OUTPUT_AIFF},
        {"sun:", FILE_OUTPUT_SUN},
    };
    for (const auto& p : prefixes) {
        size_t length = strlen(p.prefix);
        if (strncmp(name, p.prefix, length) == 0) {
            *file = name + length;
            return p.format;
        }
    }
    *file = name;
    return FILE_OUTPUT_RAW;
}

static int file_output_open(void* device)
{
    FileOutput* output = static_cast<FileOutput*>(device);
    if (output->stream)
        file_output_close(output);
    output->dataBytes = 0;
    output->headerWritten = 0;
    output->sampleRate = 44100;
    output->stereo = 1;
    const char* file;
    output->format = file_output_format(output->name, &file);
    if (strcmp(file, "-") == 0) {
        output->stream = stdout;
        return 0;
    }
    output->stream = fopen(file, "w+");
    if (output->stream)
        return 0;
    int error = errno;
    const char* message = "cannot open output file";
    if (error == EACCES) {
        module_report_debug(output->callbacks, output->source, 0, message, "permission denied");
        return CV_ERROR_PERMISSION_DENIED;
    }
    module_report_debug(output->callbacks, output->source, 0, message, strerror(error));
    return CV_ERROR_OPEN_FAILED;
}

// Rewrites the header with the final sizes where the stream can go back, then
// closes the stream. Standard output is flushed and kept open, so that a later
// output to "-" in the same process still reaches it.
static int file_output_close(void* device)
{
    FileOutput* output = static_cast<FileOutput*>(device);
    if (!output->stream)
        return 0;
    if (output->format != FILE_OUTPUT_RAW && fseek(output->stream, 0, SEEK_SET) == 0 &&
        output->format == FILE_OUTPUT_WAV)
        file_output_write_header(output);
    if (output->stream == stdout)
        fflush(stdout);
    else
        fclose(output->stream);
    output->stream = nullptr;
    return 0;
}

// Writes one frame as one block: byte_count, or CV_ERROR_WRITE_FAILED (with
// an error report) when the system refused some of it. dataBytes counts only
// the bytes that reached the file, so the final header never claims more.
static int file_output_write(void* device, void* samples, int byte_count, int, int stereo, int sample_rate)
{
    FileOutput* output = static_cast<FileOutput*>(device);
    if (!output->stream || !samples || byte_count <= 0)
        return 0;
    if (!output->headerWritten) {
        output->sampleRate = sample_rate;
        output->stereo = stereo;
        output->headerWritten = 1;
        errno = 0;
        if (output->format == FILE_OUTPUT_WAV && !file_output_write_header(output))
            return file_output_write_failed(output);
    }
    errno = 0;
    int written = file_output_put(output, samples, byte_count);
    output->dataBytes += static_cast<uint32_t>(written);
    if (written < byte_count)
        return file_output_write_failed(output);
    return byte_count;
}

int file_output_module_register(OutputModule* table)
{
    table->probe = file_output_probe;
    table->query = file_output_query;
    table->new_device = file_output_new;
    table->delete_device = file_output_delete;
    table->open = file_output_open;
    table->close = file_output_close;
    table->write = file_output_write;
    table->get_buffer = nullptr;
    table->set_control = nullptr;
    table->get_control = nullptr;
    table->get_caps = nullptr;
    return 0;
}
