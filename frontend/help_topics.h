// The player's help topics: the ids by which menus and dialogs open an entry,
// and the registration of the whole help tree with its texts.
#pragma once

#include <X11/Intrinsic.h>

// Help ids that dialogs and menus pass to ShowHelp; 0 chooses no entry.
enum {
    HELP_MENU = 100,
    HELP_ADD_FILE = 200,
    HELP_OPEN_FILE = 201,
    HELP_CONSOLE = 202,
    HELP_PREFERENCES = 203,
};

// Sets the extra button, then registers the help tree. Called once at start-up.
void RegisterHelpTopics();
// The extra button's callback: the player's web page in a browser.
void HelpOpenWebPage(Widget w, XtPointer client, XtPointer call);
