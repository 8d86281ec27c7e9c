/*
 * Builds the menu bar from four static item tables and an empty Panels pulldown, attaching each
 * item's static callback with the panel as client data when the table asks for it. Callbacks that
 * need no panel reach the global playlistPanel, topLevel and preferences directly. The four file
 * dialogs are made lazily by ShowFileDialog into the panel's slots and reused; their OK functions
 * turn the chosen path into a replace, append, load or save on the playlist panel. URL prompts are
 * new PromptDialogs each time, and their entered text goes through the same replace or append as a
 * file path.
 */
#include "menu_panel.h"

#include <Xm/CascadeB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/Xm.h>

#include "about.h"
#include "console.h"
#include "dialogs.h"
#include "globals.h"
#include "help.h"
#include "help_topics.h"
#include "launch.h"
#include "playlist_panel.h"
#include "preferences.h"
#include "preferences_window.h"
#include "shutdown.h"

namespace {

// One item of a pulldown; a NULL name is a separator.
struct MenuItem {
    const char* name;
    XtCallbackProc callback;
    bool panelClient;              // the panel as client data (else none)
    const char* accelerator;       // a translation, or NULL
    const char* acceleratorText;   // shown beside the item
};

// Exit's callback is QuitCallback, which gets no client data; Alt+Q fires it from anywhere under
// the menu bar's accelerators.
const MenuItem fileItems[] = {
    {"Open File...", MenuPanel::OpenFileCallback, true, nullptr, nullptr},
    {"Open URL...", MenuPanel::OpenUrlCallback, true, nullptr, nullptr},
    {"Open PlayList...", MenuPanel::OpenPlayListCallback, true, nullptr, nullptr},
    {nullptr, nullptr, false, nullptr, nullptr},
    {"Exit", QuitCallback, false, "Mod1<Key>q", "Alt+Q"},
};

// "Open..." shares OpenPlayListCallback with File's "Open PlayList...", so both open the same kept
// dialog. Save and Clear receive the panel but use the global playlistPanel.
const MenuItem playListItems[] = {
    {"Add File...", MenuPanel::AddFileCallback, true, nullptr, nullptr},
    {"Add URL...", MenuPanel::AddUrlCallback, true, nullptr, nullptr},
    {"Open...", MenuPanel::OpenPlayListCallback, true, nullptr, nullptr},
    {"Save", MenuPanel::SaveCallback, true, nullptr, nullptr},
    {"Save As...", MenuPanel::SaveAsCallback, true, nullptr, nullptr},
    {"Clear", MenuPanel::ClearCallback, true, nullptr, nullptr},
};

// None of these callbacks reads its client data, so panelClient is false throughout.
const MenuItem windowsItems[] = {
    {"Database...", MenuPanel::DatabaseCallback, false, "Mod1<Key>d", "Alt+D"},
    {"Preferences...", MenuPanel::PreferencesCallback, false, nullptr, nullptr},
    {"Console...", MenuPanel::ConsoleCallback, false, nullptr, nullptr},
    {nullptr, nullptr, false, nullptr, nullptr},
    {"Save options", MenuPanel::SaveOptionsCallback, false, nullptr, nullptr},
};

const MenuItem helpItems[] = {
    {"Help Browser...", MenuPanel::HelpBrowserCallback, false, nullptr, nullptr},
    {"Menu Help...", MenuPanel::MenuHelpCallback, false, nullptr, nullptr},
    {nullptr, nullptr, false, nullptr, nullptr},
    {"About...", MenuPanel::AboutCallback, false, nullptr, nullptr},
};

// A pulldown and its cascade button in the menu bar, with `count` items.
// Returns the cascade button; *pulldown receives the pulldown.
Widget AddMenu(Widget menuBar, const char* name, char mnemonic, const MenuItem* items, size_t count,
               MenuPanel* panel, Widget* pulldown) {
    *pulldown = XmCreatePulldownMenu(menuBar, (char*)"PullDown", nullptr, 0);
    // A Latin letter's char value equals its X keysym (XK_F is 'F'), so the cast gives the
    // mnemonic key.
    Widget cascade = XtVaCreateManagedWidget(name, xmCascadeButtonWidgetClass, menuBar, XmNmnemonic,
                                             (KeySym)mnemonic, XmNsubMenuId, *pulldown, nullptr);
    // With a count of 0, as for Panels, the pulldown is left empty.
    for (const MenuItem* item = items; item < items + count; item++) {
        if (item->name == nullptr) {
            XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, *pulldown, nullptr);
            continue;
        }
        Widget button = XtVaCreateManagedWidget(item->name, xmPushButtonGadgetClass, *pulldown, nullptr);
        // The accelerator text is set only together with an accelerator; an entry with text alone
        // shows none.
        if (item->accelerator != nullptr) {
            XmString text = XmStringCreateLocalized((char*)item->acceleratorText);
            XtVaSetValues(button, XmNaccelerator, item->accelerator, XmNacceleratorText, text, nullptr);
            // Motif copies an XmString resource when it is set, so the local one can be freed at
            // once.
            XmStringFree(text);
        }
        // The panel goes in as client data only for items flagged panelClient; the others get
        // nullptr.
        XtAddCallback(button, XmNactivateCallback, item->callback, item->panelClient ? (XtPointer)panel : nullptr);
    }
    return cascade;
}

template <size_t N>
Widget AddMenu(Widget menuBar, const char* name, char mnemonic, const MenuItem (&items)[N], MenuPanel* panel,
               Widget* pulldown) {
    // N is deduced from the table, so adding an entry needs no count change; Panels calls the
    // pointer overload directly with nullptr and 0.
    return AddMenu(menuBar, name, mnemonic, items, N, panel, pulldown);
}

// How each of the four file dialogs is made.
struct FileDialogKind {
    const char* name;  // also the window title
    const char* okLabel;
    const char* cancelLabel;
    const char* filter;
    int helpId;     // 0: no Help button
    bool keepOpen;  // OK leaves the dialog on the screen
    FileDialog::OkFn okFn;
};

// keepOpen is true only for the add dialog, so repeated Append clicks add one file after another;
// helpId 0 gives the playlist-file dialogs no Help button.
const FileDialogKind openFileKind = {"Choose a file", "Open", "Cancel", "*.mp*", HELP_OPEN_FILE, false,
                                     MenuPanel::OpenFileOk};
const FileDialogKind addFileKind = {"Add a file to the PlayList", "Append", "Close", "*.mp*", HELP_ADD_FILE, true,
                                    MenuPanel::AddFileOk};
const FileDialogKind openPlayListKind = {"Choose a file", "Open", "Cancel", "*.pls", 0, false,
                                         MenuPanel::OpenPlayListOk};
const FileDialogKind saveAsKind = {"Choose a filename", "Save", "Cancel", "*.pls", 0, false, MenuPanel::SaveAsOk};

// Makes the dialog in `*slot` on first use (which shows it) and shows the
// kept one again later, with its directory and selection as they were.
void ShowFileDialog(FileDialog** slot, const FileDialogKind& kind, MenuPanel* panel) {
    // A kept dialog is only shown again; `kind` is not applied a second time, so a later change to
    // the kind tables reaches only dialogs made after it.
    if (*slot != nullptr) {
        (*slot)->Show();
        return;
    }
    FileDialog* dialog = new FileDialog(panel->menuBar, kind.name, kind.okFn, nullptr, panel, kind.helpId);
    dialog->SetLabels(kind.okLabel, kind.cancelLabel);
    // Reusable keeps the dialog after OK or Cancel, which keeps the pointer stored in the slot
    // valid.
    dialog->reusable = true;
    dialog->keepOpen = kind.keepOpen;
    dialog->SetFilter(kind.filter);
    *slot = dialog;
}

// Appends what one location adds; a box names it when that is nothing.
void AddToPlaylist(const char* location) {
    // Append takes an array of locations and a count; the single location is passed as an array of
    // one.
    playlistPanel->Append(&location, 1);
}

// Replaces the playlist with what one location adds.
void ReplacePlaylist(const char* location) {
    playlistPanel->Replace(&location, 1);
}

}  // namespace

// Every member stays null until Create builds the bar and the first use of each dialog fills its
// slot.
MenuPanel::MenuPanel()
    : menuBar(nullptr), panelsMenu(nullptr), openFileDialog(nullptr), addFileDialog(nullptr),
      openPlayListDialog(nullptr), saveAsDialog(nullptr) {}

void MenuPanel::Create(Widget parent) {
    menuBar = XmCreateMenuBar(parent, (char*)"MenuBar", nullptr, 0);
    // A scratch slot for the pulldowns that are not kept; only the Panels pulldown is stored.
    Widget pulldown;
    AddMenu(menuBar, "File", 'F', fileItems, this, &pulldown);
    AddMenu(menuBar, "PlayList", 'L', playListItems, this, &pulldown);
    // Create must run before CreateMainWindow adds the panel toggles here; AddPanel calls it, so
    // adding the Menu panel first is enough.
    AddMenu(menuBar, "Panels", 'P', nullptr, 0, this, &panelsMenu);  // the panel stack adds the toggles
    AddMenu(menuBar, "Windows", 'W', windowsItems, this, &pulldown);
    XtManageChild(menuBar);
    Widget help = AddMenu(menuBar, "Help", 'H', helpItems, this, &pulldown);
    // XmNmenuHelpWidget puts the Help cascade at the right end of the bar.
    XtVaSetValues(menuBar, XmNmenuHelpWidget, help, nullptr);
}

void MenuPanel::OpenFile() {
    ShowFileDialog(&openFileDialog, openFileKind, this);
}

void MenuPanel::AddFile() {
    ShowFileDialog(&addFileDialog, addFileKind, this);
}

void MenuPanel::OpenPlayList() {
    ShowFileDialog(&openPlayListDialog, openPlayListKind, this);
}

void MenuPanel::SaveAs() {
    ShowFileDialog(&saveAsDialog, saveAsKind, this);
}

void MenuPanel::OpenFileCallback(Widget, XtPointer client, XtPointer) {
    ((MenuPanel*)client)->OpenFile();
}

void MenuPanel::OpenUrlCallback(Widget, XtPointer client, XtPointer) {
    MenuPanel* panel = (MenuPanel*)client;
    // The prompt is not stored; it is made anew on each use.
    new PromptDialog(panel->menuBar, "Open a URL", "Enter URL:", OpenUrlOk, nullptr, panel);
}

void MenuPanel::OpenPlayListCallback(Widget, XtPointer client, XtPointer) {
    ((MenuPanel*)client)->OpenPlayList();
}

void MenuPanel::AddFileCallback(Widget, XtPointer client, XtPointer) {
    ((MenuPanel*)client)->AddFile();
}

void MenuPanel::AddUrlCallback(Widget, XtPointer client, XtPointer) {
    MenuPanel* panel = (MenuPanel*)client;
    new PromptDialog(panel->menuBar, "Add a URL to the playlist", "Enter URL:", AddUrlOk, nullptr, panel);
}

void MenuPanel::SaveCallback(Widget, XtPointer, XtPointer) {
    playlistPanel->Save();
}

void MenuPanel::SaveAsCallback(Widget, XtPointer client, XtPointer) {
    ((MenuPanel*)client)->SaveAs();
}

void MenuPanel::ClearCallback(Widget, XtPointer, XtPointer) {
    playlistPanel->Clear();
}

void MenuPanel::DatabaseCallback(Widget, XtPointer, XtPointer) {
    StartDatabaseEditor();
}

void MenuPanel::PreferencesCallback(Widget, XtPointer, XtPointer) {
    ShowPreferences();
}

void MenuPanel::ConsoleCallback(Widget, XtPointer, XtPointer) {
    OpenOnce<ConsoleWindow>(consoleWindow);
}

void MenuPanel::SaveOptionsCallback(Widget, XtPointer, XtPointer) {
    // The save is attempted first; the box is shown after it when the preferences directory cannot
    // be used.
    SavePreferencesSequence();
    if (!preferences->dirUsable) preferences->ShowNothingCanBeSaved();
}

void MenuPanel::HelpBrowserCallback(Widget, XtPointer, XtPointer) {
    ShowHelp(topLevel, 0);
}

void MenuPanel::MenuHelpCallback(Widget, XtPointer, XtPointer) {
    ShowHelp(topLevel, HELP_MENU);
}

void MenuPanel::AboutCallback(Widget, XtPointer, XtPointer) {
    ShowAbout();
}

// Client data is ignored by all six OK functions; they act on the global playlist panel.
void MenuPanel::OpenFileOk(const char* path, void*) {
    ReplacePlaylist(path);
}

void MenuPanel::AddFileOk(const char* path, void*) {
    AddToPlaylist(path);
}

void MenuPanel::OpenPlayListOk(const char* path, void*) {
    playlistPanel->Load(path);
}

void MenuPanel::SaveAsOk(const char* path, void*) {
    playlistPanel->SaveAs(path);
}

// A URL counts as one location like a file path and replaces the playlist in the same way.
void MenuPanel::OpenUrlOk(char* text, void*) {
    ReplacePlaylist(text);
}

void MenuPanel::AddUrlOk(char* text, void*) {
    AddToPlaylist(text);
}
