// The exits.
#include "shutdown.h"

#include <cstdlib>

#include "control_message.h"
#include "driver_panel.h"
#include "engine_link.h"
#include "globals.h"
#include "panel_stack.h"
#include "preferences.h"

bool SavePreferencesSequence(MessageDialog::ButtonFn afterFailureBox) {
    int options = preferences->GetOptions();
    preferences->SetPanels(panelStack->GetVisibleMask(), panelStack->AllPanelsMask());
    if (options & OPTION_SAVE_VOLUME) preferences->SetVolumes(driverPanel->master, driverPanel->level);
    if (options & OPTION_SAVE_OUTPUT) preferences->SetOutput(driverPanel->ports);
    return preferences->Save(afterFailureBox);
}

void Quit() {
    // A failed save leaves its box up; the program ends when the user has read it.
    if ((preferences->GetOptions() & OPTION_SAVE_ON_EXIT) && !SavePreferencesSequence(FinishQuit)) return;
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
