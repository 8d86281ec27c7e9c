// A message box for a fault that may come in a burst (datagrams, property
// writes of another client): at most one such box is on the screen at a
// time; the faults that come while it is open are only counted, and when it
// goes one console line tells how many there were and the text of the last.
#pragma once

#include <X11/Intrinsic.h>

#include "dialogs.h"
#include "mystring.h"

class RepeatedMessageBox {
public:
    // `countFormat`: the console line, a printf format with %d for the number
    // of faults counted and %s for the last one's text; `title`: the box's.
    // Both string constants.
    explicit RepeatedMessageBox(const char* countFormat, const char* title = "Ostrel");

    // Shows `message` in a box titled `title` on topLevel whose OK calls
    // `okFn` (may be NULL), or counts it while the box is open.
    void Show(const char* message, MessageDialog::ButtonFn okFn = nullptr);

private:
    // Unmap (OK, a window-manager close) or destruction of the box.
    static void GoneCallback(Widget w, XtPointer client, XtPointer call);
    void Gone();

    const char* countFormat;
    const char* title;
    bool open = false;
    int ignored = 0;
    MyString lastIgnored;
};
