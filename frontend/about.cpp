/*
 * Builds and shows the About window: an XmMainWindow holding a Form with fraction base 100, so
 * every position given to CreateAtPositions is a percentage of the form. The logo pixmap fills the
 * top half, five text rows follow 5 units apart from 55 to 75, and the two buttons share the
 * bottom tenth. ShowAbout goes through OpenOnce with the global aboutWindow slot, which the
 * constructor passes on as `ownerRef`.
 */
#include "about.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include <cstdio>

#include "decoder.h"
#include "form_layout.h"
#include "globals.h"
#include "images.h"
#include "launch.h"
#include "version.h"

MWindow* aboutWindow = nullptr;

namespace {

// A text row: a label that shows its name.
void CreateTextRow(const char* text, Widget form, int top) {
    // Each row spans 5 to 95 across and five units down, from top to top + 5, so rows placed at
    // 55, 60 and 65 touch without overlapping.
    Widget label = CreateAtPositions(text, xmLabelWidgetClass, form, 5, 95, top, top + 5);
    XtVaSetValues(label, XmNmarginHeight, 1, nullptr);
}

}  // namespace

AboutWindow::AboutWindow(MWindow** ownerRef) : MWindow(ownerRef, "About Ostrel", topLevel) {
    mainWindow = XtVaCreateWidget("main_w", xmMainWindowWidgetClass, shell, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, mainWindow, XmNfractionBase, 100, nullptr);

    Widget logo = CreateAtPositions("label", xmLabelWidgetClass, form, 5, 95, 5, 50);
    XtVaSetValues(logo, XmNlabelType, XmPIXMAP, XmNlabelPixmap, aboutLogo, nullptr);

    // snprintf cuts a version string too long for the buffer instead of writing past it.
    char engineRow[1024];
    snprintf(engineRow, sizeof engineRow, "Audio decoder code is Corvane Version %s",
             decoder_version(nullptr, nullptr, nullptr));
    CreateTextRow(versionText, form, 55);
    CreateTextRow("A player of MPEG audio layers I, II and III for the X Window System.", form, 60);
    CreateTextRow(engineRow, form, 65);
    CreateTextRow("It plays files, standard input, HTTP, FTP and UDP streams and network radios.", form, 70);
    CreateTextRow("This program comes with no warranty of any kind.", form, 75);

    Widget openUrl = CreateAtPositions("Open URL...", xmPushButtonWidgetClass, form, 5, 47, 90, 100);
    XtAddCallback(openUrl, XmNactivateCallback, OpenUrlCallback, this);
    Widget close = CreateAtPositions("Close", xmPushButtonWidgetClass, form, 53, 95, 90, 100);
    // OpenUrlCallback ignores its client data, while Close receives the object as an MWindow
    // pointer.
    XtAddCallback(close, XmNactivateCallback, CloseCallback, static_cast<MWindow*>(this));

    XtManageChild(form);
    XtManageChild(mainWindow);
    XtPopup(shell, XtGrabNone);
}

void AboutWindow::OpenUrlCallback(Widget, XtPointer, XtPointer) {
    OpenUrl(ostrelWebPage);
}

void ShowAbout() {
    OpenOnce<AboutWindow>(aboutWindow);
}
