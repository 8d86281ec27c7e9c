/*
 * Keeps the user's settings in a CVML tree that is read from a file under $HOME/.corvane and
 * written back whole. The constructor either offers to create a missing directory or loads the
 * file. Either way it ends with a root, an empty PREFERENCES list when nothing was read. Getters
 * and setters work on that root. A setter adds no new key for a default value. Save replaces the
 * file with the whole tree, after first copying aside a file that could not be read at start-up so
 * that its contents survive. ask and tell carry the directory question and the errors of creating
 * it and of setting values.
 */
#include "preferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "cvml.h"
#include "dialogs.h"
#include "file_replace.h"
#include "globals.h"
#include "preference_values.h"

namespace {

const char* const rootType = "PREFERENCES";
const int defaultLevel = 80;
const int defaultOutput = 2;
const char* const badFileMessage = "Bad preferences file error.";

void WarnCannotOpen(const MyString& path) {
    std::fprintf(stderr, "Warning: could not open preferences file (%s).\n", path.Text());
}

void WarnTooLarge(const MyString& path) {
    std::fprintf(stderr, "Warning: preferences file (%s) is too large (more than %ld bytes); using the defaults.\n",
                 path.Text(), PREFERENCES_MAX_FILE_SIZE);
}

// The directory question as a modal Yes/No box.
bool AskWithBox(const char* title, const char* question) {
    // A Wait result of 1 counts as Yes; the dialog is deleted once answered.
    QuestionDialog* dialog = new QuestionDialog(topLevel, title, question);
    bool yes = dialog->Wait() == 1;
    delete dialog;
    return yes;
}

// `reason` as a sentence of its own: a capital first letter and a full stop.
std::string Sentence(std::string reason) {
    // "permission denied" becomes "Permission denied.", and an empty reason becomes ".".
    if (!reason.empty()) reason[0] = (char)std::toupper((unsigned char)reason[0]);
    return reason + ".";
}

// The whole text of the regular file at `path`; false with the reason.
bool ReadWholeFile(const char* path, std::string* text, std::string* reason) {
    // ferror after the loop tells a read error apart from end of file. Text is appended, so
    // callers pass an empty string.
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *reason = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    bool ok = !std::ferror(file);
    if (!ok) *reason = std::strerror(errno);
    std::fclose(file);
    return ok;
}

// Where the copy of an unread file whose text is `text` goes: `base`, else
// the first of base.1, base.2, ... that is free or holds that text already
// (*same is then set), so that no earlier copy with other contents is
// replaced. A name taken by what is not a regular file is returned as it is:
// the copy refuses to go there and says why.
std::string CopyName(const std::string& base, const std::string& text, bool* same) {
    // With x.bad holding other text and x.bad.1 holding the same text, the result is x.bad.1 with
    // *same set. If x.bad.1 were free, the result would be x.bad.1 without it. A file of another
    // size is never read, and the loop ends only at a free, non-regular or matching name.
    for (unsigned n = 0;; n++) {
        std::string name = n == 0 ? base : base + "." + std::to_string(n);
        struct stat status;
        if (stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return name;
        std::string held, why;
        if (status.st_size == (off_t)text.size() && ReadWholeFile(name.c_str(), &held, &why) && held == text) {
            *same = true;
            return name;
        }
    }
}

}  // namespace

bool ReplaceFileWithTree(const MyString& path, CvmlObject* root, std::string* reason) {
    // A tree that cannot be written is refused before the file is touched, so the old file stays.
    if (const char* problem = CvmlWriteProblem(root)) {
        if (reason != nullptr) *reason = problem;
        return false;
    }
    return ReplaceFileContents(path.Text(), [root](std::FILE* file) { return root->Write(file, 0); }, reason);
}

// The default constructor uses the modal box for the question and ShowMessage for errors.
Preferences::Preferences() : Preferences(AskWithBox, ShowMessage) {}

Preferences::Preferences(AskFn ask, TellFn tell)
    : dir(""), root(nullptr), dirUsable(true), fileUnread(false), ask(std::move(ask)), tell(std::move(tell)) {
    // Without HOME the directory is "/.corvane".
    const char* home = std::getenv("HOME");
    if (home != nullptr) dir = home;
    dir += "/.corvane";
    struct stat status;
    // A missing directory means no file, so nothing is loaded after the question.
    if (stat(dir.Text(), &status) != 0)
        CreateDirectory();
    else
        Load();
    // No root, after a created directory or a failed load, means an empty PREFERENCES list to
    // fill.
    if (root == nullptr) root = new CvmlList(rootType, "", MyList<MyString>(), nullptr);
}

Preferences::~Preferences() {
    delete root;
}

MyString Preferences::FilePath() const {
    return dir + "/ostrel-preferences";
}

void Preferences::Load() {
    MyString path = FilePath();
    // Only a regular file of a sensible size is read: a FIFO would block the
    // start-up until some writer came, a huge file would fill the memory.
    struct stat status;
    // A failed stat falls through to CvmlLoadFile, which reports it itself.
    if (stat(path.Text(), &status) == 0 &&
        (!S_ISREG(status.st_mode) || status.st_size > PREFERENCES_MAX_FILE_SIZE)) {
        if (S_ISREG(status.st_mode))
            WarnTooLarge(path);
        else
            WarnCannotOpen(path);
        fileUnread = true;
        return;
    }
    int error = CVML_PARSE_OK;
    root = CvmlLoadFile(path.Text(), &error);
    // Only a file that exists but could not be opened, read or parsed counts as unread, because a
    // failed stat leaves no file for a save to overwrite.
    fileUnread = error != CVML_PARSE_OK && error != CVML_PARSE_STAT_FAILED;
    switch (error) {
    case CVML_PARSE_OK:
    case CVML_PARSE_STAT_FAILED:
        break;
    case CVML_PARSE_OPEN_FAILED:
    case CVML_PARSE_READ_FAILED:
        WarnCannotOpen(path);
        break;
    default:
        std::fprintf(stderr, "Warning: error parsing preference file (%s).\n", CvmlErrorName(error));
        break;
    }
}

void Preferences::CreateDirectory() {
    std::string question = "The directory where corvane needs\nto store its preferences (" + ShownPath(dir.Text()) +
                           ")\ndoes not exist.\nDo you want to create it";
    // Declining leaves dirUsable false, and Save then writes nothing.
    if (ask("Create Corvane Preferences Directory ?", question.c_str())) {
        // Mode 0700 gives access to the owner only.
        if (mkdir(dir.Text(), 0700) == 0) {
            dirUsable = true;
        } else {
            std::string message = std::string("Cannot create preferences directory: ") + std::strerror(errno);
            tell("Ostrel Error", message.c_str());
            dirUsable = false;
        }
    } else {
        dirUsable = false;
    }
}

bool Preferences::Save(MessageDialog::ButtonFn afterBox) {
    std::string message;
    // With afterBox, the box is a MessageDialog that is given afterBox; without it, ShowMessage
    // shows it.
    if (Save(&message)) return true;
    if (afterBox != nullptr)
        new MessageDialog(topLevel, "Ostrel", message.c_str(), 0, false, afterBox, nullptr, nullptr);
    else
        ShowMessage("Ostrel", message.c_str());
    return false;
}

bool Preferences::Save(std::string* failure) {
    // A directory that was never created is no failure here; ShowNothingCanBeSaved is what tells
    // the user.
    if (!dirUsable) return true;
    MyString path = FilePath();
    std::string reason;
    // The unread file is kept first. If that fails, the replace is not tried and the file
    // survives, with `reason` from the step that failed.
    if ((!fileUnread || KeepUnreadFile(&reason)) && ReplaceFileWithTree(path, root, &reason)) return true;
    *failure = "Warning: could not write preferences file (" + ShownPath(path.Text()) + ").\n" + Sentence(reason);
    return false;
}

bool Preferences::KeepUnreadFile(std::string* reason) {
    MyString path = FilePath();
    struct stat status;
    // Gone since: nothing to keep. Not a regular file: the save itself
    // refuses to replace it.
    if (stat(path.Text(), &status) != 0 || !S_ISREG(status.st_mode)) return true;
    // The copy goes to the file's own path plus ".bad", or to a numbered name after it.
    std::string kept = std::string(path.Text()) + ".bad";
    std::string text, why;
    if (status.st_size > PREFERENCES_MAX_FILE_SIZE) {
        why = "it is too large";
    } else if (ReadWholeFile(path.Text(), &text, &why)) {
        bool same = false;
        // The copy is written only when no name already holds the same text. fileUnread is then
        // cleared, so later saves copy nothing again.
        kept = CopyName(kept, text, &same);
        auto write = [&text](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); };
        if (same || ReplaceFileContents(kept.c_str(), write, &why)) {
            std::fprintf(stderr, "Warning: the preferences file that could not be read is kept as %s.\n", kept.c_str());
            fileUnread = false;
            return true;
        }
    }
    *reason = "the file could not be read at start-up, and could not be kept as " + ShownPath(kept.c_str()) +
              " before it is replaced (" + why + ")";
    return false;
}

void Preferences::ShowNothingCanBeSaved() {
    std::string message =
        "Nothing can be saved: the preferences directory (" + ShownPath(dir.Text()) + ") was not created.";
    ShowMessage("Ostrel", message.c_str());
}

int Preferences::GetInt(const char* key, int defaultValue) {
    return PreferenceInt(root, key, defaultValue);
}

void Preferences::SetInt(const char* key, int value, int defaultValue) {
    // 16 bytes fit "-2147483648" and its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetText(key, text, value == defaultValue);
}

void Preferences::SetText(const char* key, const char* value, bool isDefault) {
    CvmlObject* child = FindPreference(root, key);
    if (child == nullptr) {
        // A default value adds no key, so the file holds only settings that were changed. A key
        // already present is still set, even to its default.
        if (isDefault) return;
        child = new CvmlString(key, "", MyList<MyString>(), root);
        // AddChild fails when the root read from the file is not a list.
        if (!root->AddChild(child)) {  // the root is not a list
            delete child;
            tell("Ostrel", badFileMessage);
            return;
        }
    }
    if (!child->SetValue(value)) tell("Ostrel", badFileMessage);
}

int Preferences::GetPanels(int defaultValue) {
    return GetInt("PANELS", defaultValue);
}

void Preferences::SetPanels(int value, int defaultValue) {
    SetInt("PANELS", value, defaultValue);
}

int Preferences::GetOptions() {
    return GetInt("OPTIONS", DEFAULT_OPTIONS);
}

void Preferences::SetOptions(int value) {
    SetInt("OPTIONS", value, DEFAULT_OPTIONS);
}

void Preferences::GetVolumes(int* master, int* volume) {
    *master = GetInt("MASTER", defaultLevel);
    *volume = GetInt("VOLUME", defaultLevel);
}

void Preferences::SetVolumes(int master, int volume) {
    SetInt("MASTER", master, defaultLevel);
    SetInt("VOLUME", volume, defaultLevel);
}

int Preferences::GetOutput() {
    return GetInt("OUTPUT", defaultOutput);
}

void Preferences::SetOutput(int value) {
    SetInt("OUTPUT", value, defaultOutput);
}

// A stored value comes back as it is, without parsing.
MyString Preferences::GetString(MyString key, const char* defaultValue) {
    CvmlObject* child = FindPreference(root, key.Text());
    return child != nullptr ? child->GetValue() : MyString(defaultValue);
}

void Preferences::SetString(const MyString& key, const MyString& value, const char* defaultValue) {
    // isDefault compares the text of `value` with `defaultValue`.
    SetText(key.Text(), value.Text(), value == defaultValue);
}
