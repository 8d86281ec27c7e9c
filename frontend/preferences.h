// The preferences store: the user's settings in one markup file,
// $HOME/.corvane/ostrel-preferences, read once at construction and written by
// an explicit Save. Settings are direct children of the root list, found by
// their type word; anything else in the file is kept and written back.
#pragma once

#include "mystring.h"

class CvmlObject;

class Preferences {
public:
    // Builds the directory name, asks to create a missing directory, reads the
    // file. Never fails: problems are reported and leave an empty tree.
    Preferences();
    ~Preferences();

    void CreateDirectory();
    // Writes the tree (when the directory is usable); a failure shows a box.
    void Save();

    int GetPanels(int defaultValue);
    void SetPanels(int value, int defaultValue);
    int GetOptions();
    void SetOptions(int value);
    void GetVolumes(int* master, int* volume);
    void SetVolumes(int master, int volume);
    int GetOutput();
    void SetOutput(int value);
    MyString GetString(MyString key, const char* defaultValue);
    void SetString(const MyString& key, const MyString& value, const char* defaultValue);

    // The preferences file's path.
    MyString FilePath() const;

    MyString dir;
    CvmlObject* root;
    bool dirUsable;

private:
    // Reads the file into root (NULL when there is nothing usable), warning
    // on standard error as the cause deserves.
    void Load();
    int GetInt(const char* key, int defaultValue);
    void SetInt(const char* key, int value, int defaultValue);
    // Stores `value` under `key`; a default is not added while the key is absent.
    void SetText(const char* key, const char* value, bool isDefault);
};

// Preferences files larger than this are not read (the store writes a few
// hundred bytes).
const long PREFERENCES_MAX_FILE_SIZE = 1 << 20;

// Writes `root` as Cvml text over the file at `path`, as ReplaceFileContents
// replaces a file: `path` holds either its old or its complete new text.
bool ReplaceFileWithTree(const MyString& path, CvmlObject* root);
