// Reads arbitrary bytes as the preferences store reads its file: the text is
// parsed, every setting is read as the getters read it, every value of the
// tree goes through the number reader, and the text is shortened as the
// store's boxes show a path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cvml.h"
#include "preference_values.h"

namespace {

class Everything : public CvmlCondition {
public:
    bool IsTrue(CvmlObject&) const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    int remaining = static_cast<int>(std::strlen(text.data()));
    int error = 0;
    char* cursor = text.data();
    CvmlObject* root = CvmlParse(&cursor, &remaining, &error, nullptr);
    static const char* const keys[] = {"PANELS", "OPTIONS", "MASTER", "VOLUME", "OUTPUT"};
    for (const char* key : keys) PreferenceInt(root, key, 49);
    MyList<CvmlObject*> all = CvmlFindAll(root, Everything());
    for (MyListLink* link = all.first; link != nullptr; link = link->next) {
        int value;
        ParsePreferenceInt((*MyList<CvmlObject*>::Item(link))->GetValue().Text(), &value);
    }
    delete root;

    const size_t longest = 16;
    std::string shown = ShownPath(text.data(), longest);
    if (shown.size() > longest) std::abort();
    return 0;
}
