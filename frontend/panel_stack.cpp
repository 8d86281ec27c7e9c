// Placeholder until the panel stack is built.
#include "panel_stack.h"
#include "globals.h"
Widget playerMainWindow;
Widget mainForm;
PanelStack* panelStack;
MenuPanel* menuPanel;
DriverPanel* driverPanel;
PlaylistPanel* playlistPanel;
RadioPanel* radioPanel;
LedPanel* ledPanel;
TrackPanel* trackPanel;
void CreateMainWindow() {}
