// A plug-in output module for the register commands: takes names that start
// with "plugin:", says it takes mu-law only, and appends what it is given to
// the file named after the prefix.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoder.h"

namespace {

const char prefix[] = "plugin:";

struct PluginOutput {
    const char* path;
    FILE* file;
};

int probe(const char* name)
{
    return name && strncmp(name, prefix, sizeof prefix - 1) == 0 ? 0 : 1;
}

int create(void** out, const char* name, int, ModuleCallbacks*, int*)
{
    PluginOutput* output = static_cast<PluginOutput*>(calloc(1, sizeof(PluginOutput)));
    if (!output)
        return -100;
    output->path = name + sizeof prefix - 1;
    *out = output;
    return 0;
}

int destroy(void* device)
{
    free(device);
    return 0;
}

int open_output(void* device)
{
    PluginOutput* output = static_cast<PluginOutput*>(device);
    output->file = fopen(output->path, "wb");
    return output->file ? 0 : -500;
}

int close_output(void* device)
{
    PluginOutput* output = static_cast<PluginOutput*>(device);
    if (output->file)
        fclose(output->file);
    output->file = nullptr;
    return 0;
}

int write_output(void* device, void* samples, int bytes, int, int, int)
{
    PluginOutput* output = static_cast<PluginOutput*>(device);
    return fwrite(samples, static_cast<size_t>(bytes), 1, output->file) == 1 ? bytes : 0;
}

int get_caps(void*)
{
    return OUTPUT_CAPS_MULAW;
}

}  // namespace

extern "C" int output_module_register(OutputModule* table)
{
    table->probe = probe;
    table->new_device = create;
    table->delete_device = destroy;
    table->open = open_output;
    table->close = close_output;
    table->write = write_output;
    table->get_caps = get_caps;
    return 0;
}
