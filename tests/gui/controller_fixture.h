// The fixture of the in-process tests of the controller: the real panels on
// the screen and a scripted engine at the far end of real pipes.
#pragma once

#include <gtest/gtest.h>  // before the X headers, which define None

#include <Xm/Form.h>

#include "control_message.h"
#include "driver_panel.h"
#include "globals.h"
#include "gui_fixture.h"
#include "led_panel.h"
#include "playlist_panel.h"
#include "track_panel.h"

class ControllerTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        UsePreferences();
        guiPlayerState = GUI_NOT_READY;
        guiInputState = GUI_INPUT_NONE;
        Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, topLevel, nullptr);
        for (PanelObject* p : {(PanelObject*)UsePanel(driverPanel), (PanelObject*)UsePanel(playlistPanel),
                               (PanelObject*)UsePanel(ledPanel), (PanelObject*)UsePanel(trackPanel)}) {
            Widget frame = XtVaCreateManagedWidget("frame", xmFormWidgetClass, form, nullptr);
            p->Create(frame);
        }
        XtRealizeWidget(topLevel);
        UseEngine(true);
    }

    void Ready() {
        engine->Notify(CV_MSG_NOTIFY_READY);
        ASSERT_TRUE(PumpUntil([] { return guiPlayerState == GUI_STOPPED; }));
        engine->DrainCodes();
    }
};
