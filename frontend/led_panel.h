// The "Infos" panel: an LED-style strip with elapsed and total time, kHz,
// kbps, STEREO/MONO, a state icon and the title. It draws straight into its
// window from the setters and keeps the values shown per digit, so a setter
// copies only the images that change. Also a drop site for categories and
// albums, which the main window sends to the playlist.
#pragma once

#include <Xm/Xm.h>

#include <functional>

#include "images.h"
#include "mystring.h"
#include "panel_stack.h"

enum { LED_PAUSED = 0, LED_PLAYING = 1, LED_SEEKING = 2, LED_STOPPED = 3 };

// The rows of the strip: the y on which the images of each kind are centred.
enum LedRow { LED_ELAPSED_ROW = 25, LED_TOTAL_ROW = 30, LED_KBPS_ROW = 20, LED_KHZ_ROW = 33 };
// The top of an image `height` pixels high centred on `row`.
int LedImageTop(LedRow row, unsigned height);

// Sizes of the images whose places the layout computes.
struct LedImageSizes {
    ImageSize bigDigit, bigColon, mediumDigit, mediumColon, smallDigit, kbpsLabel, stateIcon;
};
// Those of the built-in images, as InitGraphics measured them.
LedImageSizes LedBuiltinSizes();

// Anchors of the layout for a drawing-area width (plain arithmetic): the
// centres of the elapsed and total colons, the left edges of the state icon
// and of the kbps hundreds digit, and the width that holds everything with no
// extra spacing. Widths below that minimum give anchors further left.
struct LedLayout {
    int minimumWidth;
    int elapsedColonX, totalColonX, stateIconX, streamInfoX;
};
LedLayout LedComputeLayout(int width, const LedImageSizes& sizes);

// Digits shown for the elapsed time (hours, minutes, seconds) and the total
// seconds, each as minutes tens, minutes units, seconds tens, seconds units;
// minutes beyond 99 keep their last two digits.
void LedTimeDigits(const unsigned char hms[3], unsigned totalSeconds, int elapsed[4], int total[4]);
// Digits shown for a frequency in Hz (tens and units of kHz) and a bit rate in
// kbps (hundreds, tens, units; the last three digits).
void LedStreamDigits(unsigned frequency, unsigned bitrate, int khz[2], int kbps[3]);

class LedPanel : public PanelObject {
public:
    LedPanel();
    ~LedPanel() override;
    void Create(Widget parent) override;

    // Takes a new size of the drawing area: new anchors, and a full redraw
    // once the area has a window.
    void Layout(Dimension width, Dimension height);
    // Redraws everything; (x, y, w, h) is the part of `window` filled black first.
    void Draw(Window window, int x, int y, int w, int h);
    // The setters store the new values and, once the area has a window, draw
    // the images that changed. A state outside 0 to 3 ends the program.
    void SetTime(const unsigned char hms[3], unsigned totalSeconds);
    void SetStreamInfo(unsigned frequency, unsigned bitrate, int mode);
    void SetState(int state);
    // "-" is shown as "Standard Input"; the shell's title becomes "Ostrel - "
    // + title ("Ostrel" when empty), and with a window the row is redrawn.
    void SetTitle(MyString title);
    Widget GetDrawingArea() { return drawingArea; }

    static void ExposeResizeCallback(Widget w, XtPointer client, XtPointer call);
    static void DropProc(Widget w, XtPointer client, XtPointer call);
    // Passes a dropped category or album to `dropped`; `closure` is the panel.
    static void TransferProc(Widget w, XtPointer closure, Atom* selection, Atom* type, XtPointer value,
                             unsigned long* length, int* format);

    // Takes a dropped category or album: its drop target (DROP_CATEGORY or
    // DROP_ALBUM) and the text, which stays the transfer's. The main window
    // sets it to replace the playlist with what the text adds.
    std::function<void(int target, XtPointer value, unsigned long length)> dropped;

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

private:
    // The drawing area's window, or None before it is realized.
    Window DrawingWindow();
    void CopyImage(Window window, Pixmap image, const ImageSize& size, int x, int y);
    void DrawTimeDigit(Window window, bool elapsed, int i);
    void DrawKhzDigit(Window window, int i);
    void DrawKbpsDigit(Window window, int i);
    void DrawModeLabel(Window window);
    void DrawStateIcon(Window window);
    void DrawTitleText(Window window);

    LedImageSizes sizes;
};
