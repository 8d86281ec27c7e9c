// The exits.
#include "shutdown.h"

#include <cstdlib>
#include <string>

#include "control_message.h"
#include "driver_panel.h"
#include "engine_link.h"
#include "globals.h"
#include "panel_stack.h"
#include "preferences.h"
#include "repeated_box.h"

namespace {

// The failed save's boxes: one of each at a time, however often the save is
// asked for meanwhile (a burst of "-quit" from other invocations, a held key).
RepeatedMessageBox saveFailedBox("Preferences");
RepeatedMessageBox quitSaveFailedBox("Preferences");  // its OK ends the program

bool SaveWithBox(RepeatedMessageBox* failureBox, MessageDialog::ButtonFn afterFailureBox) {
    int options = preferences->GetOptions();
    preferences->SetPanels(panelStack->GetVisibleMask(), panelStack->AllPanelsMask());
    if (options & OPTION_SAVE_VOLUME) preferences->SetVolumes(driverPanel->master, driverPanel->level);
    if (options & OPTION_SAVE_OUTPUT) preferences->SetOutput(driverPanel->ports);
    std::string failure;
    if (preferences->Save(&failure)) return true;
    failureBox->Show(failure.c_str(), afterFailureBox);
    return false;
}

}  // namespace

bool SavePreferencesSequence() {
    return SaveWithBox(&saveFailedBox, nullptr);
}

void Quit() {
    // A failed save leaves its box up; the program ends when the user has read it.
    if ((preferences->GetOptions() & OPTION_SAVE_ON_EXIT) && !SaveWithBox(&quitSaveFailedBox, FinishQuit)) return;
    FinishQuit(nullptr, nullptr);
}

void FinishQuit(void*, MessageDialog*) {
    SendToEngine(CV_MSG_COMMAND_EXIT);
    exit(0);
}

void QuitCallback(Widget, XtPointer, XtPointer) {
    Quit();
}

void ExitOnEngineDeath(void*, MessageDialog*) {
    exit(1);
}
