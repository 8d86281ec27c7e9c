/*
 * Draws the LED-style panel: elapsed time in big digits, total time in medium digits, sample rate
 * and bit rate in small digits, a mode label, a state icon and a title line. Images are copied
 * from the global pixmaps into a Motif drawing area. LedComputeLayout, LedTimeDigits and
 * LedStreamDigits turn a width and playback values into anchor positions and digit values.
 * LedPanel stores the current digits and, once realized, redraws only those a setter changed.
 * Expose redraws a rectangle, and resize re-lays out and redraws everything.
 */
#include "led_panel.h"

#include <Xm/DrawingA.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drop_site.h"
#include "globals.h"
#include "url.h"

// Copies the global image sizes at call time, so it returns zeros if called before CreatePixmaps.
LedImageSizes LedBuiltinSizes() {
    return {bigDigitsSize, bigColonSize, mediumDigitsSize, mediumColonSize, smallDigitsSize, kbpsLabelSize,
            stateIconsSize};
}

// The row value is the vertical centre of the image: row 20 and height 11 give a top of 15.
int LedImageTop(LedRow row, unsigned height) {
    return row - static_cast<int>(height) / 2;
}

LedLayout LedComputeLayout(int width, const LedImageSizes& s) {
    const int wb = s.bigDigit.width, wbc = s.bigColon.width, wm = s.mediumDigit.width, wmc = s.mediumColon.width;
    const int ws = s.smallDigit.width, wk = s.kbpsLabel.width, wst = s.stateIcon.width;
    LedLayout layout;
    layout.minimumWidth = 4 * wb + wbc + 4 * wm + wmc + 3 * ws + wk + wst + 33;
    // q is a quarter of the spare width, and each anchor moves by a different multiple of it.
    // Example: 40 spare pixels give q = 10. The elapsed colon then moves 10 right, the total colon
    // 20, the state icon 27 (11 × 10 / 4) and the stream info 30. Below the minimum, q can be
    // negative and the anchors move left.
    const int q = (width - layout.minimumWidth) / 4;
    // The right edge of the total time, where the state icon's share starts.
    const int timesEnd = 4 * wb + wbc + 16 + 4 * wm + wmc + 8;
    layout.elapsedColonX = q + 2 * wb + wbc / 2 + 8;
    layout.totalColonX = 2 * q + 4 * wb + wbc + 16 + 2 * wm + wmc / 2 + 4;
    layout.stateIconX = (11 * q) / 4 + timesEnd - wst / 2;
    layout.streamInfoX = 3 * q + timesEnd + wst;
    return layout;
}

void LedTimeDigits(const unsigned char hms[3], unsigned totalSeconds, int elapsed[4], int total[4]) {
    const unsigned minutes = 60u * hms[0] + hms[1], seconds = hms[2];
    // The % 10 keeps every value a valid index into the 10-entry digit arrays. Minutes past 99
    // wrap, so 125 minutes show as 25.
    elapsed[0] = (minutes / 10) % 10;
    elapsed[1] = minutes % 10;
    elapsed[2] = (seconds / 10) % 10;
    elapsed[3] = seconds % 10;
    // Example: 3725 seconds give 6, 2, 0, 5, that is 62:05; hms {1, 2, 5} gives the same digits
    // for the elapsed time.
    total[0] = (totalSeconds / 600) % 10;
    total[1] = (totalSeconds / 60) % 10;
    total[2] = (totalSeconds % 60) / 10;
    total[3] = totalSeconds % 10;
}

void LedStreamDigits(unsigned frequency, unsigned bitrate, int khz[2], int kbps[3]) {
    // Example: 44100 Hz and 128 kbps give kHz digits 4, 4 and kbps digits 1, 2, 8.
    khz[0] = (frequency / 10000) % 10;
    khz[1] = (frequency / 1000) % 10;
    kbps[0] = (bitrate / 100) % 10;
    kbps[1] = (bitrate / 10) % 10;
    kbps[2] = bitrate % 10;
}

namespace {

[[noreturn]] void InvalidState() {
    fprintf(stderr, "[LED_PANEL] Invalid State.\n");
    exit(1);
}

}  // namespace

LedPanel::LedPanel()
    : totalColonX(0), elapsedColonX(0), stateIconX(0), streamInfoX(0), drawingArea(nullptr), totalDigits(),
      elapsedDigits(), khzDigits(), kbpsDigits(), mode(1), state(LED_STOPPED), sizes(LedBuiltinSizes()) {
    // Width 0 is passed only to get minimumWidth; Layout sets the anchors. Construct the panel
    // only after CreatePixmaps, since sizes are copied here.
    minimumWidth = LedComputeLayout(0, sizes).minimumWidth;
    width = minimumWidth;
}

LedPanel::~LedPanel() {}

void LedPanel::Create(Widget parent) {
    // 44 pixels hold the LED rows, followed by one fixed-font line from y 44 for the title, the
    // band that SetTitle clears.
    const Dimension height = static_cast<Dimension>(lineHeight + 44);
    // XmNuserData carries this panel, so that DropProc can find it from the widget.
    drawingArea = XtVaCreateManagedWidget("drawing_area", xmDrawingAreaWidgetClass, parent, XmNwidth, 350,
                                          XmNheight, height, XmNuserData, this, nullptr);
    XtAddCallback(drawingArea, XmNexposeCallback, ExposeResizeCallback, this);
    XtAddCallback(drawingArea, XmNresizeCallback, ExposeResizeCallback, this);
    RegisterDropSite(drawingArea, DropProc);
    Layout(350, height);
}

void LedPanel::Layout(Dimension newWidth, Dimension height) {
    width = newWidth;
    // The anchors follow every width, the minimum one included.
    LedLayout layout = LedComputeLayout(width, sizes);
    elapsedColonX = layout.elapsedColonX;
    totalColonX = layout.totalColonX;
    stateIconX = layout.stateIconX;
    streamInfoX = layout.streamInfoX;
    Window window = DrawingWindow();
    // Before realization this only sets the anchors, and the first Expose does the drawing.
    if (window != None) Draw(window, 0, 0, width, height);
}

Window LedPanel::DrawingWindow() {
    return drawingArea != nullptr && XtIsRealized(drawingArea) ? XtWindow(drawingArea) : None;
}

void LedPanel::CopyImage(Window window, Pixmap image, const ImageSize& size, int x, int y) {
    // Copies the whole image from its top-left. Images are made on the root window, so the target
    // window must have the root's depth.
    XCopyArea(display, image, window, sharedGC, 0, 0, size.width, size.height, x, y);
}

// Digit i of the elapsed time (big digits) or of the total time (medium
// ones): two on either side of the colon, `gap` pixels from it and apart.
void LedPanel::DrawTimeDigit(Window window, bool elapsed, int i) {
    const ImageSize& digit = elapsed ? sizes.bigDigit : sizes.mediumDigit;
    const int w = digit.width, half = (elapsed ? sizes.bigColon : sizes.mediumColon).width / 2;
    const int colonX = elapsed ? elapsedColonX : totalColonX, gap = elapsed ? 4 : 2;
    // Example: colonX 100, digit width 10, half colon 3 and gap 4 give x = 69, 83, 107, 121,
    // leaving 4 pixels between the digits and between each pair and the colon.
    const int x[4] = {colonX - 2 * w - half - 2 * gap, colonX - w - half - gap, colonX + half + gap,
                      colonX + half + 2 * gap + w};
    const Pixmap image = elapsed ? bigDigits[elapsedDigits[i]] : mediumDigits[totalDigits[i]];
    CopyImage(window, image, digit, x[i], LedImageTop(elapsed ? LED_ELAPSED_ROW : LED_TOTAL_ROW, digit.height));
}

void LedPanel::DrawKhzDigit(Window window, int i) {
    // kHz digits sit in columns 1 and 2 and kbps digits in columns 0 to 2, so both numbers end in
    // the same column, with their labels in column 3.
    const int step = sizes.smallDigit.width + 3;
    CopyImage(window, smallDigits[khzDigits[i]], sizes.smallDigit, streamInfoX + (i + 1) * step,
              LedImageTop(LED_KHZ_ROW, sizes.smallDigit.height));
}

// The hundreds digit (i = 0) is blanked when it is 0.
void LedPanel::DrawKbpsDigit(Window window, int i) {
    const int step = sizes.smallDigit.width + 3, y = LedImageTop(LED_KBPS_ROW, sizes.smallDigit.height);
    // Filling black removes a stale hundreds digit, for example when the rate drops from 320 to
    // 96.
    if (i == 0 && kbpsDigits[0] == 0) {
        XSetForeground(display, sharedGC, BlackPixelOfScreen(screen));
        XFillRectangle(display, window, sharedGC, streamInfoX, y, sizes.smallDigit.width, sizes.smallDigit.height);
        return;
    }
    CopyImage(window, smallDigits[kbpsDigits[i]], sizes.smallDigit, streamInfoX + i * step, y);
}

void LedPanel::DrawModeLabel(Window window) {
    // Only mode 3 chooses the mono label; any other value shows stereo.
    const bool mono = mode == 3;
    const ImageSize& size = mono ? monoLabelSize : stereoLabelSize;
    CopyImage(window, mono ? monoLabel : stereoLabel, size, totalColonX - static_cast<int>(size.width) / 2, 8);
}

void LedPanel::DrawStateIcon(Window window) {
    if (state < 0 || state > 3) InvalidState();
    CopyImage(window, stateIcons[state], sizes.stateIcon, stateIconX, 12);
}

// The title in white (the GC stays white); nothing for an empty title.
void LedPanel::DrawTitleText(Window window) {
    if (title.IsEmpty()) return;
    XSetForeground(display, sharedGC, WhitePixelOfScreen(screen));
    const size_t length = title.Length();
    // The baseline ascent + 46 puts the text's top 2 pixels below y 44, where SetTitle's cleared
    // band starts. The length is clamped to XDrawString's int parameter.
    XDrawString(display, window, sharedGC, 5, fixedFont->ascent + 46, title.Text(),
                length > INT_MAX ? INT_MAX : static_cast<int>(length));
}

void LedPanel::Draw(Window window, int x, int y, int w, int h) {
    // Black is set explicitly because DrawTitleText leaves the GC white. Only the given rectangle
    // is cleared, but every image is copied whole.
    XSetForeground(display, sharedGC, BlackPixelOfScreen(screen));
    XFillRectangle(display, window, sharedGC, x, y, w, h);
    for (int i = 0; i < 4; i++) DrawTimeDigit(window, true, i);
    for (int i = 0; i < 4; i++) DrawTimeDigit(window, false, i);
    for (int i = 0; i < 2; i++) DrawKhzDigit(window, i);
    // A zero hundreds digit is left out, since the fill above already blanked its place.
    if (kbpsDigits[0] != 0) DrawKbpsDigit(window, 0);
    for (int i = 1; i < 3; i++) DrawKbpsDigit(window, i);
    DrawModeLabel(window);
    DrawStateIcon(window);
    CopyImage(window, bigColon, sizes.bigColon, elapsedColonX - static_cast<int>(sizes.bigColon.width) / 2,
              LedImageTop(LED_ELAPSED_ROW, sizes.bigColon.height));
    CopyImage(window, mediumColon, sizes.mediumColon, totalColonX - static_cast<int>(sizes.mediumColon.width) / 2,
              LedImageTop(LED_TOTAL_ROW, sizes.mediumColon.height));
    const int step = sizes.smallDigit.width + 3;
    CopyImage(window, khzLabel, khzLabelSize, streamInfoX + 3 * step,
              LedImageTop(LED_KHZ_ROW, sizes.smallDigit.height));
    CopyImage(window, kbpsLabel, kbpsLabelSize, streamInfoX + 3 * step,
              LedImageTop(LED_KBPS_ROW, sizes.smallDigit.height));
    DrawTitleText(window);
}

void LedPanel::SetTime(const unsigned char hms[3], unsigned totalSeconds) {
    int elapsed[4], total[4];
    LedTimeDigits(hms, totalSeconds, elapsed, total);
    Window window = DrawingWindow();
    // Only changed digits are stored and redrawn. While unrealized they are still stored, so the
    // first Expose shows them.
    for (int i = 0; i < 4; i++) {
        if (elapsed[i] != elapsedDigits[i]) {
            elapsedDigits[i] = elapsed[i];
            if (window != None) DrawTimeDigit(window, true, i);
        }
        if (total[i] != totalDigits[i]) {
            totalDigits[i] = total[i];
            if (window != None) DrawTimeDigit(window, false, i);
        }
    }
}

void LedPanel::SetStreamInfo(unsigned frequency, unsigned bitrate, int newMode) {
    int khz[2], kbps[3];
    LedStreamDigits(frequency, bitrate, khz, kbps);
    Window window = DrawingWindow();
    for (int i = 0; i < 2; i++) {
        if (khz[i] == khzDigits[i]) continue;
        khzDigits[i] = khz[i];
        if (window != None) DrawKhzDigit(window, i);
    }
    for (int i = 0; i < 3; i++) {
        if (kbps[i] == kbpsDigits[i]) continue;
        kbpsDigits[i] = kbps[i];
        if (window != None) DrawKbpsDigit(window, i);
    }
    mode = newMode;
    if (window != None) DrawModeLabel(window);
}

void LedPanel::SetState(int newState) {
    // Checked before validation. Since state is only ever set to 0–3, an equal value is always
    // valid.
    if (newState == state) return;
    if (newState < 0 || newState > 3) InvalidState();
    state = newState;
    Window window = DrawingWindow();
    if (window != None) DrawStateIcon(window);
}

void LedPanel::SetTitle(MyString newTitle) {
    // The title reaches taskbars, pagers and screen recordings: no password.
    title = newTitle == "-" ? MyString("Standard Input") : MyString(url_hide_password(newTitle.Text()).c_str());
    // The shell takes its title before it is realized too (the first
    // command-line input is named then), and shows it once it is.
    MyString shellTitle = title.IsEmpty() ? MyString("Ostrel") : MyString("Ostrel - ") + title;
    XtVaSetValues(topLevel, XmNtitle, shellTitle.Text(), nullptr);
    Window window = DrawingWindow();
    if (window == None) return;
    XSetForeground(display, sharedGC, BlackPixelOfScreen(screen));
    // Clears the title band, so a shorter title leaves no trace of a longer one.
    XFillRectangle(display, window, sharedGC, 0, 44, width, lineHeight);
    DrawTitleText(window);
}

void LedPanel::ExposeResizeCallback(Widget w, XtPointer client, XtPointer call) {
    auto* panel = static_cast<LedPanel*>(client);
    auto* area = static_cast<XmDrawingAreaCallbackStruct*>(call);
    // Expose redraws only the exposed rectangle. Resize reads the new widget size and re-lays out,
    // which redraws everything once realized.
    if (area->reason == XmCR_EXPOSE) {
        const XExposeEvent& expose = area->event->xexpose;
        panel->Draw(area->window, expose.x, expose.y, expose.width, expose.height);
    } else if (area->reason == XmCR_RESIZE) {
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        panel->Layout(width, height);
    }
}

void LedPanel::DropProc(Widget w, XtPointer, XtPointer call) {
    XtPointer userData = nullptr;
    XtVaGetValues(w, XmNuserData, &userData, nullptr);
    // TransferProc casts its closure back to LedPanel*, so the userData passed here must be the
    // panel stored by Create.
    HandleDrop(call, userData, TransferProc);
}

void LedPanel::TransferProc(Widget w, XtPointer closure, Atom*, Atom* type, XtPointer value, unsigned long* length,
                            int*) {
    const int target = DropTargetIndex(XtDisplayOfObject(w), *type);
    // Category and album drops go to the panel's dropped member with the raw bytes. A title drop
    // is only printed, with its length clamped to int for %.*s.
    if (target == DROP_CATEGORY || target == DROP_ALBUM) {
        static_cast<LedPanel*>(closure)->dropped(target, value, *length);
    } else if (target == DROP_TITLE) {
        const int shown = *length > INT_MAX ? INT_MAX : static_cast<int>(*length);
        printf("I received %d bytes:\n%.*s\n", shown, shown, value != nullptr ? static_cast<char*>(value) : "");
        fflush(stdout);
    }
    // value is freed for every target, including the ones not handled.
    XtFree(static_cast<char*>(value));
}
