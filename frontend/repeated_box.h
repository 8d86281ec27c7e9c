// A message box for a fault that may come in a burst (datagrams, property
// writes of another client): at most one such box is on the screen at a
// time; the faults that come while it is open are only counted, each text
// apart, and when it goes one console line for each text tells how many
// times it came.
#pragma once

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

#include "dialogs.h"

class RepeatedMessageBox {
public:
    // Texts counted apart while a box is open, besides the boxed one; the
    // faults of further texts are counted together.
    static const size_t TEXTS_KEPT = 50;
    // A kept text's bytes beyond this many are not kept (nor compared).
    static const size_t TEXT_KEPT_MAX = 1000;

    // `source`: the start of the console lines ("Remote control"); `title`:
    // the box's. Both string constants.
    explicit RepeatedMessageBox(const char* source, const char* title = "Ostrel");

    // Shows `message` in a box titled `title` on topLevel whose OK calls
    // `okFn` (may be NULL) and returns true; while the box is open, counts
    // the message and returns false.
    bool Show(const char* message, MessageDialog::ButtonFn okFn = nullptr);

private:
    struct Counted {
        std::string text;  // as kept: at most TEXT_KEPT_MAX bytes
        long count;
    };

    // Unmap (OK, a window-manager close) or destruction of the box.
    static void GoneCallback(Widget w, XtPointer client, XtPointer call);
    void Gone();

    const char* source;
    const char* title;
    bool open = false;
    std::string shown;             // the open box's text, as kept
    long shownCount = 0;           // faults of that text since
    std::vector<Counted> counted;  // faults of other texts, in the order first seen
    long notKept = 0;              // faults whose texts found no room
};
