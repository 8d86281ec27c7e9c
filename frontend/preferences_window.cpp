// Placeholder until the preferences window is built.
#include "preferences_window.h"
void ShowPreferences() {}
