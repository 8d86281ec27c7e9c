/*
 * Shows at most one message box at a time and, while it is open, tallies later messages: repeats
 * of the boxed text in shownCount, other texts in counted (up to TEXTS_KEPT of them), the rest in
 * notKept. Texts are compared as Kept trims them. When the box is unmapped or destroyed, Gone
 * prints one console line per text and clears every tally, so the next Show opens a fresh box.
 */
#include "repeated_box.h"

#include <Xm/Xm.h>

#include <algorithm>

#include "console.h"
#include "dialogs.h"
#include "globals.h"

namespace {

// `text` as kept and compared: its first bytes, never ending inside a UTF-8
// character.
std::string Kept(const char* text) {
    std::string kept(text);
    if (kept.size() <= RepeatedMessageBox::TEXT_KEPT_MAX) return kept;
    size_t end = RepeatedMessageBox::TEXT_KEPT_MAX;
    while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) end--;
    return kept.substr(0, end) + "...";
}

}  // namespace

RepeatedMessageBox::RepeatedMessageBox(const char* source, const char* title) : source(source), title(title) {}

bool RepeatedMessageBox::Show(const char* message, MessageDialog::ButtonFn okFn) {
    if (open) {
        std::string text = Kept(message);
        auto same = std::find_if(counted.begin(), counted.end(), [&](const Counted& c) { return c.text == text; });
        if (text == shown)
            shownCount++;
        else if (same != counted.end())
            same->count++;
        else if (counted.size() < TEXTS_KEPT)
            counted.push_back({text, 1});
        else
            notKept++;
        return false;
    }
    open = true;
    shown = Kept(message);
    MessageDialog* dialog = new MessageDialog(topLevel, title, message, 0, false, okFn, nullptr, nullptr);
    // Gone is reached through unmap and destroy alike; its open check makes whichever comes second
    // do nothing.
    XtAddCallback(dialog->dialog, XmNunmapCallback, GoneCallback, this);
    XtAddCallback(dialog->dialog, XmNdestroyCallback, GoneCallback, this);
    return true;
}

void RepeatedMessageBox::GoneCallback(Widget, XtPointer client, XtPointer) {
    static_cast<RepeatedMessageBox*>(client)->Gone();
}

void RepeatedMessageBox::Gone() {
    if (!open) return;
    open = false;
    if (shownCount > 0) counted.insert(counted.begin(), {shown, shownCount});
    for (const Counted& c : counted) {
        std::string line = std::string(source) + ": ";
        line += c.count == 1 ? "once more" : std::to_string(c.count) + " more times";
        line += ": " + c.text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        ConsolePrint(0, 0, line.c_str());
    }
    if (notKept > 0)
        ConsolePrint(0, 0, (std::string(source) + ": " + std::to_string(notKept) +
                            " more times with other texts, not kept").c_str());
    counted.clear();
    shownCount = 0;
    notKept = 0;
    shown.clear();
}
