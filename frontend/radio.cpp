/*
 * Receives radio announcements on a UDP socket and shows them in the Radio panel and the radio
 * window. Each datagram reaches RadioControlInput through the Xt event loop, is parsed and stored
 * in radioList, and the open window, if any, redraws just the row that changed. Tuning, from the
 * port field or from the window's selection, takes the name and title from radioList, then has the
 * engine open and play that port's stream.
 */
#include "radio.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <vector>

#include "control_message.h"
#include "dialogs.h"
#include "engine_link.h"
#include "form_layout.h"
#include "globals.h"
#include "led_panel.h"
#include "repeated_box.h"
#include "socket.h"

// Datagrams keep updating radioList while this is null, and a new window fills its list from
// radioList when it is built, so radios announced in the meantime still appear.
MWindow* radioWindow = nullptr;

namespace {

const char* const noInformation = "No information available";

// The datagram boxes: one per kind of failure.
std::vector<RepeatedMessageBox> radioBoxes(
    RADIO_DATAGRAM_KINDS,
    RepeatedMessageBox("Radio naming"));

XmString MakeItem(const RadioInformations& info) {
    return XmStringCreateLocalized(RadioItemText(info).Chars());
}

}  // namespace

void CreateRadioSocket() {
    NetSocket* socket = nullptr;
    int port = RADIO_NAMING_PORT;
    int fd = -1;
    // On failure no input handler is added, so radio naming stays off while the player keeps
    // running.
    if (socket_bind_udp(&socket, &port, nullptr) != 0 || socket_get_fd(socket, &fd) != 0) {
        ShowMessage("Ostrel", "Ostrel: Sorry, could not create the listening UDP socket. No Radio naming available.");
        return;
    }
    XtAppAddInput(appContext, fd, (XtPointer)XtInputReadMask, RadioControlInput, socket);
}

void RadioControlInput(XtPointer client, int*, XtInputId*) {
    unsigned char datagram[RADIO_DATAGRAM_SIZE];
    // Any size other than exactly RADIO_DATAGRAM_SIZE, including a negative one from a failed
    // receive, comes back from the parser as RADIO_DATAGRAM_READ_ERROR.
    int size = socket_receive(static_cast<NetSocket*>(client), datagram, sizeof datagram, 0);
    RadioInformations info;
    MyString message;
    RadioDatagramResult result = RadioParseDatagram(datagram, size, &info, &message);
    if (result != RADIO_DATAGRAM_OK) {
        // radioBoxes is indexed by the result, so each kind of failure has its own box; slot 0,
        // for OK, is never shown.
        radioBoxes[result].Show(message.Text());
        return;
    }
    int position = 0;
    RadioListChange change = RadioListUpdate(info, &position);
    // position is 0-based; UpdateItem turns it into Motif's 1-based row.
    if (radioWindow != nullptr) static_cast<RadioWindow*>(radioWindow)->UpdateItem(change, position);
}

RadioPanel::RadioPanel() : portField(nullptr), infoLabel(nullptr) {}

// Each CreateInRow call gets the widget before it, which gives one row: label, port field, Tune,
// Scan, info label. The info label reaches the form's right edge.
void RadioPanel::Create(Widget parent) {
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, parent, nullptr);
    Widget label = CreateInRow("Port: ", xmLabelWidgetClass, form, nullptr);
    portField = CreateInRow("port_number", xmTextFieldWidgetClass, form, label);
    XtVaSetValues(portField, XmNcolumns, 5, XmNbackground, WhitePixelOfScreen(XtScreen(parent)), nullptr);
    XtAddCallback(portField, XmNactivateCallback, TuneCallback, this);
    Widget tune = CreateInRow(" Tune ", xmPushButtonWidgetClass, form, portField);
    XtAddCallback(tune, XmNactivateCallback, TuneCallback, this);
    Widget scan = CreateInRow(" Scan... ", xmPushButtonWidgetClass, form, tune);
    XtAddCallback(scan, XmNactivateCallback, ScanCallback, this);
    infoLabel = CreateInRow(noInformation, xmLabelWidgetClass, form, scan);
    XtVaSetValues(infoLabel, XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(form);
}

// Tunes to the port as typed: "8000" and "8000abc" both give 8000, while "", "0" or "70000" show
// the error box and nothing is sent to the engine.
void RadioPanel::TuneCallback(Widget, XtPointer client, XtPointer) {
    RadioPanel* panel = static_cast<RadioPanel*>(client);
    char* text = XmTextFieldGetString(panel->portField);
    int port = RadioPortFromText(text);
    XtFree(text);
    if (port == 0) {
        ShowMessage("Ostrel", "Error: Invalid port.\n");
        return;
    }
    // This calls TuneTo rather than Tune, so the field keeps the text as it was typed.
    panel->TuneTo(port);
}

// After tuning it writes the port, e.g. "8000", into the field, so a later Return there tunes the
// same radio.
void RadioPanel::Tune(int port) {
    TuneTo(port);
    char text[16];
    snprintf(text, sizeof text, "%d", port);
    XmTextFieldSetString(portField, text);
}

void RadioPanel::TuneTo(int port) {
    // A port that was never announced has no entry, so the label and the LED title fall back to
    // "No information available"; the stream is opened anyway.
    MyString name = GetRadioName(port);
    SetInfo(name.IsEmpty() ? MyString(noInformation) : name);
    MyString title = GetRadioTitle(port);
    ledPanel->SetTitle(title.IsEmpty() ? MyString(noInformation) : title);
    std::string location = RadioStreamLocation(port);
    SendToEngine(CV_MSG_COMMAND_INPUT_OPEN, location.c_str());
    SendToEngine(CV_MSG_COMMAND_PLAY);
}

void RadioPanel::SetInfo(MyString text) {
    XmString label = XmStringCreateLocalized(text.Chars());
    XtVaSetValues(infoLabel, XmNlabelString, label, nullptr);
    // Motif copies the string into the label, so it is freed at once.
    XmStringFree(label);
}

void RadioPanel::ScanCallback(Widget, XtPointer, XtPointer) {
    ShowRadioWindow();
}

RadioWindow::RadioWindow(MWindow** owner) : MWindow(owner, "Radio_Window Ostrel", topLevel) {
    mainWindow = XtVaCreateWidget("main_w", xmMainWindowWidgetClass, shell, XmNwidth, 400, XmNheight, 250, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, mainWindow, XmNfractionBase, 100, nullptr);

    Widget buttons = XtVaCreateManagedWidget("form", xmFormWidgetClass, form, XmNfractionBase, 100,
                                             XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                             XmNbottomAttachment, XmATTACH_FORM, nullptr);
    AttachAtPositions(CreatePushButton("Close", buttons, CloseCallback, static_cast<MWindow*>(this)), 53, 95, 5, 95);
    AttachAtPositions(CreatePushButton("Tune", buttons, TuneCallback, this), 5, 47, 5, 95);

    Widget label = XtVaCreateManagedWidget("Radio list:", xmLabelWidgetClass, form, XmNleftAttachment,
                                           XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment,
                                           XmATTACH_FORM, nullptr);

    Arg args[2];
    XtSetArg(args[0], XmNselectionPolicy, XmSINGLE_SELECT);
    XtSetArg(args[1], XmNvisibleItemCount, 10);
    list = XmCreateScrolledList(form, (String) "list_edit", args, 2);
    // The attachments go on the scrolled window that XmCreateScrolledList made the list's parent,
    // since that is the form's child; it spans from the label down to the button row.
    XtVaSetValues(XtParent(list), XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label, XmNbottomAttachment, XmATTACH_WIDGET,
                  XmNbottomWidget, buttons, nullptr);
    XtAddCallback(list, XmNdefaultActionCallback, TuneCallback, this);

    UpdateList();
    XtManageChild(list);
    XtManageChild(form);
    XtManageChild(mainWindow);
    XtPopup(shell, XtGrabNone);
}

void RadioWindow::UpdateList() {
    XmListDeleteAllItems(list);
    int position = 1;
    for (MyListLink* link = radioList.first; link != nullptr; link = link->next, position++) {
        XmString item = MakeItem(*MyList<RadioInformations>::Item(link));
        XmListAddItemUnselected(list, item, position);
        XmStringFree(item);
    }
}

void RadioWindow::UpdateItem(RadioListChange change, int position) {
    const RadioInformations* info = RadioListAt(position);
    // Example: a third radio arrives as ADDED at position 2 and goes to Motif row 3, the end of
    // the list; a change at position 0 replaces row 1.
    if (change == RADIO_LIST_UNCHANGED || info == nullptr) return;
    XmString item = MakeItem(*info);
    if (change == RADIO_LIST_ADDED)
        XmListAddItemUnselected(list, item, position + 1);
    else
        XmListReplaceItemsPos(list, &item, 1, position + 1);
    XmStringFree(item);
}

void RadioWindow::TuneCallback(Widget, XtPointer client, XtPointer) {
    RadioWindow* window = static_cast<RadioWindow*>(client);
    int* positions = nullptr;
    int count = 0;
    if (!XmListGetSelectedPos(window->list, &positions, &count)) return;
    // Selected positions are 1-based, so row 1 is radioList entry 0; the entry is fetched before
    // the array is freed.
    const RadioInformations* info = count == 1 ? RadioListAt(positions[0] - 1) : nullptr;
    XtFree(reinterpret_cast<char*>(positions));
    // This calls Tune, not TuneTo, so the port field shows the radio chosen in the list.
    if (info != nullptr) radioPanel->Tune(info->port);
}

void ShowRadioWindow() {
    OpenOnce<RadioWindow>(radioWindow);
}
