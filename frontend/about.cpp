// Placeholder until the About window is built.
#include "about.h"
void ShowAbout() {}
