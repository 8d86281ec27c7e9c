// The Cvml object classes, their writer, the searches and the string helpers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "cvml.h"

namespace {

// The white space that ends a tag, a word or a reference target. TokenReadsBack uses it to refuse
// any token that holds one of these bytes.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Sink::Text compares the pointer returned by CvmlTextProblem with these two constants, not their
// contents. CvmlTextProblem must therefore return these very objects, or Text would record no
// problem.
const char* const textHoldsQuote = "holds a double quote (\")";
const char* const textTooLong = "is longer than 1023 bytes";

// Whether a type or name (`word`), a tag or a reference target reads back as
// written: within the token limit, free of the bytes that end it, and, for a
// word, not beginning with a byte that begins a value, a tag or the end of a
// list instead.
enum TokenKind { WORD_TOKEN, TAG_TOKEN, TARGET_TOKEN };
// An empty word passes, because EmitHeader skips an empty type or name. A target may hold "=",
// since the reader ends a target only at white space or NUL. The word "12abc" fails because its
// first byte would start a number value, and "#x" fails because it would read as a tag.
bool TokenReadsBack(const char* token, TokenKind kind) {
    if (std::strlen(token) > static_cast<size_t>(CVML_MAX_TOKEN)) return false;
    if (kind == TAG_TOKEN && token[0] == '\0') return false;  // "#" alone adds no tag
    for (const char* p = token; *p != '\0'; p++)
        if (IsBlank(*p) || (*p == '=' && kind != TARGET_TOKEN)) return false;
    // The token[0] test must come first: strchr also finds the terminating NUL, so without it an
    // empty word would be refused.
    return kind != WORD_TOKEN || token[0] == '\0' || std::strchr("0123456789\"{}&#", token[0]) == nullptr;
}

}  // namespace

// Destination of the writer. Write, GetSize and WriteToBuffer of each class
// share one emitting function, so the three agree byte for byte: a sink
// either prints to a file (stopping at the first print that fails), copies to
// a caller's buffer, only counts, or only checks that the reader would read
// every token back as written.
class CvmlSink {
public:
    // Only FILE_SINK and BUFFER_SINK move bytes anywhere. COUNT_SINK only adds up sizes, and
    // CHECK_SINK only records problems.
    enum Mode { FILE_SINK, BUFFER_SINK, COUNT_SINK, CHECK_SINK };

    explicit CvmlSink(std::FILE* file) : mode(FILE_SINK), file(file) {}
    explicit CvmlSink(char** cursor) : mode(BUFFER_SINK), cursor(cursor) {}
    explicit CvmlSink(Mode mode) : mode(mode) {}

    // The first problem that makes `object`'s tree unreadable, or NULL.
    static const char* Check(const CvmlObject* object, int level) {
        // A complete emission runs in checking mode. Put writes nothing, and Child recurses
        // through Emit on this same sink, so `problem` is the first bad token in written order
        // over the whole subtree.
        CvmlSink check(CHECK_SINK);
        object->Emit(check, level);
        return check.problem;
    }

    void Put(const char* text, size_t length) {
        // After a failed print, every later Put is ignored, so `size` stops growing at the
        // failure.
        if (!ok) return;
        if (mode == FILE_SINK) {
            ok = std::fwrite(text, 1, length, file) == length;
        } else if (mode == BUFFER_SINK) {
            // There is no bounds check here. The caller must supply at least GetSize bytes, which
            // is the same count because both run the same Emit.
            std::memcpy(*cursor, text, length);
            *cursor += length;
        }
        // `size` grows in every mode, including checking, so one sink measures bytes whether it
        // prints, copies, counts or checks.
        size += static_cast<int>(length);
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    // A type or a name.
    void Word(const MyString& word) {
        Require(TokenReadsBack(word.Text(), WORD_TOKEN), "a type or name would not read back as written");
        Put(word.Text());
    }
    void Tag(const MyString& tag) {
        Require(TokenReadsBack(tag.Text(), TAG_TOKEN), "a tag would not read back as written");
        Put(tag.Text());
    }
    void Text(const MyString& text) {
        const char* why = CvmlTextProblem(text.Text());
        // CHECK_SINK relies on pointer identity. Any other non-NULL result from CvmlTextProblem
        // would pass unrecorded.
        if (why == textHoldsQuote) Require(false, "a text holds a double quote (\")");
        if (why == textTooLong) Require(false, "a text is longer than 1023 bytes");
        Put(text.Text());
    }
    void Target(const MyString& target) {
        Require(TokenReadsBack(target.Text(), TARGET_TOKEN), "a reference target would not read back as written");
        Put(target.Text());
    }
    // Two spaces per level.
    void Indent(int level) {
        // Level 2 gives four spaces.
        for (int i = 0; i < level; i++) Put("  ", 2);
    }
    // Emits a child object through its own virtual writer of the same kind.
    void Child(CvmlObject* child, int level) {
        // In file, buffer and count modes the child goes through its public Write, WriteToBuffer
        // or GetSize. Each of these repeats Check on the child's subtree, and it passes because
        // the enclosing check already covered that subtree.
        if (!ok) return;
        if (mode == FILE_SINK) {
            // The child's bytes go straight to the file and are not added to `size`. The child's
            // Write result carries a failed print up to this sink's `ok`.
            ok = child->Write(file, level);
        } else if (mode == BUFFER_SINK) {
            child->WriteToBuffer(cursor, level);
        } else if (mode == COUNT_SINK) {
            // Counting adds the child's whole size, so a count sink's `size` covers the complete
            // subtree, unlike file and buffer sinks.
            size += child->GetSize(level);
        } else {
            child->Emit(*this, level);
        }
    }

    bool ok = true;  // false once a print to the file failed
    int size = 0;    // bytes emitted (children of a file or buffer sink not counted)
    const char* problem = nullptr;  // checking: the first token that would not read back

private:
    // Only the first failing token is kept. Later problems leave `problem` as it is, so the report
    // names the earliest one in written order.
    void Require(bool readsBack, const char* why) {
        if (!readsBack && problem == nullptr) problem = why;
    }

    Mode mode;
    std::FILE* file = nullptr;
    char** cursor = nullptr;
};

namespace {

// Prints `level` times two spaces to standard output.
void PrintIndent(int level) {
    for (int i = 0; i < level; i++) std::fputs("  ", stdout);
}

// The "%g" text of a number.
std::string FormatNumber(double value) {
    char text[64];
    // "%g" keeps six significant digits, so 64 bytes always suffice. For example, 1234567 gives
    // "1.23457e+06", and 0.5 gives "0.5".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// ------------------------------------------------------------- conditions

bool CvmlCondition::IsTrue(CvmlObject&) const {
    // A plain CvmlCondition matches nothing. Collect, Find and GetChildren called with it return
    // empty or NULL.
    return false;
}

bool CvmlIsOfTypeCondition::IsTrue(CvmlObject& object) const {
    return object.type == type;
}

// ----------------------------------------------------------------- object

CvmlObject::CvmlObject() : parent(nullptr), userData(0) {}

CvmlObject::CvmlObject(const MyString& type, const MyString& name, const MyList<MyString>& tags,
                       CvmlObject* parent)
    : type(type), name(name), tags(tags), parent(parent), userData(0) {}

CvmlObject::~CvmlObject() {}

// The "Name:" line sits at `level`. "Type:" and the tag line sit one level deeper, and each tag is
// preceded by a space.
void CvmlObject::PrintHeader(int level) const {
    PrintIndent(level);
    std::printf("Name: %s\n", name.Text());
    PrintIndent(level + 1);
    std::printf("Type: %s\n", type.Text());
    PrintIndent(level + 1);
    std::printf("Tags:");
    for (MyListLink* link = tags.first; link != nullptr; link = link->next)
        std::printf(" %s", MyList<MyString>::Item(link)->Text());
    std::printf("\n");
}

void CvmlObject::Print(int level) {
    PrintHeader(level);
}

MyString CvmlObject::GetValue() {
    return MyString();
}

void CvmlObject::Collect(MyList<CvmlObject*>& out, const CvmlCondition& condition) {
    // Each match is stored as a newly allocated cell that holds the object's address. The object
    // itself is not copied.
    if (condition.IsTrue(*this)) out.Append(new CvmlObject*(this));
}

CvmlObject* CvmlObject::Find(const CvmlCondition& condition, int flags) {
    // The mask gives this walk. With flags 2, the parent is searched with flags 0, so it checks
    // its own children and stops. With flags 1 or 3, the parent gets 1, and the search climbs to
    // the root. With flags 0, nothing happens beyond this object.
    if (parent != nullptr && (flags & 3) != 0) return parent->Find(condition, flags & ~2);
    return nullptr;
}

MyList<CvmlObject*> CvmlObject::GetChildren(const CvmlCondition&) {
    return MyList<CvmlObject*>();
}

void CvmlObject::EmitHeader(CvmlSink& sink, int level) const {
    sink.Indent(level);
    // An empty type or name is left out entirely. An object with neither emits only indentation,
    // tags and its value, which the reader accepts in its VALUE form.
    if (!type.IsEmpty()) {
        sink.Word(type);
        sink.Put(" ", 1);
    }
    for (MyListLink* link = tags.first; link != nullptr; link = link->next) {
        sink.Put("#", 1);
        sink.Tag(*MyList<MyString>::Item(link));
        sink.Put(" ", 1);
    }
    if (!name.IsEmpty()) {
        sink.Word(name);
        // A name is followed by " = " so that the reader takes the preceding word as the name and
        // not as a type.
        sink.Put(" = ", 3);
    }
}

void CvmlObject::Emit(CvmlSink& sink, int level) const {
    EmitHeader(sink, level);
}

bool CvmlObject::Write(std::FILE* file, int level) {
    // Checking first means a refused tree writes no byte at all to the file.
    if (CvmlSink::Check(this, level) != nullptr) return false;
    CvmlSink sink(file);
    Emit(sink, level);
    return sink.ok;
}

int CvmlObject::GetSize(int level) {
    // A refused tree counts as 0 bytes. This agrees with WriteToBuffer, which then leaves the
    // cursor where it was.
    if (CvmlSink::Check(this, level) != nullptr) return 0;
    CvmlSink sink(CvmlSink::COUNT_SINK);
    Emit(sink, level);
    return sink.size;
}

void CvmlObject::WriteToBuffer(char** cursor, int level) {
    if (CvmlSink::Check(this, level) != nullptr) return;
    CvmlSink sink(cursor);
    Emit(sink, level);
}

bool CvmlObject::SetValue(const MyString&) {
    return false;
}

bool CvmlObject::AddChild(CvmlObject*) {
    return false;
}

bool CvmlObject::SaveToFile(const MyString& path) {
    // The check comes before fopen, because opening with "w" would already truncate an existing
    // file.
    if (CvmlWriteProblem(this) != nullptr) return false;
    std::FILE* file = std::fopen(path.Text(), "w");
    if (file == nullptr) return false;
    bool written = Write(file, 0);
    // Buffered bytes reach the file only at the close, which may fail too.
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

int CvmlObject::ToBuffer(char** out) {
    if (CvmlWriteProblem(this) != nullptr) {
        *out = nullptr;
        return -1;
    }
    // GetSize and WriteToBuffer share Emit, so exactly `size` bytes are copied. The cursor then
    // stops at out[size], where the NUL goes in the spare byte.
    int size = GetSize(0);
    *out = new char[size + 1];
    char* cursor = *out;
    WriteToBuffer(&cursor, 0);
    *cursor = '\0';
    return size;
}

bool CvmlObject::HasTag(const MyString& tag) const {
    for (MyListLink* link = tags.first; link != nullptr; link = link->next)
        if (*MyList<MyString>::Item(link) == tag) return true;
    return false;
}

// ------------------------------------------------------------------- list

CvmlList::CvmlList(const MyString& type, const MyString& name, const MyList<MyString>& tags,
                   CvmlObject* parent)
    : CvmlObject(type, name, tags, parent) {}

void CvmlList::Print(int level) {
    PrintHeader(level);
    PrintIndent(level + 1);
    // linkCount counts only direct children. Each child then prints itself two levels deeper.
    std::printf("Number of objects: <%d>\n", children.linkCount);
    for (MyListLink* link = children.first; link != nullptr; link = link->next)
        MyList<CvmlObject>::Item(link)->Print(level + 2);
}

MyString CvmlList::GetValue() {
    // An empty list gives an empty text. For a nested list the value comes from the first child's
    // first child, and so on down to the first non-list object.
    if (children.first == nullptr) return MyString();
    return MyList<CvmlObject>::Item(children.first)->GetValue();
}

void CvmlList::Collect(MyList<CvmlObject*>& out, const CvmlCondition& condition) {
    // The list itself is tested before its children, which makes the result pre-order. For
    // example, a list holding a string gives [list, string] when both match.
    CvmlObject::Collect(out, condition);
    for (MyListLink* link = children.first; link != nullptr; link = link->next)
        MyList<CvmlObject>::Item(link)->Collect(out, condition);
}

CvmlObject* CvmlList::Find(const CvmlCondition& condition, int flags) {
    for (MyListLink* link = children.first; link != nullptr; link = link->next) {
        CvmlObject* child = MyList<CvmlObject>::Item(link);
        // Only direct children are tested; sublists are not searched into. The first match in
        // child order wins.
        if (condition.IsTrue(*child)) return child;
    }
    // When no child matches, the search falls back to the parent walk that `flags` controls.
    return CvmlObject::Find(condition, flags);
}

MyList<CvmlObject*> CvmlList::GetChildren(const CvmlCondition& condition) {
    MyList<CvmlObject*> found;
    for (MyListLink* link = children.first; link != nullptr; link = link->next) {
        CvmlObject* child = MyList<CvmlObject>::Item(link);
        // The returned cells hold addresses of objects the list still owns, so removing a child
        // leaves a dangling cell.
        if (condition.IsTrue(*child)) found.Append(new CvmlObject*(child));
    }
    return found;
}

void CvmlList::Emit(CvmlSink& sink, int level) const {
    EmitHeader(sink, level);
    // For example, a level 0 list typed "T" and named "n", holding one untyped, unnamed string
    // "a", emits T n = {, a newline, two spaces, "a" with its quotes, a newline, then } and a
    // newline.
    sink.Put("{\n", 2);
    for (MyListLink* link = children.first; link != nullptr; link = link->next)
        sink.Child(MyList<CvmlObject>::Item(link), level + 1);
    sink.Indent(level);
    sink.Put("}\n", 2);
}

bool CvmlList::AddChild(CvmlObject* child) {
    // The list takes ownership of `child` but does not set child->parent. The caller must set it
    // for Find's upward walk to work.
    children.Append(child);
    return true;
}

// ----------------------------------------------------------------- number

CvmlNumber::CvmlNumber(const MyString& type, const MyString& name, const MyList<MyString>& tags,
                       CvmlObject* parent)
    : CvmlObject(type, name, tags, parent), value(0) {}

void CvmlNumber::Print(int level) {
    PrintHeader(level);
    PrintIndent(level + 1);
    std::printf("Number value: <%g>\n", value);
}

MyString CvmlNumber::GetValue() {
    // Truncated toward zero; values beyond the int range saturate at its ends.
    int whole;
    // NaN is tested first because it fails both range comparisons and would otherwise reach the
    // cast. Traced values: 3.9 gives "3", -2.5 gives "-2", and 3e10 gives "2147483647".
    if (std::isnan(value)) {
        whole = 0;
    } else if (value >= 2147483647.0) {
        whole = INT_MAX;
    } else if (value <= -2147483648.0) {
        whole = INT_MIN;
    } else {
        whole = static_cast<int>(value);
    }
    // 16 bytes hold the longest result, "-2147483648", which is 11 characters plus a NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%d", whole);
    return MyString(text);
}

void CvmlNumber::Emit(CvmlSink& sink, int level) const {
    EmitHeader(sink, level);
    // The number goes between quotes, as "%g" text. 42 is written with the quotes around 42, and
    // it reads back as a string.
    sink.Put("\"", 1);
    sink.Put(FormatNumber(value).c_str());
    sink.Put("\"\n", 2);
}

// -------------------------------------------------------------- reference

CvmlReference::CvmlReference(const MyString& type, const MyString& name,
                             const MyList<MyString>& tags, CvmlObject* parent)
    : CvmlObject(type, name, tags, parent) {}

void CvmlReference::Print(int level) {
    PrintHeader(level);
    PrintIndent(level + 1);
    std::printf("Reference value: <%s>\n", target.Text());
}

MyString CvmlReference::GetValue() {
    return target;
}

void CvmlReference::Emit(CvmlSink& sink, int level) const {
    EmitHeader(sink, level);
    // The target follows "&" directly with no space. A space there would end the target and leave
    // it empty.
    sink.Put("&", 1);
    sink.Target(target);
    sink.Put("\n", 1);
}

bool CvmlReference::SetValue(const MyString& value) {
    // The new target is checked only when the tree is written. Until then, any text is taken.
    target = value;
    return true;
}

// ----------------------------------------------------------------- string

CvmlString::CvmlString(const MyString& type, const MyString& name, const MyList<MyString>& tags,
                       CvmlObject* parent)
    : CvmlObject(type, name, tags, parent) {}

void CvmlString::Print(int level) {
    PrintHeader(level);
    PrintIndent(level + 1);
    std::printf("String value: <%s>\n", text.Text());
}

MyString CvmlString::GetValue() {
    return text;
}

void CvmlString::Emit(CvmlSink& sink, int level) const {
    EmitHeader(sink, level);
    sink.Put("\"", 1);
    sink.Text(text);
    sink.Put("\"\n", 2);
}

bool CvmlString::SetValue(const MyString& value) {
    text = value;
    return true;
}

// ------------------------------------------------------------ readability

const char* CvmlTextProblem(const char* text) {
    // The quote is tested first, so a text that is both quoted and too long reports the quote.
    if (std::strchr(text, '"') != nullptr) return textHoldsQuote;
    if (std::strlen(text) > static_cast<size_t>(CVML_MAX_TOKEN)) return textTooLong;
    return nullptr;
}

const char* CvmlWriteProblem(CvmlObject* object) {
    // The check runs at level 0. Indentation holds only spaces and cannot create a problem, so the
    // level has no effect on the answer.
    return object != nullptr ? CvmlSink::Check(object, 0) : nullptr;
}

// --------------------------------------------------------------- searches

CvmlObject* CvmlFind(CvmlObject* object, const CvmlCondition& condition, int flags) {
    return object != nullptr ? object->Find(condition, flags) : nullptr;
}

MyList<CvmlObject*> CvmlFindAll(CvmlObject* root, const CvmlCondition& condition) {
    MyList<CvmlObject*> found;
    if (root != nullptr) root->Collect(found, condition);
    return found;
}

MyList<CvmlObject*> CvmlGetChildren(CvmlObject* object, const CvmlCondition& condition) {
    if (object == nullptr) return MyList<CvmlObject*>();
    return object->GetChildren(condition);
}

// --------------------------------------------------------- string helpers

bool WriteMyString(const MyString& s, std::FILE* file) {
    const char* text = s.Text();
    // The length counts the NUL, so "ab" is written as bytes 3, 0, 0, 0, then a, b and NUL. A NULL
    // text writes four zero bytes and nothing more.
    unsigned long length = text != nullptr ? std::strlen(text) + 1 : 0;
    for (int i = 0; i < 4; i++) {
        // The bytes go out lowest first: shift 0, then 8, 16 and 24.
        unsigned char byte = static_cast<unsigned char>(length >> (8 * i));
        if (std::fwrite(&byte, 1, 1, file) != 1) return false;
    }
    return length == 0 || std::fwrite(text, 1, length, file) == length;
}

bool ReadMyString(MyString& s, std::FILE* file) {
    s = MyString();
    unsigned long length = 0;
    for (int i = 0; i < 4; i++) {
        unsigned char byte;
        if (std::fread(&byte, 1, 1, file) != 1) return false;
        length |= static_cast<unsigned long>(byte) << (8 * i);
    }
    // A zero length leaves `s` empty, which matches what WriteMyString writes for a NULL text.
    if (length == 0) return true;
    // Read in pieces, so that a false length in a short file fails before a
    // large allocation is made.
    std::string data;
    while (data.size() < length) {
        size_t have = data.size();
        // Each read is at most 65536 bytes. A length of 200000 therefore takes four reads, and a
        // file that ends early fails at the first short one.
        size_t piece = std::min<size_t>(length - have, 65536);
        data.resize(have + piece);
        if (std::fread(&data[have], 1, piece, file) != piece) return false;
    }
    // One byte more than the length, so that the text ends in a NUL even
    // when the stored one is missing.
    char* array = new char[length + 1];
    std::memcpy(array, data.data(), length);
    array[length] = '\0';
    // The new array is handed to `s` through its chars field. The earlier assignment left `s`
    // empty.
    s.chars = array;
    return true;
}

MyString UnescapeString(const MyString& s) {
    std::string out;
    for (const char* p = s.Text(); *p != '\0'; p++) {
        if (*p != '\\') {
            out += *p;
        } else if (p[1] != '\0') {
            p++;
            out += *p == 's' ? ' ' : *p;
        }
    }
    return MyString(out.c_str());
}
