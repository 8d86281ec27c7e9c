// A plug-in whose input table lacks its open slot: the engine must refuse it.
#include "decoder.h"

namespace {

int probe(const char*) { return 0; }
int create(void**, const char*, int, ModuleCallbacks*, int*) { return -100; }
int destroy(void*) { return 0; }
int close_input(void*) { return 0; }
int read_input(void*, void*, int) { return 0; }

}  // namespace

extern "C" int input_module_register(InputModule* table)
{
    table->probe = probe;
    table->new_device = create;
    table->delete_device = destroy;
    table->close = close_input;
    table->read = read_input;
    return 0;
}
