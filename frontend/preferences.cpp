#include "preferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controller.h"
#include "cvml.h"
#include "dialogs.h"
#include "file_replace.h"
#include "globals.h"
#include "preference_values.h"

namespace {

const char* const rootType = "PREFERENCES";
const int defaultLevel = 80;
const int defaultOutput = 2;

void WarnCannotOpen(const MyString& path) {
    std::fprintf(stderr, "Warning: could not open preferences file (%s).\n", path.Text());
}

void ReportBadFile() {
    ShowMessage("Ostrel", "Bad preferences file error.");
}

}  // namespace

bool ReplaceFileWithTree(const MyString& path, CvmlObject* root) {
    return ReplaceFileContents(path.Text(), [root](std::FILE* file) { return root->Write(file, 0); }, nullptr);
}

Preferences::Preferences() : dir(""), root(nullptr), dirUsable(true) {
    const char* home = std::getenv("HOME");
    if (home != nullptr) dir = home;
    dir += "/.corvane";
    struct stat status;
    if (stat(dir.Text(), &status) != 0)
        CreateDirectory();
    else
        Load();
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
    if (stat(path.Text(), &status) == 0 &&
        (!S_ISREG(status.st_mode) || status.st_size > PREFERENCES_MAX_FILE_SIZE)) {
        WarnCannotOpen(path);
        return;
    }
    int error = CVML_PARSE_OK;
    root = CvmlLoadFile(path.Text(), &error);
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
    QuestionDialog* dialog = new QuestionDialog(topLevel, "Create Corvane Preferences Directory ?", question.c_str());
    if (dialog->Wait() == 1) {
        if (mkdir(dir.Text(), 0700) == 0) {
            dirUsable = true;
        } else {
            std::string message = std::string("Cannot create preferences directory: ") + std::strerror(errno);
            new MessageDialog(topLevel, "Ostrel Error", message.c_str(), 0, false, nullptr, nullptr, nullptr);
            dirUsable = false;
        }
    } else {
        dirUsable = false;
    }
    delete dialog;
}

void Preferences::Save() {
    if (!dirUsable) return;
    MyString path = FilePath();
    if (ReplaceFileWithTree(path, root)) return;
    std::string message = "Warning: could not write preferences file (" + ShownPath(path.Text()) + ").";
    ShowMessage("Ostrel", message.c_str());
}

int Preferences::GetInt(const char* key, int defaultValue) {
    return PreferenceInt(root, key, defaultValue);
}

void Preferences::SetInt(const char* key, int value, int defaultValue) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetText(key, text, value == defaultValue);
}

void Preferences::SetText(const char* key, const char* value, bool isDefault) {
    CvmlObject* child = FindPreference(root, key);
    if (child == nullptr) {
        if (isDefault) return;
        child = new CvmlString(key, "", MyList<MyString>(), root);
        if (!root->AddChild(child)) {  // the root is not a list
            delete child;
            ReportBadFile();
            return;
        }
    }
    if (!child->SetValue(value)) ReportBadFile();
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

MyString Preferences::GetString(MyString key, const char* defaultValue) {
    CvmlObject* child = FindPreference(root, key.Text());
    return child != nullptr ? child->GetValue() : MyString(defaultValue);
}

void Preferences::SetString(const MyString& key, const MyString& value, const char* defaultValue) {
    SetText(key.Text(), value.Text(), value == defaultValue);
}
