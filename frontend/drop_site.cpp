/*
 * Lets widgets accept drags carrying one of three named targets and turns a drop into a playlist
 * change. RegisterDropSite declares the targets. HandleDrop picks one the drag source offers and
 * starts its transfer. The caller's transfer procedure uses DropTargetIndex to learn which target
 * arrived, then passes the text to AddDroppedText. The atoms are interned again on every call
 * rather than cached.
 */
#include "drop_site.h"

#include <Xm/DragDrop.h>
#include <Xm/Xm.h>

#include <climits>

#include "dialogs.h"
#include "globals.h"
#include "playlist.h"

namespace {

// The order fixes the indices 0 to 2, which match DROP_CATEGORY, DROP_ALBUM and DROP_TITLE.
const char* const targetNames[3] = {"CORVANE_CATEGORY", "CORVANE_ALBUM", "CORVANE_TITLE"};

}  // namespace

void DropTargetAtoms(Display* display, Atom targets[3]) {
    for (int i = 0; i < 3; i++) targets[i] = XInternAtom(display, targetNames[i], False);
}

void RegisterDropSite(Widget w, XtCallbackProc dropProc) {
    Atom targets[3];
    DropTargetAtoms(XtDisplay(w), targets);
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNimportTargets, targets); n++;
    XtSetArg(args[n], XmNnumImportTargets, 3); n++;
    XtSetArg(args[n], XmNdropSiteOperations, XmDROP_COPY | XmDROP_MOVE); n++;
    XtSetArg(args[n], XmNdropProc, dropProc); n++;
    XmDropSiteRegister(w, args, n);
}

void HandleDrop(XtPointer dropCallData, XtPointer client, XtSelectionCallbackProc transferProc) {
    auto* drop = static_cast<XmDropProcCallbackStruct*>(dropCallData);
    Atom* exportTargets = nullptr;
    Cardinal exportCount = 0;
    XtVaGetValues(drop->dragContext, XmNexportTargets, &exportTargets, XmNnumExportTargets, &exportCount, nullptr);
    Atom chosen = None;
    // The loop stops at the first match, so the source's order decides which target is used when
    // it offers several of the three.
    for (Cardinal i = 0; i < exportCount && chosen == None; i++)
        if (DropTargetIndex(XtDisplay(drop->dragContext), exportTargets[i]) >= 0) chosen = exportTargets[i];

    Arg args[3];
    Cardinal n = 0;
    XmDropTransferEntryRec transfer = {client, chosen};
    // A drag that offers none of the three targets is refused. So is an action other than a drop
    // paired with an operation other than copy.
    if (chosen != None && (drop->dropAction == XmDROP || drop->operation == XmDROP_COPY)) {
        XtSetArg(args[n], XmNdropTransfers, &transfer); n++;
        XtSetArg(args[n], XmNnumDropTransfers, 1); n++;
        XtSetArg(args[n], XmNtransferProc, transferProc); n++;
    } else {
        XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE); n++;
        XtSetArg(args[n], XmNnumDropTransfers, 0); n++;
    }
    XmDropTransferStart(drop->dragContext, args, n);
}

int DropTargetIndex(Display* display, Atom type) {
    Atom targets[3];
    DropTargetAtoms(display, targets);
    for (int i = 0; i < 3; i++)
        if (type == targets[i]) return i;
    return -1;
}

bool AddDroppedText(PlayList* list, int target, XtPointer value, unsigned long length, bool replace) {
    char added = 0;
    // The bound keeps the cast to int lossless for the Add calls.
    if (value != nullptr && length <= INT_MAX) {
        char* text = static_cast<char*>(value);
        int size = static_cast<int>(length);
        // A target other than the three adds nothing, so the drop ends in the error box.
        auto fill = [&](PlayList& into) {
            switch (target) {
            case DROP_CATEGORY: into.AddCategoryItem(text, size); break;
            case DROP_ALBUM: into.AddAlbumItem(text, size); break;
            case DROP_TITLE: into.AddTrackItem(text, size); break;
            }
        };
        added = replace ? list->Replace(fill) : list->Append(fill);
    }
    if (!added) new MessageDialog(topLevel, "Ostrel", "Error in drop value.", 0, false, nullptr, nullptr, nullptr);
    return added;
}
