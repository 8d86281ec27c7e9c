/*
 * Helpers that place Motif Form children either at fractional positions or next to sibling
 * widgets. The Create functions build the child unmanaged, set its attachments and only then
 * manage it, so the child is laid out with its final constraints.
 */
#include "form_layout.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>

namespace {

// Attaches the side of `w` that `attachment` and `widget` name to `other`, or
// to the form when `other` is NULL.
void AttachSide(Widget w, const char* attachment, const char* widget, Widget other) {
    // A null neighbour means the form's own edge, so the first widget in a chain needs no special
    // case.
    if (other == nullptr)
        XtVaSetValues(w, attachment, XmATTACH_FORM, nullptr);
    else
        XtVaSetValues(w, attachment, XmATTACH_WIDGET, widget, other, nullptr);
}

}  // namespace

void AttachAtPositions(Widget w, int left, int right, int top, int bottom) {
    // Positions are in the form's fractionBase units. Example: left 0 and right 4 on a form with
    // fractionBase 4 spans the full width.
    XtVaSetValues(w, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, left, XmNrightAttachment,
                  XmATTACH_POSITION, XmNrightPosition, right, XmNtopAttachment, XmATTACH_POSITION, XmNtopPosition,
                  top, XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition, bottom, nullptr);
}

Widget CreateAtPositions(const char* name, WidgetClass widgetClass, Widget form, int left, int right, int top,
                         int bottom) {
    Widget w = XtVaCreateWidget(name, widgetClass, form, nullptr);
    AttachAtPositions(w, left, right, top, bottom);
    XtManageChild(w);
    return w;
}

void AttachRightOf(Widget w, Widget left) {
    AttachSide(w, XmNleftAttachment, XmNleftWidget, left);
}

void AttachBelow(Widget w, Widget above) {
    AttachSide(w, XmNtopAttachment, XmNtopWidget, above);
}

void AttachAbove(Widget w, Widget below) {
    AttachSide(w, XmNbottomAttachment, XmNbottomWidget, below);
}

void AttachInRow(Widget w, Widget left) {
    // Top and bottom attach to the form, so every widget placed in a row gets the form's full
    // height.
    XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    AttachRightOf(w, left);
}

Widget CreateInRow(const char* name, WidgetClass widgetClass, Widget form, Widget left) {
    Widget w = XtVaCreateWidget(name, widgetClass, form, nullptr);
    AttachInRow(w, left);
    XtManageChild(w);
    return w;
}

Widget CreatePushButton(const char* name, Widget parent, XtCallbackProc callback, XtPointer client) {
    Widget button = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, nullptr);
    // A null callback gives a button with no activate action.
    if (callback != nullptr) XtAddCallback(button, XmNactivateCallback, callback, client);
    return button;
}
