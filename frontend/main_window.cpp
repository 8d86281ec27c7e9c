// The main window and its panels.
#include "main_window.h"

#include <Xm/Form.h>
#include <Xm/MainW.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>

#include <cstring>
#include <string>

#include "console.h"
#include "control_message.h"
#include "controller.h"
#include "dialogs.h"
#include "driver_panel.h"
#include "drop_site.h"
#include "engine_link.h"
#include "globals.h"
#include "help.h"
#include "led_panel.h"
#include "menu_panel.h"
#include "panel_stack.h"
#include "playlist_panel.h"
#include "preferences.h"
#include "radio.h"
#include "remote_control.h"
#include "shutdown.h"
#include "track_panel.h"

// Filled once by CreateMainWindow and read from here on by the hooks, callbacks and panels that
// reach each other through these globals.
Widget playerMainWindow;
Widget mainForm;
PanelStack* panelStack;
MenuPanel* menuPanel;
DriverPanel* driverPanel;
PlaylistPanel* playlistPanel;
RadioPanel* radioPanel;
LedPanel* ledPanel;
TrackPanel* trackPanel;

// StructureNotifyMask also delivers map, unmap and other structure events; only a configure is
// taken.
void ShellConfigureCallback(Widget shell, XtPointer, XEvent* event, Boolean*) {
    if (event->type != ConfigureNotify) return;
    Dimension width = 0;
    XtVaGetValues(shell, XmNwidth, &width, nullptr);
    // The width the shell has on its first configure becomes its minimum, so the window cannot be
    // made narrower than its first layout.
    XtVaSetValues(shell, XmNminWidth, width, nullptr);
    // Removing the handler makes this set-up run once; later resizes leave the minimum width
    // alone.
    XtRemoveEventHandler(shell, StructureNotifyMask, False, ShellConfigureCallback, nullptr);
    // Records the real height of each visible frame before the saved mask hides any, because
    // ShowPanel sums these stored heights to size the shell.
    for (MyListLink* l = panelStack->panels.first; l; l = l->next) {
        PanelInfo* p = MyList<PanelInfo>::Item(l);
        if (p->visible) XtVaGetValues(p->frame, XmNheight, &p->height, nullptr);
    }
    // The mask is applied only now, once the frames have real heights.
    panelStack->SetVisibleMask(preferences->GetPanels(panelStack->AllPanelsMask()));
    SendPlayerMode();
    RemoteControlInstall();
}

// Each panel's toggle is added to every popup as well as to the Panels menu, so one panel has
// several toggles; PanelStack keeps all of them in the same state.
void CreatePanelPopup(Widget frame, Widget inner) {
    Widget popup = XmCreatePopupMenu(frame, (char*)"popup", nullptr, 0);
    ForEachPanel(panelStack->panels, [&](PanelInfo* p) { AddPanelToggle(p, popup); });
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, popup, nullptr);
    Widget about = XtVaCreateManagedWidget("About...", xmPushButtonGadgetClass, popup, nullptr);
    XtAddCallback(about, XmNactivateCallback, MenuPanel::AboutCallback, nullptr);
    Widget exitItem = XtVaCreateManagedWidget("Exit", xmPushButtonGadgetClass, popup, nullptr);
    XtAddCallback(exitItem, XmNactivateCallback, QuitCallback, nullptr);
    XtAddEventHandler(frame, ButtonPressMask, False, PopupMenuHandler, popup);
    // The handler also goes on the inner widget so that a button-3 press over it opens the popup
    // as well as one over the bare frame.
    if (inner) XtAddEventHandler(inner, ButtonPressMask, False, PopupMenuHandler, popup);
}

void PopupMenuHandler(Widget, XtPointer client, XEvent* event, Boolean*) {
    if (event->xbutton.button != Button3) return;
    Widget popup = static_cast<Widget>(client);
    // The popup is placed at the press point before managing it, which pops it up.
    XmMenuPosition(popup, &event->xbutton);
    XtManageChild(popup);
}

void CreateMainWindow() {
    // Created unmanaged; only mainForm is managed here, at the end.
    playerMainWindow = XtVaCreateWidget("main_w", xmMainWindowWidgetClass, topLevel, nullptr);
    mainForm = XtVaCreateWidget("form", xmFormWidgetClass, playerMainWindow, nullptr);
    // The stack keeps topLevel to set the shell's heights when panels are shown or hidden.
    panelStack = new PanelStack(topLevel);

    menuPanel = new MenuPanel();
    driverPanel = new DriverPanel();
    playlistPanel = new PlaylistPanel();
    radioPanel = new RadioPanel();
    ledPanel = new LedPanel();
    trackPanel = new TrackPanel();
    // The order of these calls fixes each panel's bit in the visible mask: Menu is bit 0, Audio
    // control 1, Playlist 2, Radio 3, Infos 4, Track 5, so AllPanelsMask is 63.
    panelStack->AddPanel(mainForm, "Menu", menuPanel);
    Widget driverFrame = panelStack->AddPanel(mainForm, "Audio control", driverPanel);
    Widget playlistFrame = panelStack->AddPanel(mainForm, "Playlist", playlistPanel);
    Widget radioFrame = panelStack->AddPanel(mainForm, "Radio", radioPanel);
    Widget ledFrame = panelStack->AddPanel(mainForm, "Infos", ledPanel);
    Widget trackFrame = panelStack->AddPanel(mainForm, "Track", trackPanel);
    // Frames before the playlist are attached above it and those after below it; the playlist
    // takes any extra height.
    panelStack->SetStretchPanel(playlistFrame);
    // Must follow the AddPanel calls, since the hooks are set on panels that now exist.
    ConnectPanels();
    ConnectWindows();

    // These toggles start set, which matches every panel being visible at this point.
    ForEachPanel(panelStack->panels, [](PanelInfo* p) { AddPanelToggle(p, menuPanel->panelsMenu); });

    CreatePanelPopup(driverFrame, driverPanel->form);
    CreatePanelPopup(playlistFrame, playlistPanel->GetTreeWidget());
    CreatePanelPopup(radioFrame, radioPanel->infoLabel);
    CreatePanelPopup(ledFrame, ledPanel->drawingArea);
    CreatePanelPopup(trackFrame, trackPanel->slider);

    XtAddEventHandler(topLevel, StructureNotifyMask, False, ShellConfigureCallback, nullptr);
    OnWindowManagerClose(topLevel, QuitCallback, nullptr);  // closing the window is File > Exit
    XtManageChild(mainForm);
}

void ConnectWindows() {
    dialogHelpHook = ShowHelp;
    // What a box leaves out is read in the console, one line of it a line.
    messageCutHandler = [](const char* message) {
        // Prints up to each newline and then steps past it: "a\nb" prints "a" and "b", and "a\n"
        // prints "a" and then an empty line.
        for (const char* line = message;; line++) {
            const char* end = strchr(line, '\n');
            ConsolePrint(0, 0, std::string(line, end != nullptr ? end : line + strlen(line)).c_str());
            if (end == nullptr) break;
            line = end;
        }
    };
    // Each change of the console's level is sent to the engine as CV_MSG_SET_DEBUG_LEVEL.
    consoleLevelHook = [](int level) { SendToEngine(CV_MSG_SET_DEBUG_LEVEL, level); };
}

void ConnectPanels() {
    playlistPanel->askFileToAdd = [] { menuPanel->AddFile(); };
    playlistPanel->askNameToSaveUnder = [] { menuPanel->SaveAs(); };
    // The dropped text is handed to the playlist's AddDroppedText together with its target and
    // length, and the final true makes it replace the playlist.
    ledPanel->dropped = [](int target, XtPointer value, unsigned long length) {
        AddDroppedText(&playlistPanel->playlist, target, value, length, true);
    };
}
