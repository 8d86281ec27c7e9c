// Starting outside programs: the database editor, the web browser.
#pragma once

#include <X11/Intrinsic.h>

void OpenUrl(const char* url);
// Starts the DATABASE_EDITOR command; usable as an Xt callback.
void StartDatabaseEditor(Widget w = nullptr, XtPointer client = nullptr, XtPointer call = nullptr);
void RunCommand(const char* commandLine);
