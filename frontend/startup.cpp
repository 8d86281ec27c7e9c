// Placeholder until start-up is built.
#include "startup.h"
#include "globals.h"
#include "preferences.h"
XtAppContext appContext;
Widget topLevel;
Display* display;
Screen* screen;
MyList<char*> commandLineInputs;
Preferences* preferences;
const char* const applicationClass = "MPEG layer I,II,III player";
const char* const versionText = "Ostrel MPEG layer I,II,III Motif Player Version 1.0b";
int OstrelMain(int, char**) { return 0; }
void Quit() {}
void QuitCallback(Widget, XtPointer, XtPointer) { Quit(); }
void SavePreferencesSequence() {}
void ExitOnEngineDeath(void*, MessageDialog*) {}
