// The preferences store: the user's settings in one markup file,
// $HOME/.corvane/ostrel-preferences, read once at construction and written by
// an explicit Save. Settings are direct children of the root list, found by
// their type word; anything else in the file is kept and written back.
#pragma once

#include <functional>
#include <string>

#include "dialogs.h"
#include "mystring.h"

class CvmlObject;

// OPTIONS bits used by the front end.
enum {
    OPTION_SAVE_ON_EXIT = 0x01,
    OPTION_SAVE_VOLUME = 0x02,
    OPTION_SAVE_OUTPUT = 0x04,
    OPTION_CLOSE_ON_PAUSE = 0x08,
    OPTION_CLOSE_ON_STOP = 0x10,
    OPTION_AUTO_PLAY = 0x20,
    OPTION_NO_NETSCAPE = 0x40,
};
const int DEFAULT_OPTIONS = 0x31;

class Preferences {
public:
    // A yes/no question to the user (title, text): true for yes.
    using AskFn = std::function<bool(const char* title, const char* question)>;
    // A notice to the user (title, text), such as a failure.
    using TellFn = std::function<void(const char* title, const char* message)>;

    // Builds the directory name, asks through `ask` to create a missing
    // directory, reads the file. Never fails: problems go to `tell` or to
    // standard error and leave an empty tree. Needs no toolkit itself.
    Preferences(AskFn ask, TellFn tell);
    // The same, asking and telling with the front end's boxes.
    Preferences();
    ~Preferences();

    void CreateDirectory();
    // Writes the tree to the file. Where the file could not be read at
    // start-up, its text is first kept beside it (FilePath() + ".bad", or
    // ".bad.1", ".bad.2", ... when an earlier copy with other contents has
    // that name), so that no save replaces what was never read. A failure shows a box that
    // says why, whose OK calls `afterBox` (may be NULL), and gives false.
    // Without a usable directory nothing is written or reported (true).
    bool Save(MessageDialog::ButtonFn afterBox = nullptr);
    // The same without the box: its text goes to *failure.
    bool Save(std::string* failure);
    // The box that tells the user nothing can be saved in this run (the
    // directory was not created at start-up).
    void ShowNothingCanBeSaved();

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
    // A file is there but was not read at start-up (it did not parse, could
    // not be opened or read, or was too large): it is kept before a save.
    bool fileUnread;

private:
    AskFn ask;
    TellFn tell;

    // Reads the file into root (NULL when there is nothing usable), warning
    // on standard error as the cause deserves.
    void Load();
    int GetInt(const char* key, int defaultValue);
    void SetInt(const char* key, int value, int defaultValue);
    // Stores `value` under `key`; a default is not added while the key is absent.
    void SetText(const char* key, const char* value, bool isDefault);
    // Copies the unread file to FilePath() + ".bad" (or the next free name,
    // see Save) and says on standard error which; true when it was kept or
    // there is nothing to keep, else false with the reason.
    bool KeepUnreadFile(std::string* reason);
};

// Preferences files larger than this are not read (the store writes a few
// hundred bytes).
const long PREFERENCES_MAX_FILE_SIZE = 1 << 20;

// Writes `root` as Cvml text over the file at `path`, as ReplaceFileContents
// replaces a file: `path` holds either its old or its complete new text. A
// tree that would not read back (CvmlWriteProblem) is not written. False with
// the reason in `reason` (may be NULL) on failure.
bool ReplaceFileWithTree(const MyString& path, CvmlObject* root, std::string* reason);
