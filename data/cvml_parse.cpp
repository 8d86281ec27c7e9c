// The Cvml reader: CvmlParse, the parsing constructors of the value classes,
// CvmlLoadFile and the result code names.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "cvml.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Ends a tag or a word.
bool EndsWord(char c) {
    return IsSpace(c) || c == '=';
}

// Ends a string text.
bool EndsString(char c) {
    return c == '"';
}

// The byte at the cursor is consumed.
void Consume(char** cursor, int* remaining) {
    (*cursor)++;
    (*remaining)--;
}

void SkipSpace(char** cursor, int* remaining) {
    while (IsSpace(**cursor)) Consume(cursor, remaining);
}

// Consumes bytes up to (not including) the first for which `ends` holds or
// the NUL, into `token`. False when the token grows past CVML_MAX_TOKEN bytes
// (the cursor then stands on the first byte that did not fit).
bool ReadToken(char** cursor, int* remaining, bool (*ends)(char), MyString& token) {
    char buffer[CVML_MAX_TOKEN + 1];
    int length = 0;
    while (**cursor != '\0' && !ends(**cursor)) {
        if (length == CVML_MAX_TOKEN) return false;
        buffer[length++] = **cursor;
        Consume(cursor, remaining);
    }
    buffer[length] = '\0';
    token = buffer;
    return true;
}

// Nesting level that a list with this parent would have (a root list is 1).
int ListDepth(const CvmlObject* parent) {
    int depth = 1;
    for (; parent != nullptr; parent = parent->parent) depth++;
    return depth;
}

}  // namespace

CvmlList::CvmlList(const MyString& type, const MyString& name, const MyList<MyString>& tags,
                   CvmlObject* parent, char** cursor, int* remaining, int* error)
    : CvmlObject(type, name, tags, parent) {
    for (;;) {
        SkipSpace(cursor, remaining);
        if (**cursor == '}') {
            Consume(cursor, remaining);
            return;
        }
        if (**cursor == '\0') {
            *error = CVML_PARSE_NO_BRACKET;
            return;
        }
        CvmlObject* child = CvmlParse(cursor, remaining, error, this);
        if (child == nullptr) return;
        children.Append(child);
    }
}

CvmlNumber::CvmlNumber(const MyString& type, const MyString& name, const MyList<MyString>& tags,
                       CvmlObject* parent, char** cursor, int* remaining, int*)
    : CvmlObject(type, name, tags, parent), value(0) {
    // Rounded to double after every digit: exact up to 2^53, infinity past
    // the largest double.
    while (IsDigit(**cursor)) {
        value = value * 10 + (**cursor - '0');
        Consume(cursor, remaining);
    }
}

CvmlReference::CvmlReference(const MyString& type, const MyString& name,
                             const MyList<MyString>& tags, CvmlObject* parent, char** cursor,
                             int* remaining, int* error)
    : CvmlObject(type, name, tags, parent) {
    if (!ReadToken(cursor, remaining, IsSpace, target)) *error = CVML_PARSE_TOO_LONG;
}

CvmlString::CvmlString(const MyString& type, const MyString& name, const MyList<MyString>& tags,
                       CvmlObject* parent, char** cursor, int* remaining, int* error)
    : CvmlObject(type, name, tags, parent) {
    if (!ReadToken(cursor, remaining, EndsString, text)) {
        *error = CVML_PARSE_TOO_LONG;
    } else if (**cursor == '\0') {
        *error = CVML_PARSE_NO_QUOTE;
    } else {
        Consume(cursor, remaining);
    }
}

CvmlObject* CvmlParse(char** cursor, int* remaining, int* error, CvmlObject* parent) {
    MyString first, second;  // type and name, until an "=" makes a lone first word the name
    MyList<MyString> tags;
    bool equals = false;
    *error = CVML_PARSE_OK;
    for (;;) {
        SkipSpace(cursor, remaining);
        char c = **cursor;
        if (c == '#') {
            Consume(cursor, remaining);
            MyString tag;
            if (!ReadToken(cursor, remaining, EndsWord, tag)) {
                *error = CVML_PARSE_TOO_LONG;
                return nullptr;
            }
            if (!tag.IsEmpty()) tags.Append(new MyString(tag));
        } else if (c == '=') {
            if (equals) {
                *error = CVML_PARSE_DUP_EQUAL;
                return nullptr;
            }
            if (first.IsEmpty() && second.IsEmpty()) {
                *error = CVML_PARSE_UNEXPECTED_EQUAL;
                return nullptr;
            }
            if (second.IsEmpty()) {
                second = first;
                first = MyString();
            }
            equals = true;
            Consume(cursor, remaining);
        } else if (IsDigit(c) || c == '"' || c == '{' || c == '&') {
            if (!second.IsEmpty() && !equals) {
                *error = CVML_PARSE_EQUAL_EXPECTED;
                return nullptr;
            }
            CvmlObject* object;
            if (IsDigit(c)) {
                object = new CvmlNumber(first, second, tags, parent, cursor, remaining, error);
            } else {
                if (c == '{' && ListDepth(parent) > CVML_MAX_DEPTH) {
                    *error = CVML_PARSE_TOO_DEEP;
                    return nullptr;
                }
                Consume(cursor, remaining);
                if (c == '"') {
                    object = new CvmlString(first, second, tags, parent, cursor, remaining, error);
                } else if (c == '{') {
                    object = new CvmlList(first, second, tags, parent, cursor, remaining, error);
                } else {
                    object = new CvmlReference(first, second, tags, parent, cursor, remaining, error);
                }
            }
            if (*error != CVML_PARSE_OK) {
                delete object;
                return nullptr;
            }
            return object;
        } else {
            if (c == '\0') {
                // The text ended in the prefix.
                bool twoWords = !first.IsEmpty() && !second.IsEmpty();
                *error = twoWords ? CVML_PARSE_TOO_MANY_NAMES : CVML_PARSE_NO_VALUE;
                return nullptr;
            }
            MyString word;
            if (!ReadToken(cursor, remaining, EndsWord, word)) {
                *error = CVML_PARSE_TOO_LONG;
                return nullptr;
            }
            if (first.IsEmpty()) {
                first = word;
            } else if (second.IsEmpty()) {
                second = word;
            } else {
                *error = CVML_PARSE_TOO_MANY_NAMES;
                return nullptr;
            }
        }
    }
}

CvmlObject* CvmlLoadFile(const char* path, int* error) {
    struct stat status;
    if (path == nullptr || stat(path, &status) != 0) {
        *error = CVML_PARSE_STAT_FAILED;
        return nullptr;
    }
    // Only regular files: opening a FIFO would wait for a writer, and the
    // size of a directory or a device says nothing about its bytes.
    if (!S_ISREG(status.st_mode)) {
        *error = CVML_PARSE_OPEN_FAILED;
        return nullptr;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *error = CVML_PARSE_OPEN_FAILED;
        return nullptr;
    }
    // Read in pieces into a buffer that grows with what arrived, never with
    // what the size claims: a sparse file of a terabyte must not make one
    // allocation of that size. The text ends at its first NUL, so reading
    // stops there.
    const size_t piece = 65536;
    size_t size = static_cast<size_t>(status.st_size);
    size_t got = 0, capacity = 0;
    char* buffer = nullptr;
    bool ended = false;
    while (got < size && !ended) {
        size_t want = std::min(size - got, piece);
        if (got + want + 1 > capacity) {
            size_t grown = std::min(std::max(capacity * 2, got + want + 1), size + 1);
            char* larger = static_cast<char*>(std::realloc(buffer, grown));
            if (larger == nullptr) break;
            buffer = larger;
            capacity = grown;
        }
        size_t n = std::fread(buffer + got, 1, want, file);
        ended = std::memchr(buffer + got, '\0', n) != nullptr;
        got += n;
        if (n < want) break;
    }
    std::fclose(file);
    if (got < size && !ended) {
        *error = CVML_PARSE_READ_FAILED;
        std::free(buffer);
        return nullptr;
    }
    if (buffer == nullptr) buffer = static_cast<char*>(std::malloc(1));
    if (buffer == nullptr) {
        *error = CVML_PARSE_READ_FAILED;
        return nullptr;
    }
    buffer[got] = '\0';
    size_t length = std::strlen(buffer);
    int remaining = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    char* cursor = buffer;
    CvmlObject* root = CvmlParse(&cursor, &remaining, error, nullptr);
    if (root != nullptr) root->SetFileName(path);
    std::free(buffer);
    return root;
}

const char* CvmlErrorName(int code) {
    static const char* const names[] = {
        "CVML_PARSE_OK",
        "CVML_PARSE_DUP_EQUAL",
        "CVML_PARSE_UNEXPECTED_EQUAL",
        "CVML_PARSE_NO_QUOTE",
        "CVML_PARSE_NO_BRACKET",
        "CVML_PARSE_TOO_MANY_NAMES",
        "CVML_PARSE_EQUAL_EXPECTED",
        "CVML_PARSE_STAT_FAILED",
        "CVML_PARSE_OPEN_FAILED",
        "CVML_PARSE_READ_FAILED",
        "CVML_PARSE_NO_VALUE",
        "CVML_PARSE_TOO_LONG",
        "CVML_PARSE_TOO_DEEP",
    };
    if (code < 0 || code >= static_cast<int>(sizeof names / sizeof names[0]))
        return "No such error code";
    return names[code];
}
