// Placeholder until the help browser is built.
#include "help.h"
void RegisterHelpTopics() {}
void ShowHelp(Widget, int) {}
