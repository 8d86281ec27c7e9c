// MyString: the front end's text value, one pointer to a NUL-terminated byte
// array. Every empty value points at one shared, statically allocated empty
// text that no string owns and nothing frees, so empty strings never allocate.
// A non-empty value owns a heap array of exactly strlen + 1 bytes (new[] /
// delete[]). Texts are plain bytes: no encoding and no stored length.
#pragma once

#include <cstdio>
#include <cstring>

class MyString {
public:
    // The shared empty text.
    MyString() : chars(sharedEmpty) {}
    // Copies `text`; NULL and "" give the shared empty text.
    MyString(const char* text) : chars(Duplicate(text)) {}
    MyString(const MyString& other) : chars(Duplicate(other.chars)) {}
    ~MyString() { Release(); }

    MyString& operator=(const MyString& other) { return *this = other.chars; }
    MyString& operator=(const char* text) {
        if (text != chars) {
            char* copy = Duplicate(text);
            Release();
            chars = copy;
        }
        return *this;
    }

    // Appends `text`; an empty right-hand side changes nothing (the array stays).
    MyString& operator+=(const char* text) {
        if (text == nullptr || text[0] == '\0') return *this;
        size_t left = std::strlen(chars), right = std::strlen(text);
        char* joined = new char[left + right + 1];
        std::memcpy(joined, chars, left);
        std::memcpy(joined + left, text, right + 1);
        Release();
        chars = joined;
        return *this;
    }
    MyString& operator+=(const MyString& other) { return *this += other.chars; }

    friend MyString operator+(const MyString& left, const MyString& right) {
        MyString joined(left);
        joined += right;
        return joined;
    }

    // Byte-wise comparison, as strcmp.
    int Compare(const char* text) const { return std::strcmp(chars, text ? text : ""); }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator==(const MyString& other) const { return Compare(other.chars) == 0; }
    bool operator!=(const MyString& other) const { return Compare(other.chars) != 0; }
    bool operator<(const MyString& other) const { return Compare(other.chars) < 0; }

    // The NUL-terminated text; valid until this string is assigned or destroyed.
    const char* Text() const { return chars; }
    // The writable array, so that a user may shorten the text in place by
    // writing a NUL into it. For an empty string this is the shared empty
    // text: nothing but a NUL may be written there.
    char* Chars() { return chars; }
    bool IsEmpty() const { return chars[0] == '\0'; }
    size_t Length() const { return std::strlen(chars); }

    // The address of the shared empty text (lets tests see that nothing was allocated).
    static const char* EmptyText() { return sharedEmpty; }

    // Reads a length-prefixed text written by WriteMyString (cvml.h).
    friend bool ReadMyString(MyString& s, std::FILE* file);

private:
    static inline char sharedEmpty[1] = {'\0'};

    static char* Duplicate(const char* text) {
        if (text == nullptr || text[0] == '\0') return sharedEmpty;
        size_t size = std::strlen(text) + 1;
        char* copy = new char[size];
        std::memcpy(copy, text, size);
        return copy;
    }
    void Release() {
        if (chars != nullptr && chars != sharedEmpty) delete[] chars;
        chars = sharedEmpty;
    }

    char* chars;
};
