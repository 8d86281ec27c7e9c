// The preferences window: the option bits of OPTIONS and the two command
// lines DATABASE_EDITOR and BROWSER, on five pages chosen from a category
// list. Ok puts the values into the preferences store and applies the player
// mode at once; the file is written only by the next save sequence.
#pragma once

#include <X11/Intrinsic.h>

#include "mylist.h"
#include "windows.h"

class TreeItem;
class TreeView;

// One page: its widgets (in creation order, each in a cell the list owns; the
// widgets belong to the toolkit) and whether they are managed.
struct PreferencesPanel {
    PreferencesPanel() : shown(false) {}
    bool shown;
    MyList<Widget> widgets;
};

class PreferencesWindow : public MWindow {
public:
    // Builds the window from the store's current values and pops it up.
    explicit PreferencesWindow(MWindow** ownerRef);
    // Frees the pages' records and the category tree object.
    ~PreferencesWindow() override;

    // Stores the widgets' values (OPTIONS, DATABASE_EDITOR, BROWSER) and sends
    // the player mode. A command that the preferences file cannot hold (see
    // CvmlTextProblem) stores nothing at all: a box says why, and false.
    bool Apply();

    // The category list's selection callback: shows the chosen item's page.
    static void CategoryCallback(TreeView* view, TreeItem* newItem, void* window, TreeItem* oldItem);
    // Applies and closes; a refused value leaves the window open.
    static void OkCallback(Widget w, XtPointer client, XtPointer call);
    static void HelpCallback(Widget w, XtPointer client, XtPointer call);

    Widget mainWindow;  // "main_w"
    Widget saveOnExitToggle;    // 0x01
    Widget saveVolumeToggle;    // 0x02
    Widget saveOutputToggle;    // 0x04
    Widget closePausedToggle;   // 0x08
    Widget closeStoppedToggle;  // 0x10
    Widget editorField;         // DATABASE_EDITOR
    Widget netscapeToggle;      // 0x40, inverted
    Widget browserField;        // BROWSER
    Widget autoPlayToggle;      // 0x20
    TreeView* categoryTree;
    MyList<PreferencesPanel> pages;  // in category order; each category item's data is its page

private:
    PreferencesPanel* NewPage(TreeItem* category, bool shown);
    Widget AddWidget(PreferencesPanel* page, const char* name, WidgetClass widgetClass, Widget parent, Widget above,
                     Widget left);
    Widget AddToggle(PreferencesPanel* page, const char* name, Widget parent, Widget above, bool set);
    Widget AddTextField(PreferencesPanel* page, Widget parent, Widget above, Widget label, const char* value);
};

// The open preferences window, or NULL.
extern MWindow* preferencesWindow;

// Opens the preferences window unless one is open (an open one is not raised).
void ShowPreferences();

// OPTIONS from the toggles' states, netscape being the toggle of 0x40 inverted.
int PreferencesOptionsFromToggles(bool saveOnExit, bool autoPlay, bool saveVolume, bool saveOutput,
                                  bool closeStopped, bool closePaused, bool netscape);
