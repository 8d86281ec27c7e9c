// The built-in images (XPM data compiled into the program) as server pixmaps,
// the shared graphics context and the font "fixed". Made once by InitGraphics
// and kept until the process ends.
#pragma once

#include <X11/Xlib.h>

struct ImageSize {
    unsigned width, height;
};

extern Pixmap treeCurrentIcon, treePlayedIcon;
extern ImageSize treeCurrentIconSize, treePlayedIconSize;
extern Pixmap aboutLogo;
extern ImageSize aboutLogoSize;
extern Pixmap playIcon, pauseIcon, stopIcon, startIcon, balanceCenterIcon, prevIcon, nextIcon;
extern Pixmap bigDigits[10], bigColon, mediumDigits[10], mediumColon, smallDigits[10];
extern ImageSize bigDigitsSize, bigColonSize, mediumDigitsSize, mediumColonSize, smallDigitsSize;
extern Pixmap khzLabel, kbpsLabel, stereoLabel, monoLabel;
extern ImageSize khzLabelSize, kbpsLabelSize, stereoLabelSize, monoLabelSize;
extern Pixmap stateIcons[4];  // 0 paused, 1 playing, 2 seeking, 3 stopped
extern ImageSize stateIconsSize;

extern GC sharedGC;
extern XFontStruct* fixedFont;
extern int lineHeight;  // fixedFont's ascent + descent + 4

// Called once, after the display and topLevel exist: CreatePixmaps, then InitGC.
void InitGraphics();
// Every image, in a fixed order, and the sizes of the measured ones. A failed
// image ends the program ("XpmError: %s\n", status 1).
void CreatePixmaps();
// sharedGC (black on white, GXcopy) with the font "fixed", and lineHeight. A
// server without that font ends the program with a message.
void InitGC();
