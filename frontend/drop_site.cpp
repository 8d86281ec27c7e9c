// Placeholder until the drop sites are built.
#include "drop_site.h"
void DropTargetAtoms(Display*, Atom targets[3]) { targets[0] = targets[1] = targets[2] = 0; }
void RegisterDropSite(Widget, XtCallbackProc) {}
void HandleDrop(XtPointer, XtPointer, XtSelectionCallbackProc) {}
int DropTargetIndex(Display*, Atom) { return -1; }
