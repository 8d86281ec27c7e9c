// Cvml, the player's markup language: a tree of typed, tagged, optionally
// named values.
//
// Syntax (read by CvmlParse): an object is a prefix followed by one value.
// The prefix holds white space, "#tag" tags, at most two words and at most one
// "="; the value is a number (decimal digits), a "string" (no escapes), a
// {list} of objects, or a &reference. The accepted prefixes are
//     VALUE   TYPE VALUE   NAME = VALUE   TYPE NAME = VALUE   NAME = TYPE VALUE
// with tags anywhere before the value. Tags and words end at white space, NUL
// or "="; a reference target ends only at white space or NUL, so "=" and "}"
// written right after it belong to it; a word may contain "}" after its
// first byte. A tag, word, string text or reference target holds at most
// 1023 bytes, and lists nest at most CVML_MAX_DEPTH deep.
//
// Written form (Write): "TYPE #tag NAME = value", the value being "{" newline,
// the children indented two spaces deeper, "}" newline at the list's own
// indentation; "text" newline; &target newline; numbers as "%g" in quotes
// (so they read back as strings). The writer writes only what the reader
// reads back as written: a tree holding a text with a double quote (there is
// no escape), a token over 1023 bytes, or a type, name, tag or target that
// would read as something else is refused whole (CvmlWriteProblem says why).
//
// Ownership: a tree is owned through its root; deleting the root deletes the
// whole tree. `parent` is a plain back pointer. Search results
// (MyList<CvmlObject*>) hold pointers into a tree and own none of its objects.
#pragma once

#include <cstdio>

#include "mylist.h"
#include "mystring.h"

class CvmlObject;
class CvmlSink;  // where the writer's bytes go: a file, a buffer or a counter

// Result codes of CvmlParse and CvmlLoadFile.
enum CvmlParseError {
    CVML_PARSE_OK = 0,
    CVML_PARSE_DUP_EQUAL = 1,          // a second "=" in one prefix
    CVML_PARSE_UNEXPECTED_EQUAL = 2,   // "=" before any word
    CVML_PARSE_NO_QUOTE = 3,           // the text ends inside a string value
    CVML_PARSE_NO_BRACKET = 4,         // the text ends inside a list
    CVML_PARSE_TOO_MANY_NAMES = 5,     // a word after a type and a name (or the end there)
    CVML_PARSE_EQUAL_EXPECTED = 6,     // a value after two words without "="
    CVML_PARSE_STAT_FAILED = 7,        // the file's status (size) could not be read
    CVML_PARSE_OPEN_FAILED = 8,        // the file could not be opened
    CVML_PARSE_READ_FAILED = 9,        // fewer bytes were read than the file's size
    CVML_PARSE_NO_VALUE = 10,          // the text ends before the object's value
    CVML_PARSE_TOO_LONG = 11,          // a tag, word, string or target over 1023 bytes
    CVML_PARSE_TOO_DEEP = 12,          // lists nested deeper than CVML_MAX_DEPTH
};

// Longest tag, word, string text or reference target, in bytes.
const int CVML_MAX_TOKEN = 1023;
// Deepest list nesting that the reader accepts (a root list is level 1).
const int CVML_MAX_DEPTH = 256;

// A predicate over objects, used to search a tree; the base answers false.
class CvmlCondition {
public:
    virtual ~CvmlCondition() {}
    virtual bool IsTrue(CvmlObject& object) const;
};

// True for objects whose type equals `type` byte for byte.
class CvmlIsOfTypeCondition : public CvmlCondition {
public:
    explicit CvmlIsOfTypeCondition(const MyString& type) : type(type) {}
    bool IsTrue(CvmlObject& object) const override;

    MyString type;
};

// Base of every markup object: type word, name, tags and parent.
class CvmlObject {
public:
    // Empty type and name, no tags, no parent.
    CvmlObject();
    // Copies the strings and every tag (in order); `parent` is the enclosing
    // list or NULL. It does not add the object to the parent's children.
    CvmlObject(const MyString& type, const MyString& name, const MyList<MyString>& tags,
               CvmlObject* parent);
    virtual ~CvmlObject();

    // Debugging dump to standard output, indented two spaces per level.
    virtual void Print(int level);
    // The value as text: a list gives its first child's value, a number its
    // value truncated to an int ("%d", saturated at the int range), a
    // reference its target, a string its text; empty for the base.
    virtual MyString GetValue();
    // Appends a cell for every object of this subtree (pre-order) for which
    // `condition` holds.
    virtual void Collect(MyList<CvmlObject*>& out, const CvmlCondition& condition);
    // A list answers its first direct child for which `condition` holds.
    // Otherwise, when there is a parent and flags bit 0 or bit 1 is set, the
    // search continues at the parent with bit 1 cleared (bit 1: one level up,
    // bit 0: every ancestor); else NULL.
    virtual CvmlObject* Find(const CvmlCondition& condition, int flags);
    // The direct children for which `condition` holds (empty but for lists).
    virtual MyList<CvmlObject*> GetChildren(const CvmlCondition& condition);
    // Writes the object as Cvml text at indentation `level`; false as soon as
    // a print fails (what was written stays), and false without writing a
    // byte when the tree would not read back (CvmlWriteProblem).
    virtual bool Write(std::FILE* file, int level);
    // The exact number of bytes Write produces at `level` (0 for a refused tree).
    virtual int GetSize(int level);
    // Writes the bytes of Write at *cursor and advances it past them (no NUL;
    // nothing for a refused tree); the caller provides GetSize(level) bytes.
    virtual void WriteToBuffer(char** cursor, int level);
    // Strings and references take `value` and answer true; others change
    // nothing and answer false.
    virtual bool SetValue(const MyString& value);
    // Lists take over `child` at the end of their children and answer true
    // (without setting its parent); others change nothing and answer false.
    virtual bool AddChild(CvmlObject* child);

    CvmlObject* GetParent() const { return parent; }
    MyString GetType() const { return type; }
    // Writes the tree to `path` (created or truncated); false when the tree
    // is refused (the file is then not touched), the file cannot be opened or
    // a print fails.
    bool SaveToFile(const MyString& path);
    // Stores a new[] array holding the written text and a NUL through `out`
    // (the caller delete[]s it); returns the text's length. A refused tree
    // gives -1 and NULL.
    int ToBuffer(char** out);
    bool HasTag(const MyString& tag) const;
    MyString GetFileName() const { return fileName; }
    void SetFileName(const MyString& path) { fileName = path; }
    int GetUserData() const { return userData; }
    void SetUserData(int data) { userData = data; }

    MyString type;
    MyString name;
    MyString fileName;       // set on a root by CvmlLoadFile, else empty
    MyList<MyString> tags;   // in the order written
    CvmlObject* parent;      // the enclosing list; NULL for a root
    int userData;            // 0 until SetUserData

    // The writer's sink emits children through their Emit.
    friend class CvmlSink;

    // Objects are not copied (a copy would slice a subclass).
    CvmlObject(const CvmlObject&) = delete;
    CvmlObject& operator=(const CvmlObject&) = delete;

protected:
    // Emits the written form at `level` into the sink that Write, GetSize and
    // WriteToBuffer each set up, so that the three agree byte for byte; the
    // base emits the header, the subclasses the header and their value.
    virtual void Emit(CvmlSink& sink, int level) const;
    // Emits the header: indentation, "TYPE ", "#tag " per tag, "NAME = ".
    void EmitHeader(CvmlSink& sink, int level) const;
    // Prints the "Name/Type/Tags" lines of Print.
    void PrintHeader(int level) const;
};

// An ordered list of child objects, which it owns.
class CvmlList : public CvmlObject {
public:
    CvmlList(const MyString& type, const MyString& name, const MyList<MyString>& tags,
             CvmlObject* parent);
    // Reads the children after the "{" up to the matching "}". Like every
    // parsing constructor (called only by CvmlParse) it reports a failure by
    // setting *error; the caller then deletes the partly read object.
    CvmlList(const MyString& type, const MyString& name, const MyList<MyString>& tags,
             CvmlObject* parent, char** cursor, int* remaining, int* error);

    void Print(int level) override;
    MyString GetValue() override;
    void Collect(MyList<CvmlObject*>& out, const CvmlCondition& condition) override;
    CvmlObject* Find(const CvmlCondition& condition, int flags) override;
    MyList<CvmlObject*> GetChildren(const CvmlCondition& condition) override;
    bool AddChild(CvmlObject* child) override;

    MyList<CvmlObject> children;

protected:
    void Emit(CvmlSink& sink, int level) const override;
};

// A number: an unsigned decimal integer kept as a double.
class CvmlNumber : public CvmlObject {
public:
    CvmlNumber(const MyString& type, const MyString& name, const MyList<MyString>& tags,
               CvmlObject* parent);
    // Reads the digits at the cursor.
    CvmlNumber(const MyString& type, const MyString& name, const MyList<MyString>& tags,
               CvmlObject* parent, char** cursor, int* remaining, int* error);

    void Print(int level) override;
    MyString GetValue() override;

    double value;

protected:
    void Emit(CvmlSink& sink, int level) const override;
};

// A reference: the name of another object (never resolved).
class CvmlReference : public CvmlObject {
public:
    CvmlReference(const MyString& type, const MyString& name, const MyList<MyString>& tags,
                  CvmlObject* parent);
    // Reads the target after the "&", up to white space or the end of the text.
    CvmlReference(const MyString& type, const MyString& name, const MyList<MyString>& tags,
                  CvmlObject* parent, char** cursor, int* remaining, int* error);

    void Print(int level) override;
    MyString GetValue() override;
    bool SetValue(const MyString& value) override;

    MyString target;

protected:
    void Emit(CvmlSink& sink, int level) const override;
};

// A text.
class CvmlString : public CvmlObject {
public:
    CvmlString(const MyString& type, const MyString& name, const MyList<MyString>& tags,
               CvmlObject* parent);
    // Reads the text after the opening quote, up to and including the closing one.
    CvmlString(const MyString& type, const MyString& name, const MyList<MyString>& tags,
               CvmlObject* parent, char** cursor, int* remaining, int* error);

    void Print(int level) override;
    MyString GetValue() override;
    bool SetValue(const MyString& value) override;

    MyString text;

protected:
    void Emit(CvmlSink& sink, int level) const override;
};

// Reads one object (with everything nested in it) at *cursor, which must
// point into a NUL-terminated text. *remaining is decremented for every byte
// consumed (callers start it at strlen). On success returns the new tree
// (owned by the caller, its parent field set to `parent`), sets *error to 0
// and leaves *cursor just after the value. On failure returns NULL with
// *error set to a CvmlParseError; nothing built is left behind.
CvmlObject* CvmlParse(char** cursor, int* remaining, int* error, CvmlObject* parent);
// Reads the first object of the file at `path`; the root's fileName is
// `path`. NULL with *error set on failure. The caller owns the tree.
CvmlObject* CvmlLoadFile(const char* path, int* error);
// The name of a result code ("CVML_PARSE_OK" ... "CVML_PARSE_TOO_DEEP"), or
// "No such error code".
const char* CvmlErrorName(int code);

// Why a string value holding `text` would not read back as written: "holds a
// double quote (\")" or "is longer than 1023 bytes"; NULL when it would.
const char* CvmlTextProblem(const char* text);
// Why the writer refuses the tree under `object` (the first problem met, in
// written order, e.g. "a text holds a double quote (\")"); NULL when it writes
// it (and for NULL).
const char* CvmlWriteProblem(CvmlObject* object);

// NULL for a NULL object, else object->Find(condition, flags).
CvmlObject* CvmlFind(CvmlObject* object, const CvmlCondition& condition, int flags);
// Every object of the tree under `root` (the root included) for which
// `condition` holds, in pre-order; empty for NULL.
MyList<CvmlObject*> CvmlFindAll(CvmlObject* root, const CvmlCondition& condition);
// object->GetChildren(condition); empty for NULL.
MyList<CvmlObject*> CvmlGetChildren(CvmlObject* object, const CvmlCondition& condition);

// Writes a 4-byte little-endian length (strlen + 1) and the text with its
// NUL; false when a write comes up short.
bool WriteMyString(const MyString& s, std::FILE* file);
// Reads what WriteMyString wrote into `s`; false (and `s` empty) when the
// file ends early.
bool ReadMyString(MyString& s, std::FILE* file);
// A copy where "\s" becomes a space and "\x" becomes x for any other byte x;
// a trailing lone backslash is dropped.
MyString UnescapeString(const MyString& s);
