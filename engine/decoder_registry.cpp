// Module registries, module queries, input and output selection, state checks
// and plug-in loading of the decoder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "decoder.h"
#include "decoder_internal.h"
#include "errors.h"

int module_report_progress(const ModuleCallbacks* callbacks, int source, int code, int value, const char* message)
{
    // The callback runs only when both the callbacks block and its progress slot exist; whatever
    // it returns is dropped, so the helper always gives 0.
    if (callbacks && callbacks->progress)
        callbacks->progress(callbacks->user, source, code, value, message);
    return 0;
}

int module_report_debug(const ModuleCallbacks* callbacks, int source, int level, const char* message,
                        const char* reason)
{
    if (callbacks && callbacks->debug)
        callbacks->debug(callbacks->user, source, level, message, reason);
    return 0;
}

int module_report_error(const ModuleCallbacks* callbacks, int source, int code, const char* message,
                        const char* reason)
{
    if (callbacks && callbacks->error)
        callbacks->error(callbacks->user, source, code, message, reason);
    return 0;
}

int decoder_internal_error(Decoder* decoder, const char* detail)
{
    // Level 0 and source 0 mark this as the decoder's own internal error, with `detail` passed as
    // the reason text.
    module_report_debug(&decoder->callbacks, 0, 0, "internal error", detail);
    return CV_ERROR_INTERNAL;
}

// The first detail that applies to a table missing a mandatory slot, or NULL.
static const char* missing_slot(bool has_new_delete, bool has_open, bool has_close, bool has_transfer,
                                const char* transfer_detail)
{
    // Checks run in this order, so a table lacking several slots reports only the first;
    // new_device and delete_device share one detail.
    if (!has_new_delete)
        return "null 'new' method in module";
    if (!has_open)
        return "null 'open' method in module";
    if (!has_close)
        return "null 'close' method in module";
    if (!has_transfer)
        return transfer_detail;
    return nullptr;
}

// Pushes a copy of `table` onto a registry list; the id is the old head's id + 1.
template <typename Node, typename Table>
static int registry_push(Node** head, int* count, const Table* table)
{
    // calloc gives a zeroed node before the table is copied in, so the caller's table may be freed
    // or reused afterwards.
    Node* node = static_cast<Node*>(calloc(1, sizeof(Node)));
    if (!node)
        return CV_ERROR_OUT_OF_MEMORY;
    node->table = *table;
    // Ids grow from the head: the first module registered gets 0, the next 1. Because nodes are
    // pushed at the head, a search meets id 1 before id 0.
    node->id = *head ? (*head)->id + 1 : 0;
    node->next = *head;
    *head = node;
    // The count is kept separately from the ids; it always equals the number of nodes in the list.
    ++*count;
    return node->id;
}

int decoder_input_module_register(Decoder* decoder, const InputModule* table)
{
    if (!decoder || !table)
        return CV_ERROR_INVALID_PARAMETERS;
    // Registration needs new_device, delete_device, open, close and read. A refused table adds no
    // node and leaves the count unchanged.
    const char* missing = missing_slot(table->new_device && table->delete_device, table->open != nullptr,
                                       table->close != nullptr, table->read != nullptr,
                                       "null 'read' method in module");
    if (missing)
        return decoder_internal_error(decoder, missing);
    return registry_push(&decoder->internal->inputs, &decoder->module_counts[MODULE_COUNT_INPUT], table);
}

int decoder_output_module_register(Decoder* decoder, const OutputModule* table)
{
    if (!decoder || !table)
        return CV_ERROR_INVALID_PARAMETERS;
    const char* missing = missing_slot(table->new_device && table->delete_device, table->open != nullptr,
                                       table->close != nullptr, table->write != nullptr,
                                       "null 'write' method in module");
    if (missing)
        return decoder_internal_error(decoder, missing);
    return registry_push(&decoder->internal->outputs, &decoder->module_counts[MODULE_COUNT_OUTPUT],
                         table);
}

// The node with `id`, or with id -1 the first (newest first) whose probe takes `name`.
template <typename Node>
static Node* registry_find(Node* head, int id, const char* name)
{
    for (Node* node = head; node; node = node->next) {
        // With id -1, a module without a probe slot is never chosen; with an explicit id, probe is
        // not consulted at all.
        if (id == -1 ? (node->table.probe && node->table.probe(name) == 0) : node->id == id)
            return node;
    }
    return nullptr;
}

// Copies `text` into a fixed query field, cut to fit.
static void query_text(char* field, const char* text)
{
    // snprintf keeps at most 255 characters and always terminates the field; a NULL text becomes
    // an empty string.
    snprintf(field, MODULE_QUERY_TEXT_SIZE, "%s", text ? text : "");
}

int module_query_answer(ModuleQueryInfo* info, int flags, const char* name, const char* description,
                        const ModuleDeviceText* devices, int device_count)
{
    if (!info)
        return CV_ERROR_INVALID_PARAMETERS;
    // `index` is read before MODULE_QUERY_DEVICE_COUNT overwrites it. With flags 0x6, index 2 and
    // three devices, `wanted` stays 2, `index` becomes 3, and device 2 is described.
    int wanted = info->index;
    if (flags & MODULE_QUERY_NAME) {
        query_text(info->name, name);
        query_text(info->description, description);
    }
    if (flags & MODULE_QUERY_DEVICE_COUNT)
        info->index = device_count;
    // A device query writes the same name and description fields as the name query, so it is
    // skipped whenever MODULE_QUERY_NAME is also set.
    if ((flags & MODULE_QUERY_DEVICE) && !(flags & MODULE_QUERY_NAME)) {
        if (wanted < 0 || wanted >= device_count)
            return CV_ERROR_INVALID_PARAMETERS;
        // `devices` must hold `device_count` entries; the range check above keeps `wanted` inside
        // them.
        const ModuleDeviceText& device = devices[wanted];
        query_text(info->name, device.name);
        query_text(info->description, device.description);
        info->flags = device.flags;
    }
    return 0;
}

// A query of a module without a query slot: default texts, one device.
static int query_defaults(ModuleQueryInfo* info, int flags)
{
    // The default is one pattern device, so a device-count query answers 1 and only index 0 is
    // valid.
    static const ModuleDeviceText device = {"unknown device name", "", MODULE_DEVICE_PATTERN};
    return module_query_answer(info, flags, "unknown module name", "", &device, 1);
}

// Shared by both registries; with id -1 the probe receives NULL, so the first module whose probe
// takes no name is queried.
template <typename Node>
static int registry_query(Node* head, int id, ModuleQueryInfo* info, int flags)
{
    if (!info)
        return CV_ERROR_INVALID_PARAMETERS;
    Node* node = registry_find(head, id, nullptr);
    if (!node)
        return CV_ERROR_MODULE_NOT_FOUND;
    if (node->table.query) {
        int result = node->table.query(info, flags);
        // A plug-in's texts are cut rather than trusted to be terminated.
        info->name[MODULE_QUERY_TEXT_SIZE - 1] = '\0';
        info->description[MODULE_QUERY_TEXT_SIZE - 1] = '\0';
        return result;
    }
    return query_defaults(info, flags);
}

int decoder_input_module_query(Decoder* decoder, int id, ModuleQueryInfo* info, int flags)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    return registry_query(decoder->internal->inputs, id, info, flags);
}

int decoder_output_module_query(Decoder* decoder, int id, ModuleQueryInfo* info, int flags)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    return registry_query(decoder->internal->outputs, id, info, flags);
}

void* library_load(const char* path)
{
    if (!path || !*path)
        return nullptr;
    // RTLD_LAZY resolves the library's functions on first call rather than at load.
    return dlopen(path, RTLD_LAZY);
}

void* library_get_symbol(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

// Loads a plug-in library and calls its register function on a zeroed table,
// then registers the table with `add`.
template <typename Table, typename RegisterFunction>
static int module_load(Decoder* decoder, const char* path, const char* symbol,
                       int (*add)(Decoder*, const Table*))
{
    void* library = library_load(path);
    if (!library)
        return CV_ERROR_LIBRARY_NOT_FOUND;
    void* entry = library_get_symbol(library, symbol);
    if (!entry)
        return CV_ERROR_SYMBOL_NOT_FOUND;
    Table table;
    memset(&table, 0, sizeof table);
    // The register function's result is discarded; the table is registered as filled, zeroed slots
    // included.
    reinterpret_cast<RegisterFunction>(entry)(&table);
    // A table refused for a missing slot is reported through the debug callback, yet the load
    // still returns 0.
    add(decoder, &table);
    return 0;
}

int decoder_input_module_load(Decoder* decoder, const char* path)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    return module_load<InputModule, InputModuleRegisterFunction>(decoder, path, "input_module_register",
                                                                 decoder_input_module_register);
}

int decoder_output_module_load(Decoder* decoder, const char* path)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    return module_load<OutputModule, OutputModuleRegisterFunction>(decoder, path, "output_module_register",
                                                                   decoder_output_module_register);
}

// The texts of the "internal error" details of one direction.
struct SideTexts {
    const char* null_module;
    const char* null_device;
    const char* not_open;
    const char* not_closed;
};

static const SideTexts input_texts = {"null input module", "null input device", "input not open",
                                      "input not closed"};
static const SideTexts output_texts = {"null output module", "null output device", "output not open",
                                       "output not closed"};

// Selection shared by inputs (Side = DecoderInput) and outputs (DecoderOutput).
template <typename Side, typename Node>
static int side_select(Decoder* decoder, Side* side, Node* head, const char* name, int id, int not_taken,
                       int (*remove)(Decoder*))
{
    // Treating NULL as "" lets probes, the strdup copy and the later strcmp all work on a real
    // string.
    if (!name)
        name = "";
    Node* node = registry_find(head, id, name);
    // Both select wrappers pass CV_ERROR_UNSUPPORTED_INPUT_TYPE as not_taken. A probe search that
    // finds nothing gives that code; an unknown explicit id gives CV_ERROR_MODULE_NOT_FOUND.
    if (!node)
        return id == -1 ? not_taken : CV_ERROR_MODULE_NOT_FOUND;
    if (side->module == &node->table && side->name && strcmp(side->name, name) == 0)
        return 0;
    // The copy is made before the old selection is removed, so running out of memory here leaves
    // the current module, name and device untouched.
    char* copy = strdup(name);
    if (!copy)
        return CV_ERROR_OUT_OF_MEMORY;
    // `remove` is decoder_input_delete or decoder_output_delete: it frees the old name and closes
    // and deletes the old device. For inputs it also clears size, duration and caps.
    if (side->module)
        remove(decoder);
    side->module = &node->table;
    side->name = copy;
    // The device is cleared before creation, so a failed new_device leaves the new module and name
    // selected with no device.
    side->device = nullptr;
    void* device = nullptr;
    // The module receives the decoder's own name copy, which stays valid until deselection, plus
    // its registry id as report source and the address of the decoder's reserved int.
    int result = node->table.new_device(&device, side->name, node->id, &decoder->callbacks,
                                        &decoder->internal->reserved);
    if (result >= 0)
        side->device = device;
    return result;
}

// Frees the name, closes and deletes the device, clears the selection.
template <typename Side>
static int side_delete(Decoder* decoder, Side* side, const SideTexts& texts)
{
    // The name is freed before the module check, so even the error path leaves no name behind.
    free(side->name);
    side->name = nullptr;
    if (!side->module)
        return decoder_internal_error(decoder, texts.null_module);
    // Close is called only for an open device; an existing device is always deleted, whatever its
    // state.
    if (side->device) {
        if (side->state == DECODER_OPEN)
            side->module->close(side->device);
        side->module->delete_device(side->device);
    }
    // Clearing the state with the module and device makes the next selection start closed.
    side->state = DECODER_CLOSED;
    side->module = nullptr;
    side->device = nullptr;
    return 0;
}

template <typename Side>
static int side_check_state(Decoder* decoder, const Side* side, int wanted, const SideTexts& texts)
{
    if (!side->module)
        return decoder_internal_error(decoder, texts.null_module);
    if (!side->device)
        return decoder_internal_error(decoder, texts.null_device);
    // `wanted` 1 is DECODER_OPEN; any other value is reported as "not closed".
    if (side->state != wanted)
        return decoder_internal_error(decoder, wanted == 1 ? texts.not_open : texts.not_closed);
    return 0;
}

int decoder_input_select(Decoder* decoder, const char* name, int id)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    return side_select(decoder, decoder->input, decoder->internal->inputs, name, id,
                       CV_ERROR_UNSUPPORTED_INPUT_TYPE, decoder_input_delete);
}

int decoder_output_select(Decoder* decoder, const char* name, int id)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    return side_select(decoder, decoder->output, decoder->internal->outputs, name, id,
                       CV_ERROR_UNSUPPORTED_INPUT_TYPE, decoder_output_delete);
}

int decoder_input_delete(Decoder* decoder)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    DecoderInput* input = decoder->input;
    // The size, duration and caps below are cleared even when side_delete fails for lack of a
    // module.
    int result = side_delete(decoder, input, input_texts);
    // A device deleted while open leaves no size or duration behind for the next one.
    input->size = 0;
    input->duration = 0;
    input->caps = 0;
    return result;
}

int decoder_output_delete(Decoder* decoder)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    return side_delete(decoder, decoder->output, output_texts);
}

int decoder_input_check_state(Decoder* decoder, int wanted)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    return side_check_state(decoder, decoder->input, wanted, input_texts);
}

int decoder_output_check_state(Decoder* decoder, int wanted)
{
    if (!decoder)
        return CV_ERROR_INVALID_PARAMETERS;
    return side_check_state(decoder, decoder->output, wanted, output_texts);
}
