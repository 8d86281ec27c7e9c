// The file input module.
#include "file_input.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"

struct FileInput {
    const char* name;  // the decoder's copy, not ours
    int source;        // module id: the source of every report
    ModuleCallbacks* callbacks;
    int* reserved;
    FILE* stream;      // standard input for "-"; NULL while closed
};

static const ModuleDeviceText file_input_devices[] = {
    {"*", "any file name", MODULE_DEVICE_PATTERN},
    {"-", "standard input", 0},
};

// Takes every name.
static int file_input_probe(const char*)
{
    return 0;
}

static int file_input_query(ModuleQueryInfo* info, int flags)
{
    return module_query_answer(info, flags, "Input From File", "Version 1.2", file_input_devices, 2);
}

static int file_input_new(void** out, const char* name, int source, ModuleCallbacks* callbacks, int* reserved)
{
    FileInput* input = static_cast<FileInput*>(calloc(1, sizeof(FileInput)));
    if (!input)
        return CV_ERROR_OUT_OF_MEMORY;
    if (!out || !name || !*name) {
        module_report_debug(callbacks, source, 0, "internal error", "null params or null/empty input name");
        free(input);
        return CV_ERROR_INVALID_PARAMETERS;
    }
    input->name = name;
    input->source = source;
    input->callbacks = callbacks;
    input->reserved = reserved;
    *out = input;
    return 0;
}

static int file_input_delete(void* device)
{
    free(device);
    return 0;
}

// Closes the stream unless it is standard input.
static int file_input_close(void* device)
{
    FileInput* input = static_cast<FileInput*>(device);
    if (input->stream && input->stream != stdin)
        fclose(input->stream);
    input->stream = nullptr;
    return 0;
}

static int file_input_open(void* device)
{
    FileInput* input = static_cast<FileInput*>(device);
    file_input_close(input);
    if (strcmp(input->name, "-") == 0) {
        input->stream = stdin;
        return 0;
    }
    // Opened without waiting: a FIFO that nobody writes to would otherwise
    // hold the engine in open() with every command unanswered. Reads block
    // again as usual; such a FIFO simply ends at once.
    int fd = open(input->name, O_RDONLY | O_NONBLOCK);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        // A folder opens for reading but holds no stream.
        close(fd);
        fd = -1;
        errno = EISDIR;
    }
    if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        input->stream = fdopen(fd, "rb");
        if (input->stream)
            return 0;
        close(fd);
    }
    int error = errno;
    const char* message = "cannot open input file";
    if (error == ENOENT) {
        module_report_debug(input->callbacks, input->source, 0, message, "file not found");
        return CV_ERROR_NO_SUCH_FILE;
    }
    if (error == EACCES) {
        module_report_debug(input->callbacks, input->source, 0, message, "permission denied");
        return CV_ERROR_PERMISSION_DENIED;
    }
    module_report_debug(input->callbacks, input->source, 0, message, strerror(error));
    return CV_ERROR_OPEN_FAILED;
}

// One block of exactly n bytes: n, or 0 when fewer are left (or on an error).
static int file_input_read(void* device, void* buffer, int n)
{
    FileInput* input = static_cast<FileInput*>(device);
    if (!input->stream || n <= 0)
        return 0;
    return fread(buffer, static_cast<size_t>(n), 1, input->stream) == 1 ? n : 0;
}

static int file_input_seek(void* device, int offset)
{
    FileInput* input = static_cast<FileInput*>(device);
    if (!input->stream)
        return -1;
    return fseek(input->stream, offset, SEEK_SET);
}

static int file_input_get_size(void* device)
{
    FileInput* input = static_cast<FileInput*>(device);
    if (!input->stream)
        return 0;
    int fd = fileno(input->stream);
    struct stat status;
    if (fd <= 0 || fstat(fd, &status) < 0)
        return 0;
    // Sizes that an int cannot hold are reported as unknown.
    return status.st_size > 0 && status.st_size <= 0x7fffffff ? static_cast<int>(status.st_size) : 0;
}

// Only a regular file whose size is known can seek: the decoder reads the
// first header of a seekable input and rewinds, which a pipe or a device
// cannot undo.
static int file_input_can_seek(void* device)
{
    FileInput* input = static_cast<FileInput*>(device);
    if (!input->stream || input->stream == stdin)
        return 0;
    struct stat status;
    if (fstat(fileno(input->stream), &status) < 0 || !S_ISREG(status.st_mode))
        return 0;
    return file_input_get_size(device) > 0 ? 1 : 0;
}

int file_input_module_register(InputModule* table)
{
    table->probe = file_input_probe;
    table->query = file_input_query;
    table->new_device = file_input_new;
    table->delete_device = file_input_delete;
    table->open = file_input_open;
    table->close = file_input_close;
    table->read = file_input_read;
    table->seek = file_input_seek;
    table->can_seek = file_input_can_seek;
    table->get_size = file_input_get_size;
    return 0;
}
