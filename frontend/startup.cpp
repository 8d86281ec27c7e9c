// Start-up and command line.
#include "startup.h"

#include <Xm/Xm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control.drv/control_pipe.h"
#include "controller.h"
#include "dialogs.h"
#include "engine_link.h"
#include "globals.h"
#include "help_topics.h"
#include "images.h"
#include "main_window.h"
#include "playlist_panel.h"
#include "preferences.h"
#include "radio.h"
#include "remote_commands.h"
#include "remote_control.h"
#include "version.h"

XtAppContext appContext;
Widget topLevel;
Display* display;
Screen* screen;
MyList<char*> commandLineInputs;
Preferences* preferences;
// The controller's, defined here so that it exists before the list's
// initialiser below and outlives its finaliser.
MyString pendingInputName;

const char* const applicationClass = "MPEG layer I,II,III player";

namespace {

String fallbackResources[] = {
    (String) "*background:      grey",
    (String) "*foreground:      black",
    (String) "*text.background: whitesmoke",
    nullptr,
};

const char* const usageText =
    "Usage: %s [-h] [-v] [-debug] dir|file|url [dir|file|url] ...\n"
    "    [-h] [--help]           print this help message and exit\n"
    "    [-v] [--version]        print the version number and exit\n"
    "    [-debug]                display debug messages in console\n"
    "    dir|file|url [dir|file|url] ... can be either:\n"
    "      directories to look in for .mp1, .mp2 or .mp3 files\n"
    "      MPEG audio files\n"
    "      '-' for standard input\n"
    "      HTTP or FTP URLs\n"
    "  When another Ostrel is running on the same display,\n"
    "  you can control it by invoking the program again with these\n"
    "  options:\n"
    "    [-play] [-pause] [-stop] [-start] [-prev] [-next] [-clear]\n"
    "    [-seek <percent>] [-quit]\n"
    "    [-add]                  add to the playlist instead of replacing\n"
    "    [dir|file|url] ...\n";

// The list and the pending name exist before main and are emptied after it.
struct InputListLifetime {
    InputListLifetime() { InputListInit(); }
    ~InputListLifetime() { InputListFini(); }
} inputListLifetime;

}  // namespace

void InputListInit() {
    commandLineInputs.Clear();
    pendingInputName = "";
}

void InputListFini() {
    commandLineInputs.Clear();  // the cells only: the words belong to argv
    pendingInputName = "";
}

void PrintUsage(const char* program) {
    fprintf(stderr, usageText, program);
}

void ParseCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        CommandWord word = ClassifyCommandWord(argv[i]);
        if (word == COMMAND_WORD_HELP) {
            PrintUsage(argv[0]);
            exit(0);
        }
        if (word == COMMAND_WORD_VERSION) {
            fprintf(stderr, "%s\n", versionText);
            exit(0);
        }
        if (word == COMMAND_WORD_DEBUG) {
            debugMessages = true;
            continue;
        }
        if (IsRemoteOnlyWord(word)) {
            fprintf(stderr, "Sorry, no other Ostrel was found on this display.\n");
            exit(1);
        }
        commandLineInputs.Append(new char*(argv[i]));
    }
}

namespace {

// Appends the command line's inputs to the playlist, relative names made
// absolute so that a list saved later plays from any working directory; one
// box names those that add nothing.
void AppendCommandLineInputs() {
    std::string workingDirectory = WorkingDirectory();
    std::vector<std::string> names;
    for (MyListLink* l = commandLineInputs.first; l; l = l->next)
        names.push_back(AbsoluteInputName(*MyList<char*>::Item(l), workingDirectory));
    std::vector<const char*> locations;
    for (const std::string& name : names) locations.push_back(name.c_str());
    if (!locations.empty()) playlistPanel->Append(locations.data(), static_cast<int>(locations.size()));
}

}  // namespace

void InitToolkit(int* argc, char** argv) {
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    topLevel = XtVaAppInitialize(&appContext, applicationClass, nullptr, 0, argc, argv, fallbackResources, nullptr);
    display = XtDisplay(topLevel);
    screen = XtScreen(topLevel);
}

int OstrelMain(int argc, char** argv) {
    InitToolkit(&argc, argv);

    ForwardToRunningPlayer(argc, argv);
    HoldMessagesUntilMapped(topLevel);
    RegisterHelpTopics();

    if (control_create(&engineChannel) != 0) {
        fprintf(stderr, "Could not create the decoder thread.\n");
        exit(1);
    }
    EngineLinkStart();  // from here on the front end never blocks on the engine, nor dies of its death
    close(0);  // only the engine reads "-"

    InitGraphics();
    ParseCommandLine(argc, argv);
    preferences = new Preferences();
    guiPlayerState = GUI_NOT_READY;
    currentOptions = preferences->GetOptions();
    guiInputState = GUI_INPUT_NONE;
    engineInputId =
        XtAppAddInput(appContext, engineChannel->read_fd, (XtPointer)XtInputReadMask, message_wait, nullptr);
    XtVaSetValues(topLevel, XmNtitle, "Ostrel", nullptr);
    CreateMainWindow();
    AppendCommandLineInputs();
    CreateRadioSocket();
    XtManageChild(playerMainWindow);
    XtRealizeWidget(topLevel);
    XSync(display, False);
    XtAppMainLoop(appContext);
    return 0;  // the loop ends only through exit
}
