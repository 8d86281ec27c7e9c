#include "form_layout.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>

void AttachAtPositions(Widget w, int left, int right, int top, int bottom) {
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
    if (left == nullptr)
        XtVaSetValues(w, XmNleftAttachment, XmATTACH_FORM, nullptr);
    else
        XtVaSetValues(w, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, left, nullptr);
}

void AttachBelow(Widget w, Widget above) {
    if (above == nullptr)
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, nullptr);
    else
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, nullptr);
}

void AttachInRow(Widget w, Widget left) {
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
    if (callback != nullptr) XtAddCallback(button, XmNactivateCallback, callback, client);
    return button;
}
