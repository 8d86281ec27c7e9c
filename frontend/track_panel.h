// The "Track" panel: Play/Pause, Stop, back to the start, and the position
// slider, which seeks half a second after the user's last movement.
#pragma once

#include "panel_stack.h"
#include "seek_drag.h"

class TrackPanel : public PanelObject {
public:
    TrackPanel();
    ~TrackPanel() override {}
    void Create(Widget parent) override;

    void SetPosition(int offset, int range);
    void UpdateButtons();
    void PlayPause();
    void Stop();
    void SeekToStart();

    Widget GetSlider() { return slider; }
    void SetSeekable(char seekable);
    bool IsDragging() { return drag.Held(); }

    static void PlayCallback(Widget w, XtPointer client, XtPointer call);
    static void StopCallback(Widget w, XtPointer client, XtPointer call);
    static void StartCallback(Widget w, XtPointer client, XtPointer call);
    static void DragCallback(Widget w, XtPointer client, XtPointer call);
    static void ValueChangedCallback(Widget w, XtPointer client, XtPointer call);
    static void SeekTimeout(XtPointer client, XtIntervalId* id);

    Widget form;
    Widget playButton;
    Widget stopButton;
    Widget startButton;
    Widget slider;
    SeekDrag drag;
    XtIntervalId seekTimer;
    int range;      // the slider maximum last set by SetPosition
};
