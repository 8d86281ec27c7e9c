/*
 * Turns the XPM images compiled into the program into server pixmaps and sets up the graphics
 * context and font that all drawing shares. InitGraphics runs CreatePixmaps and then InitGC. Both
 * use the global display and screen, so the connection must be open first. CreateImage makes each
 * pixmap on the default root window and, when asked, reads its size back from the server.
 * CreateFamily does the same for the numbered sets, through the data tables below. Any failure
 * ends the process with status 1, so once InitGraphics returns, every global here holds a usable
 * value.
 */
#include "images.h"

#include <X11/xpm.h>

#include <cstdio>
#include <cstdlib>

#include "globals.h"

// The XPM data, drawn by images/draw_images.py.
#include "images/about_logo.xpm"
#include "images/balance_center.xpm"
#include "images/big_colon.xpm"
#include "images/big_digit_0.xpm"
#include "images/big_digit_1.xpm"
#include "images/big_digit_2.xpm"
#include "images/big_digit_3.xpm"
#include "images/big_digit_4.xpm"
#include "images/big_digit_5.xpm"
#include "images/big_digit_6.xpm"
#include "images/big_digit_7.xpm"
#include "images/big_digit_8.xpm"
#include "images/big_digit_9.xpm"
#include "images/kbps_label.xpm"
#include "images/khz_label.xpm"
#include "images/medium_colon.xpm"
#include "images/medium_digit_0.xpm"
#include "images/medium_digit_1.xpm"
#include "images/medium_digit_2.xpm"
#include "images/medium_digit_3.xpm"
#include "images/medium_digit_4.xpm"
#include "images/medium_digit_5.xpm"
#include "images/medium_digit_6.xpm"
#include "images/medium_digit_7.xpm"
#include "images/medium_digit_8.xpm"
#include "images/medium_digit_9.xpm"
#include "images/mono_label.xpm"
#include "images/next.xpm"
#include "images/pause.xpm"
#include "images/play.xpm"
#include "images/prev.xpm"
#include "images/small_digit_0.xpm"
#include "images/small_digit_1.xpm"
#include "images/small_digit_2.xpm"
#include "images/small_digit_3.xpm"
#include "images/small_digit_4.xpm"
#include "images/small_digit_5.xpm"
#include "images/small_digit_6.xpm"
#include "images/small_digit_7.xpm"
#include "images/small_digit_8.xpm"
#include "images/small_digit_9.xpm"
#include "images/start.xpm"
#include "images/state_0.xpm"
#include "images/state_1.xpm"
#include "images/state_2.xpm"
#include "images/state_3.xpm"
#include "images/stereo_label.xpm"
#include "images/stop.xpm"
#include "images/tree_current.xpm"
#include "images/tree_played.xpm"

Pixmap treeCurrentIcon, treePlayedIcon;
ImageSize treeCurrentIconSize, treePlayedIconSize;
Pixmap aboutLogo;
ImageSize aboutLogoSize;
Pixmap playIcon, pauseIcon, stopIcon, startIcon, balanceCenterIcon, prevIcon, nextIcon;
// Each array is indexed by digit value: entry d is made from the XPM for d, because the data
// tables list the images in order from 0 to 9.
Pixmap bigDigits[10], bigColon, mediumDigits[10], mediumColon, smallDigits[10];
ImageSize bigDigitsSize, bigColonSize, mediumDigitsSize, mediumColonSize, smallDigitsSize;
Pixmap khzLabel, kbpsLabel, stereoLabel, monoLabel;
ImageSize khzLabelSize, kbpsLabelSize, stereoLabelSize, monoLabelSize;
Pixmap stateIcons[4];
ImageSize stateIconsSize;

// Drawing code changes this GC's foreground, so each fill sets the foreground it needs first
// rather than relying on what the previous user left.
GC sharedGC;
XFontStruct* fixedFont;
int lineHeight;

namespace {

// Ordered so that CreateFamily's index i yields the pixmap for digit i; reordering would make
// every LED digit show the wrong number.
const char* const* const bigDigitData[10] = {big_digit_0_xpm, big_digit_1_xpm, big_digit_2_xpm, big_digit_3_xpm,
                                             big_digit_4_xpm, big_digit_5_xpm, big_digit_6_xpm, big_digit_7_xpm,
                                             big_digit_8_xpm, big_digit_9_xpm};
const char* const* const mediumDigitData[10] = {medium_digit_0_xpm, medium_digit_1_xpm, medium_digit_2_xpm,
                                                medium_digit_3_xpm, medium_digit_4_xpm, medium_digit_5_xpm,
                                                medium_digit_6_xpm, medium_digit_7_xpm, medium_digit_8_xpm,
                                                medium_digit_9_xpm};
const char* const* const smallDigitData[10] = {small_digit_0_xpm, small_digit_1_xpm, small_digit_2_xpm,
                                               small_digit_3_xpm, small_digit_4_xpm, small_digit_5_xpm,
                                               small_digit_6_xpm, small_digit_7_xpm, small_digit_8_xpm,
                                               small_digit_9_xpm};
const char* const* const stateData[4] = {state_0_xpm, state_1_xpm, state_2_xpm, state_3_xpm};

// One image as a pixmap on the root window; its size into `size` when given.
// Any status but success, colour warnings included, ends the program.
Pixmap CreateImage(const char* const* data, ImageSize* size = nullptr) {
    // Zeroed so that the library reads only the fields named in valuemask.
    XpmAttributes attributes = {};
    // With exactColors False and a closeness set, the XPM library may use a colour close to the
    // requested one instead of failing when no exact match can be allocated.
    attributes.valuemask = XpmExactColors | XpmCloseness;
    attributes.exactColors = False;
    attributes.closeness = 15000;
    Pixmap pixmap = None;
    // The library's prototype takes char**, hence the cast. No shape mask is requested, so each
    // image is always copied as a full rectangle.
    int status = XpmCreatePixmapFromData(display, DefaultRootWindow(display), const_cast<char**>(data), &pixmap,
                                         nullptr, &attributes);
    if (status != XpmSuccess) {
        fprintf(stderr, "XpmError: %s\n", XpmGetErrorString(status));
        exit(1);
    }
    // XGetGeometry on a pixmap gives its width and height; root, position, border and depth are
    // required outputs and are discarded.
    if (size != nullptr) {
        Window root;
        int x, y;
        unsigned border, depth;
        XGetGeometry(display, pixmap, &root, &x, &y, &size->width, &size->height, &border, &depth);
    }
    return pixmap;
}

// A family of images of one size, measured on its first member.
void CreateFamily(Pixmap* pixmaps, const char* const* const* data, int count, ImageSize* size) {
    // Only data[0] is measured, and its size stands for every member: bigDigits[7], for example,
    // is later drawn with bigDigitsSize.
    for (int i = 0; i < count; i++) pixmaps[i] = CreateImage(data[i], i == 0 ? size : nullptr);
}

}  // namespace

// The transport icons (play, pause, stop, start, balance, prev, next) are made without recording a
// size; every other image or family gets one.
void CreatePixmaps() {
    treeCurrentIcon = CreateImage(tree_current_xpm, &treeCurrentIconSize);
    treePlayedIcon = CreateImage(tree_played_xpm, &treePlayedIconSize);
    aboutLogo = CreateImage(about_logo_xpm, &aboutLogoSize);
    playIcon = CreateImage(play_xpm);
    pauseIcon = CreateImage(pause_xpm);
    stopIcon = CreateImage(stop_xpm);
    startIcon = CreateImage(start_xpm);
    balanceCenterIcon = CreateImage(balance_center_xpm);
    prevIcon = CreateImage(prev_xpm);
    nextIcon = CreateImage(next_xpm);
    CreateFamily(bigDigits, bigDigitData, 10, &bigDigitsSize);
    bigColon = CreateImage(big_colon_xpm, &bigColonSize);
    CreateFamily(mediumDigits, mediumDigitData, 10, &mediumDigitsSize);
    mediumColon = CreateImage(medium_colon_xpm, &mediumColonSize);
    CreateFamily(smallDigits, smallDigitData, 10, &smallDigitsSize);
    khzLabel = CreateImage(khz_label_xpm, &khzLabelSize);
    kbpsLabel = CreateImage(kbps_label_xpm, &kbpsLabelSize);
    stereoLabel = CreateImage(stereo_label_xpm, &stereoLabelSize);
    monoLabel = CreateImage(mono_label_xpm, &monoLabelSize);
    CreateFamily(stateIcons, stateData, 4, &stateIconsSize);
}

void InitGC() {
    XGCValues values;
    values.foreground = BlackPixelOfScreen(screen);
    values.background = WhitePixelOfScreen(screen);
    values.function = GXcopy;
    // The mask names the three fields set in values; the rest of the GC takes the server's
    // defaults.
    sharedGC = XCreateGC(display, RootWindowOfScreen(screen), GCForeground | GCBackground | GCFunction, &values);
    // A failure here ends the program, because lineHeight and all text drawing depend on this
    // font.
    fixedFont = XLoadQueryFont(display, "fixed");
    if (fixedFont == nullptr) {
        fprintf(stderr, "Cannot load the font \"fixed\".\n");
        exit(1);
    }
    XSetFont(display, sharedGC, fixedFont->fid);
    // Example: an ascent of 11 and a descent of 2 give a lineHeight of 17.
    lineHeight = fixedFont->ascent + fixedFont->descent + 4;
}

// Both must finish before a LedPanel is constructed, since its constructor copies the image sizes
// and its Create reads lineHeight.
void InitGraphics() {
    CreatePixmaps();
    InitGC();
}
