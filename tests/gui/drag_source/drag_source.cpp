// A drag source for the drop tests: a small window whose button-2 press starts
// a drag offering the targets named on the command line, in that order, each
// converting to the same text (type = the target, format 8, no NUL counted).
//
//   drag_source [toolkit options] TEXT TARGET...
//
// Prints one line per step on standard output: "ready" once the window is
// mapped, "dragging" when a drag started, "drop success" or "drop failure"
// as the drop site reports, and "finished" at the end of the exchange.
#include <Xm/DragDrop.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* text = "";
std::vector<Atom> targets;

void Say(const char* line) {
    printf("%s\n", line);
    fflush(stdout);
}

Boolean Convert(Widget, Atom*, Atom* target, Atom* type, XtPointer* value, unsigned long* length, int* format) {
    for (Atom offered : targets) {
        if (*target != offered) continue;
        size_t n = strlen(text);
        char* copy = XtMalloc(static_cast<Cardinal>(n + 1));
        memcpy(copy, text, n + 1);
        *type = offered;
        *value = copy;
        *length = n;
        *format = 8;
        return True;
    }
    return False;
}

void DropFinished(Widget, XtPointer, XtPointer call) {
    auto* finish = static_cast<XmDropFinishCallbackStruct*>(call);
    Say(finish->completionStatus == XmDROP_SUCCESS ? "drop success" : "drop failure");
}

void DragFinished(Widget, XtPointer, XtPointer) { Say("finished"); }

void StartDrag(Widget w, XtPointer, XEvent* event, Boolean*) {
    if (event->type != ButtonPress || event->xbutton.button != Button2) return;
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNexportTargets, targets.data()); n++;
    XtSetArg(args[n], XmNnumExportTargets, static_cast<Cardinal>(targets.size())); n++;
    XtSetArg(args[n], XmNdragOperations, XmDROP_COPY); n++;
    XtSetArg(args[n], XmNconvertProc, Convert); n++;
    Widget context = XmDragStart(w, event, args, n);
    if (context == nullptr) return;
    XtAddCallback(context, XmNdropFinishCallback, DropFinished, nullptr);
    XtAddCallback(context, XmNdragDropFinishCallback, DragFinished, nullptr);
    Say("dragging");
}

void Mapped(Widget, XtPointer, XEvent* event, Boolean*) {
    if (event->type == MapNotify) Say("ready");
}

}  // namespace

int main(int argc, char** argv) {
    XtAppContext app;
    Widget top = XtVaAppInitialize(&app, "DragSource", nullptr, 0, &argc, argv, nullptr, nullptr);
    if (argc < 3) {
        fprintf(stderr, "usage: %s [toolkit options] TEXT TARGET...\n", argv[0]);
        return 2;
    }
    text = argv[1];
    for (int i = 2; i < argc; i++) targets.push_back(XInternAtom(XtDisplay(top), argv[i], False));
    // Without this the source grabs the server on the first motion, and the
    // test that drives it through XTEST waits for ever.
    XtVaSetValues(XmGetXmDisplay(XtDisplay(top)), XmNdragInitiatorProtocolStyle, XmDRAG_PREFER_DYNAMIC, nullptr);
    Widget area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, top, XmNwidth, 120, XmNheight, 80,
                                          nullptr);
    XtAddEventHandler(area, ButtonPressMask, False, StartDrag, nullptr);
    XtAddEventHandler(top, StructureNotifyMask, False, Mapped, nullptr);
    XtRealizeWidget(top);
    XtAppMainLoop(app);
}
