// The front end's process-wide state: the toolkit handles of start-up, the
// controller's view of the engine, and the one instance of every panel and
// store. Each is defined in the file of its owner (named beside it).
#pragma once

#include <X11/Intrinsic.h>

#include "mylist.h"
#include "mystring.h"

struct ControlChannel;
class Preferences;
class PanelStack;
class MenuPanel;
class DriverPanel;
class PlaylistPanel;
class RadioPanel;
class LedPanel;
class TrackPanel;

// startup.cpp
extern XtAppContext appContext;
extern Widget topLevel;           // the application shell; parent of every dialog
extern Display* display;          // of topLevel
extern Screen* screen;            // of topLevel
extern MyList<char*> commandLineInputs;  // argv words that are inputs; cells hold the argv pointers
extern Preferences* preferences;

// controller.cpp
extern ControlChannel* engineChannel;
extern XtInputId engineInputId;   // 0 once the engine has died
// GUI player state: 0 not ready (before READY), 1 stopped, 2 playing, 3 paused.
enum { GUI_NOT_READY = 0, GUI_STOPPED = 1, GUI_PLAYING = 2, GUI_PAUSED = 3 };
extern int guiPlayerState;
// GUI input state: 0 nothing opened or closed yet, 1 open, 2 closed.
enum { GUI_INPUT_NONE = 0, GUI_INPUT_OPEN = 1, GUI_INPUT_CLOSED = 2 };
extern int guiInputState;
extern MyString pendingInputName; // opened on READY when not empty (defined in startup.cpp)
extern int currentOptions;        // copy of the OPTIONS preference
extern bool debugMessages;        // "-debug": every received message goes to the console

// main_window.cpp
extern Widget playerMainWindow;
extern Widget mainForm;
extern PanelStack* panelStack;
extern MenuPanel* menuPanel;
extern DriverPanel* driverPanel;
extern PlaylistPanel* playlistPanel;
extern RadioPanel* radioPanel;
extern LedPanel* ledPanel;
extern TrackPanel* trackPanel;
