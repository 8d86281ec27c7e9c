#include "windows.h"

#include <Xm/DialogS.h>
#include <Xm/Xm.h>

#include "globals.h"

MWindow::MWindow(MWindow** ownerRef, const char* name, Widget parent) : ownerRef(ownerRef), shell(nullptr) {
    if (parent != nullptr)
        shell = XtVaCreatePopupShell(name, xmDialogShellWidgetClass, parent, XmNdeleteResponse, XmDESTROY,
                                     XmNmappedWhenManaged, False, nullptr);
    else  // named `name` itself, not after the program, so that the title is `name`
        shell = XtVaAppCreateShell(name, name, applicationShellWidgetClass, display, nullptr);
    XtAddCallback(shell, XmNdestroyCallback, DestroyCallback, this);
}

MWindow::~MWindow() {
    if (ownerRef != nullptr) *ownerRef = nullptr;
}

void MWindow::Close() {
    XtDestroyWidget(shell);
}

void MWindow::SetTitle(const char* title) {
    XtVaSetValues(shell, XmNtitle, title, nullptr);
}

void MWindow::DestroyCallback(Widget, XtPointer client, XtPointer) {
    delete static_cast<MWindow*>(client);
}

void MWindow::CloseCallback(Widget, XtPointer window, XtPointer) {
    static_cast<MWindow*>(window)->Close();
}
