/*
 * Parses int settings from the preferences tree and shortens paths for boxes.
 */
#include "preference_values.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cvml.h"

CvmlObject* FindPreference(CvmlObject* root, const char* key) {
    return CvmlFind(root, CvmlIsOfTypeCondition(key), 0);
}

bool ParsePreferenceInt(const char* text, int* value) {
    // errno is cleared first because strtol sets it only on overflow.
    errno = 0;
    char* end = nullptr;
    long number = std::strtol(text, &end, 10);
    // The bounds check matters where long is wider than int.
    if (*end != '\0' || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    *value = static_cast<int>(number);
    return true;
}

int PreferenceInt(CvmlObject* root, const char* key, int defaultValue) {
    CvmlObject* child = FindPreference(root, key);
    if (child == nullptr) return defaultValue;
    int value;
    return ParsePreferenceInt(child->GetValue().Text(), &value) ? value : defaultValue;
}

std::string ShownPath(const char* path, size_t longest) {
    std::string text = path;
    // A limit under 5 cannot hold "..." plus a byte at each end, so the path stays whole.
    if (text.size() <= longest || longest < 5) return text;
    auto isContinuation = [&text](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // With longest 9, keep is 3 and "abcdefghijkl" becomes "abc...jkl". Moving the cuts past UTF-8
    // continuation bytes can only shorten the result.
    size_t keep = (longest - 3) / 2;
    size_t head = keep, tail = text.size() - keep;
    while (head > 0 && isContinuation(head)) head--;
    while (tail < text.size() && isContinuation(tail)) tail++;
    return text.substr(0, head) + "..." + text.substr(tail);
}
