// Drop sites for the database editor's drags: the targets CORVANE_CATEGORY,
// CORVANE_ALBUM and CORVANE_TITLE, shared by the LED display and the playlist.
#pragma once

#include <X11/Intrinsic.h>

class PlayList;

enum { DROP_CATEGORY = 0, DROP_ALBUM = 1, DROP_TITLE = 2 };

// The three target atoms, interned (created when missing), in the order above.
void DropTargetAtoms(Display* display, Atom targets[3]);

// Registers `w` as a drop site for the three targets, operations copy and
// move, with `dropProc` as its drop procedure.
void RegisterDropSite(Widget w, XtCallbackProc dropProc);

// The body of a drop procedure (`dropCallData` is its XmDropProcCallbackStruct):
// chooses the first export target (in the source's order) that is one of the
// three; when there is one and the drop action is a drop or the operation a
// copy, starts one transfer of it with `client` as closure and `transferProc`;
// otherwise refuses the drop. Callers pass the drop site's "userData" as `client`.
void HandleDrop(XtPointer dropCallData, XtPointer client, XtSelectionCallbackProc transferProc);

// Which of the three a returned type is; -1 for any other.
int DropTargetIndex(Display* display, Atom type);

// Adds a dropped text (`length` bytes at `value`, which may be NULL) to `list`
// with the operation of its target: AddCategoryItem, AddAlbumItem or
// AddTrackItem; with `replace` what it adds replaces the list. A text that
// adds nothing leaves the list as it was, shows the box "Error in drop
// value." and gives false. The transfer procedure still owns `value` and
// frees it (XtFree).
bool AddDroppedText(PlayList* list, int target, XtPointer value, unsigned long length, bool replace);
