// The "Menu" panel: the menu bar with File, PlayList, Panels, Windows and Help.
// Its four file dialogs are made on first use and kept (hidden) for reuse, so
// each comes back with the directory and selection it had; the two URL prompts
// are made anew each time and free themselves.
#pragma once

#include "panel_stack.h"

class FileDialog;

class MenuPanel : public PanelObject {
public:
    MenuPanel();
    // Frees nothing: the menu bar and the dialogs live as long as the process.
    ~MenuPanel() override {}
    // Builds the menu bar "MenuBar" in `parent`, the panel's frame.
    void Create(Widget parent) override;

    // "Open File...": the chosen file replaces the playlist (when it can be added).
    void OpenFile();
    // "Add File..." and the playlist panel's " Add ": each chosen file is
    // appended; the dialog stays open.
    void AddFile();
    // "Open PlayList..." and "Open...": loads a saved playlist in place of the
    // playlist (when it adds something).
    void OpenPlayList();
    // "Save As...": saves the playlist under the chosen name.
    void SaveAs();
    // The "Panels" pulldown, which the panel stack fills with toggles.
    Widget GetPanelsMenu() { return panelsMenu; }

    // Item callbacks. Those of "File" and "PlayList" take the panel as client
    // data; the others ignore theirs.
    static void OpenFileCallback(Widget w, XtPointer client, XtPointer call);
    static void OpenUrlCallback(Widget w, XtPointer client, XtPointer call);
    static void OpenPlayListCallback(Widget w, XtPointer client, XtPointer call);
    static void AddFileCallback(Widget w, XtPointer client, XtPointer call);
    static void AddUrlCallback(Widget w, XtPointer client, XtPointer call);
    static void SaveCallback(Widget w, XtPointer client, XtPointer call);
    static void SaveAsCallback(Widget w, XtPointer client, XtPointer call);
    static void ClearCallback(Widget w, XtPointer client, XtPointer call);
    static void DatabaseCallback(Widget w, XtPointer client, XtPointer call);
    static void PreferencesCallback(Widget w, XtPointer client, XtPointer call);
    // Opens the console window unless one is open.
    static void ConsoleCallback(Widget w, XtPointer client, XtPointer call);
    // "Save options": saves the panel mask (volumes and ports as OPTIONS asks)
    // and writes the preferences file, whatever OPTIONS 0x01 says; without a
    // preferences directory a box says that nothing can be saved.
    static void SaveOptionsCallback(Widget w, XtPointer client, XtPointer call);
    static void HelpBrowserCallback(Widget w, XtPointer client, XtPointer call);
    static void MenuHelpCallback(Widget w, XtPointer client, XtPointer call);
    // Also the "About..." item of every panel popup.
    static void AboutCallback(Widget w, XtPointer client, XtPointer call);

    // Dialog OK functions: the chosen path or the entered text, and the panel.
    static void OpenFileOk(const char* path, void* client);
    static void AddFileOk(const char* path, void* client);
    static void OpenPlayListOk(const char* path, void* client);
    static void SaveAsOk(const char* path, void* client);
    static void OpenUrlOk(char* text, void* client);
    static void AddUrlOk(char* text, void* client);

    Widget menuBar;
    Widget panelsMenu;
    FileDialog* openFileDialog;      // "Choose a file", audio files
    FileDialog* addFileDialog;       // "Add a file to the PlayList"
    FileDialog* openPlayListDialog;  // "Choose a file", saved playlists
    FileDialog* saveAsDialog;        // "Choose a filename"
};
