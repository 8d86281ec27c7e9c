// Parses arbitrary bytes as Cvml text. A tree that comes out is searched,
// written to memory (checking GetSize against the bytes written), and the
// written text must parse again; a tree the writer refuses must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cvml.h"

namespace {

// Parses a NUL-terminated text; checks the cursor and count agree.
CvmlObject* Parse(char* text) {
    int length = static_cast<int>(std::strlen(text));
    int remaining = length;
    int error = -1;
    char* cursor = text;
    CvmlObject* root = CvmlParse(&cursor, &remaining, &error, nullptr);
    if ((root == nullptr) != (error != CVML_PARSE_OK)) std::abort();
    if (remaining != length - static_cast<int>(cursor - text)) std::abort();
    if (cursor < text || cursor > text + length) std::abort();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    CvmlObject* root = Parse(text.data());
    if (root == nullptr) return 0;

    CvmlIsOfTypeCondition condition(root->GetType());
    MyList<CvmlObject*> found = CvmlFindAll(root, condition);
    for (MyListLink* link = found.first; link != nullptr; link = link->next) {
        CvmlObject* object = *MyList<CvmlObject*>::Item(link);
        CvmlFind(object, condition, 1);
        object->GetValue();
    }

    char* written = nullptr;
    int length = root->ToBuffer(&written);
    if (length < 0) {
        if (written != nullptr || CvmlWriteProblem(root) == nullptr) std::abort();
    } else {
        if (length != static_cast<int>(std::strlen(written))) std::abort();
        CvmlObject* back = Parse(written);
        if (back == nullptr) std::abort();
        delete back;
    }
    delete[] written;
    delete root;
    return 0;
}
