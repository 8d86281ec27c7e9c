// Radio naming in the player: the socket on UDP port 2048 that receives the
// announcements, the "Radio" panel (port field, Tune, Scan, the tuned radio's
// name) and the radio window that lists the announced radios.
#pragma once

#include <X11/Intrinsic.h>

#include "mystring.h"
#include "panel_stack.h"
#include "radio_naming.h"
#include "windows.h"

class RadioPanel : public PanelObject {
public:
    RadioPanel();
    ~RadioPanel() override {}
    void Create(Widget parent) override;

    // Tunes to `port` and writes it into the port field.
    void Tune(int port);
    void SetInfo(MyString text);
    Widget GetInfoWidget() { return infoLabel; }

    // The port field's Return and " Tune ": tunes to the typed port.
    static void TuneCallback(Widget w, XtPointer client, XtPointer call);
    // " Scan... ": opens the radio window.
    static void ScanCallback(Widget w, XtPointer client, XtPointer call);

    Widget portField;  // the "port_number" text field
    Widget infoLabel;  // the tuned radio's name; also opens the panel's popup

private:
    // Shows the radio's name and title, opens its stream and plays it.
    void TuneTo(int port);
};

class RadioWindow : public MWindow {
public:
    explicit RadioWindow(MWindow** owner);
    ~RadioWindow() override {}

    // Refills the list from radioList.
    void UpdateList();
    // Shows a change of radioList at a 0-based position: a changed entry or
    // one appended there.
    void UpdateItem(RadioListChange change, int position);

    // "Tune" and a double click in the list: tunes to the selected radio.
    static void TuneCallback(Widget w, XtPointer client, XtPointer call);

    Widget mainWindow;  // "main_w"
    Widget list;        // the scrolled list "list_edit"
};

// The open radio window, or NULL.
extern MWindow* radioWindow;
// Opens the radio window unless one is open (an open one is not raised).
void ShowRadioWindow();

// Binds the naming socket on UDP port 2048 and listens to it from the event
// loop; when the port cannot be bound a box says so and the player goes on.
void CreateRadioSocket();
// Xt input callback of the naming socket: handles one datagram. Failures show
// one box per kind at a time; datagrams that fail the same way while it is
// open are counted and reported in the console when it goes.
void RadioControlInput(XtPointer client, int* source, XtInputId* id);
