// A plug-in input module for the register commands: takes names that start
// with "plugin:" and reads the file named after the prefix.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoder.h"

namespace {

// sizeof prefix - 1 is 7, the prefix length without its terminator; probe and create both use it.
const char prefix[] = "plugin:";

// calloc in create leaves file null until open_input runs; path points into the name passed to
// create, so that string must outlive the device.
struct PluginInput {
    const char* path;
    int source;
    ModuleCallbacks* callbacks;
    FILE* file;
};

int probe(const char* name)
{
    // Returns 0 for a match and 1 otherwise, and a null name also gives 1.
    return name && strncmp(name, prefix, sizeof prefix - 1) == 0 ? 0 : 1;
}

int query(ModuleQueryInfo* info, int flags)
{
    if (flags & MODULE_QUERY_NAME) {
        snprintf(info->name, sizeof info->name, "Test Input Plug-in");
        snprintf(info->description, sizeof info->description, "Version 0");
    }
    if (flags & MODULE_QUERY_DEVICE_COUNT)
        info->index = 0;
    return 0;
}

int create(void** out, const char* name, int source, ModuleCallbacks* callbacks, int*)
{
    PluginInput* input = static_cast<PluginInput*>(calloc(1, sizeof(PluginInput)));
    if (!input)
        return -100;
    // Skips the prefix: "plugin:data.bin" gives the path "data.bin".
    input->path = name + sizeof prefix - 1;
    input->source = source;
    input->callbacks = callbacks;
    *out = input;
    return 0;
}

int destroy(void* device)
{
    free(device);
    return 0;
}

int open_input(void* device)
{
    PluginInput* input = static_cast<PluginInput*>(device);
    input->file = fopen(input->path, "rb");
    if (input->callbacks && input->callbacks->debug)
        input->callbacks->debug(input->callbacks->user, input->source, 0, "plug-in input open", input->path);
    // The debug callback runs whether or not fopen succeeded; a failed open returns -512.
    return input->file ? 0 : -512;
}

int close_input(void* device)
{
    PluginInput* input = static_cast<PluginInput*>(device);
    if (input->file)
        fclose(input->file);
    input->file = nullptr;
    return 0;
}

int read_input(void* device, void* buffer, int n)
{
    PluginInput* input = static_cast<PluginInput*>(device);
    // One item of n bytes makes the read all or nothing: a short read returns 0, not the count
    // read.
    return fread(buffer, static_cast<size_t>(n), 1, input->file) == 1 ? n : 0;
}

}  // namespace

extern "C" int input_module_register(InputModule* table)
{
    table->probe = probe;
    table->query = query;
    table->new_device = create;
    table->delete_device = destroy;
    table->open = open_input;
    table->close = close_input;
    table->read = read_input;
    return 0;
}
