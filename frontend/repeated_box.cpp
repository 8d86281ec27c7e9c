#include "repeated_box.h"

#include <Xm/Xm.h>

#include <cstdio>

#include "console.h"
#include "dialogs.h"
#include "globals.h"

RepeatedMessageBox::RepeatedMessageBox(const char* countFormat, const char* title)
    : countFormat(countFormat), title(title) {}

void RepeatedMessageBox::Show(const char* message, MessageDialog::ButtonFn okFn) {
    if (open) {
        ignored++;
        lastIgnored = message;
        return;
    }
    open = true;
    MessageDialog* dialog = new MessageDialog(topLevel, title, message, 0, false, okFn, nullptr, nullptr);
    XtAddCallback(dialog->dialog, XmNunmapCallback, GoneCallback, this);
    XtAddCallback(dialog->dialog, XmNdestroyCallback, GoneCallback, this);
}

void RepeatedMessageBox::GoneCallback(Widget, XtPointer client, XtPointer) {
    static_cast<RepeatedMessageBox*>(client)->Gone();
}

void RepeatedMessageBox::Gone() {
    if (!open) return;
    open = false;
    if (ignored > 0) {
        char line[1200];
        snprintf(line, sizeof line, countFormat, ignored, lastIgnored.Text());
        ConsolePrint(0, 0, line);
    }
    ignored = 0;
    lastIgnored = "";
}
