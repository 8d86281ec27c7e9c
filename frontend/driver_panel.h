// The "Audio control" panel: output ports, mute, master, PCM level, balance
// and channel mode. User actions go to the engine at once; the controller
// shows what the engine reports.
#pragma once

#include "panel_stack.h"

class DriverPanel : public PanelObject {
public:
    DriverPanel();
    ~DriverPanel() override {}
    void Create(Widget parent) override;

    // Sensitivity of the controls from the output capability bits.
    void SetCaps(int caps);
    // Stores the port mask and sets the toggles; no message is sent.
    void SetPorts(int mask);
    // Engine values: 100 and more are stored and shown as 99. No message is sent.
    void SetBalance(int value);
    void SetLevel(int value);
    void SetMaster(int value);
    int GetBalance() { return balance; }
    int GetMaster() { return master; }
    int GetLevel() { return level; }
    int GetPorts() { return ports; }
    Widget GetForm() { return form; }

    static void MasterCallback(Widget w, XtPointer client, XtPointer call);
    static void LevelCallback(Widget w, XtPointer client, XtPointer call);
    static void BalanceCallback(Widget w, XtPointer client, XtPointer call);
    static void CenterBalanceCallback(Widget w, XtPointer client, XtPointer call);
    static void MuteCallback(Widget w, XtPointer client, XtPointer call);
    static void LineOutCallback(Widget w, XtPointer client, XtPointer call);
    static void SpeakerCallback(Widget w, XtPointer client, XtPointer call);
    static void HeadphoneCallback(Widget w, XtPointer client, XtPointer call);
    // Client data: the index of the "Mode:" button (0 to 3).
    static void ModeCallback(Widget w, XtPointer client, XtPointer call);

    // Sends SET_OUTPUT_VOLUME with the stored balance, level and master.
    void SendVolume();
    // Sets or clears `bit` of `ports` and sends the whole mask.
    void SetPortBit(int bit, bool set);

    int balance;
    int master;
    int level;
    int ports;  // 1 line out, 2 speaker, 4 headphone
    Widget form;
    Widget masterScale;
    Widget levelScale;
    Widget balanceScale;
    Widget centerButton;
    Widget speakerToggle;
    Widget headphoneToggle;
    Widget lineOutToggle;
    Widget muteToggle;
};
