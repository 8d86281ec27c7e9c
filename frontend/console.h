// The console: status and debug lines, at most 99, kept for the whole run
// whether or not its window is open. The window draws the lines itself and
// offers the "Debug Level:" menu, which sets the console's level and the
// engine's together.
#pragma once

#include <X11/Intrinsic.h>

#include "console_lines.h"
#include "mylist.h"
#include "mystring.h"
#include "windows.h"

class ConsoleWindow : public MWindow {
public:
    // Builds the window "Ostrel Console" showing every stored line and pops
    // it up; `ownerRef` is the opener's slot, cleared when the window goes.
    explicit ConsoleWindow(MWindow** ownerRef);

    // Stores a line (already past the level check) and updates the window.
    void AddLine(int source, int level, const MyString& text);
    // Repaints a rectangle of the drawing area's window.
    void Draw(Window window, int x, int y, int width, int height);

    static void ExposeCallback(Widget w, XtPointer client, XtPointer call);
    static void ClearCallback(Widget w, XtPointer client, XtPointer call);
    static void HelpCallback(Widget w, XtPointer client, XtPointer call);
    // Option-menu button activation; the client data is the button's index.
    static void DebugLevelCallback(Widget w, XtPointer client, XtPointer call);

    Widget drawingArea;
    Widget scrollBar;  // the scrolled window's vertical scroll bar
    int lineSpacing;   // one row: ascent + descent + 1 of the font "fixed"

private:
    void Clear();
};

extern MyList<ConsoleWindowLine> consoleLines;  // oldest first
extern int consoleDebugLevel;                    // 0 to 9; lines above it are dropped
extern const int consoleLineLimit;               // 100: an append reaching it drops the oldest
extern int consoleWidth;                         // widest stored line in pixels; 1 when none
extern int consoleTextX;                         // x of the text column (right of the prefix)
extern MWindow* consoleWindow;                   // the open ConsoleWindow or NULL

// Takes the level chosen in the "Debug Level:" menu, after the console has;
// the application sets it to pass the level on to the engine.
extern void (*consoleLevelHook)(int level);

// Stores a line when `level` is not above consoleDebugLevel; `text` may be
// NULL (an empty line). Needs the window only when one is open.
void ConsolePrint(int source, int level, const char* text);

// Empty history (before main) and its release (at exit).
void ConsoleLinesInit();
void ConsoleLinesFini();
