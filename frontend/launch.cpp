// Placeholder until launching is built.
#include "launch.h"
void OpenUrl(const char*) {}
void StartDatabaseEditor(Widget, XtPointer, XtPointer) {}
void RunCommand(const char*) {}
