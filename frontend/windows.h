// MWindow: base of the auxiliary top-level windows (About, Preferences,
// Console, Radio, Help). The object lives exactly as long as its shell: when
// the shell is destroyed (its Close button or the window manager) the object
// deletes itself and clears its opener's pointer.
#pragma once

#include <X11/Intrinsic.h>

class MWindow {
public:
    // `ownerRef` (may be NULL) is cleared when the window goes. A non-NULL
    // parent gives a dialog shell, NULL an application shell. The subclass
    // builds its contents, then pops the shell up.
    MWindow(MWindow** ownerRef, const char* name, Widget parent);
    virtual ~MWindow();
    // Destroys the shell (and with it the object).
    virtual void Close();

    void SetTitle(const char* title);
    Widget GetShell() const { return shell; }

    static void DestroyCallback(Widget w, XtPointer client, XtPointer call);
    // The activate callback of every Close button: closes the window, which
    // is the client data as an MWindow*.
    static void CloseCallback(Widget w, XtPointer window, XtPointer call);

protected:
    MWindow** ownerRef;
    Widget shell;
};

// Opens a W in `slot` unless the slot holds an open window, which is neither
// recreated nor raised. W's constructor takes the slot as its ownerRef, then
// `args`; the slot is cleared when the window goes.
template <class W, class... Args>
void OpenOnce(MWindow*& slot, Args... args) {
    if (slot == nullptr) slot = new W(&slot, args...);
}
