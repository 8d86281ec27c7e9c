// The "Infos" panel: an LED-style strip with elapsed and total time, kHz,
// kbps, STEREO/MONO, a state icon and the title. It draws straight into its
// window from the setters and keeps the values shown per digit, so a setter
// copies only the images that change. Also a drop site that replaces the
// playlist with a dropped category or album.
#pragma once

#include <Xm/Xm.h>

#include "mystring.h"
#include "panel_stack.h"

enum { LED_PAUSED = 0, LED_PLAYING = 1, LED_SEEKING = 2, LED_STOPPED = 3 };

// Anchors of the layout for a drawing-area width (plain arithmetic).
struct LedLayout {
    int minimumWidth;
    int elapsedColonX, totalColonX, stateIconX, streamInfoX;
};
LedLayout LedComputeLayout(int width);

class LedPanel : public PanelObject {
public:
    LedPanel();
    ~LedPanel() override;
    void Create(Widget parent) override;

    void Layout(Dimension width, Dimension height);
    void Draw(Window window, int x, int y, int w, int h);
    void SetTime(const unsigned char hms[3], unsigned totalSeconds);
    void SetStreamInfo(unsigned frequency, unsigned bitrate, int mode);
    void SetState(int state);
    void SetTitle(MyString title);
    Widget GetDrawingArea() { return drawingArea; }

    static void ExposeResizeCallback(Widget w, XtPointer client, XtPointer call);
    static void DropProc(Widget w, XtPointer client, XtPointer call);
    static void TransferProc(Widget w, XtPointer closure, Atom* selection, Atom* type, XtPointer value,
                             unsigned long* length, int* format);

    int width;
    int minimumWidth;
    int totalColonX;
    int elapsedColonX;
    int stateIconX;
    int streamInfoX;
    Widget drawingArea;
    int totalDigits[4];
    int elapsedDigits[4];
    int khzDigits[2];
    int kbpsDigits[3];
    int mode;
    int state;
    MyString title;
};
