// Radio naming: announcements of UDP streams on port 2048, the "Radio" panel
// and the radio window.
#pragma once

#include "mystring.h"
#include "panel_stack.h"

class RadioPanel : public PanelObject {
public:
    RadioPanel();
    ~RadioPanel() override {}
    void Create(Widget parent) override;

    void Tune(int port);
    void SetInfo(MyString text);
    Widget GetInfoWidget() { return infoLabel; }

    Widget form;
    Widget infoLabel;
};

void CreateRadioSocket();
