// The help registry and the help browser.
#pragma once

#include <X11/Intrinsic.h>

void RegisterHelpTopics();
// Opens the help window (once) and, for a non-zero id, selects that topic.
void ShowHelp(Widget parent, int helpId);
