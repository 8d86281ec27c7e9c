// Placing the children of an XmForm: the attachments that the windows and
// panels share. Toolkit level: includes no module of the application.
#pragma once

#include <X11/Intrinsic.h>

// Attaches the four sides of `w` by position, in units of its form's
// fractionBase (100 unless the form sets another).
void AttachAtPositions(Widget w, int left, int right, int top, int bottom);

// A managed child of `form` of that class, placed as AttachAtPositions does.
Widget CreateAtPositions(const char* name, WidgetClass widgetClass, Widget form, int left, int right, int top,
                         int bottom);

// Attaches the left side of `w` to the right side of `left`, or to the form's
// left side when `left` is NULL.
void AttachRightOf(Widget w, Widget left);

// Attaches the top of `w` to the bottom of `above`, or to the form's top when
// `above` is NULL.
void AttachBelow(Widget w, Widget above);

// Attaches the bottom of `w` to the top of `below`, or to the form's bottom
// when `below` is NULL.
void AttachAbove(Widget w, Widget below);

// A widget of a row that fills its form's height: top and bottom on the
// form's, the left side as AttachRightOf places it.
void AttachInRow(Widget w, Widget left);

// A managed child of `form` of that class, placed as AttachInRow does.
Widget CreateInRow(const char* name, WidgetClass widgetClass, Widget form, Widget left);

// A managed push button; `callback` (none when NULL) runs on activation.
Widget CreatePushButton(const char* name, Widget parent, XtCallbackProc callback, XtPointer client);
