// The "Menu" panel: the menu bar with File, PlayList, Panels, Windows and Help.
#pragma once

#include "panel_stack.h"

class FileDialog;

class MenuPanel : public PanelObject {
public:
    MenuPanel();
    ~MenuPanel() override {}
    void Create(Widget parent) override;

    void OpenFile();
    void AddFile();
    void OpenPlayList();
    void SaveAs();
    Widget GetPanelsMenu() { return panelsMenu; }

    static void AboutCallback(Widget w, XtPointer client, XtPointer call);

    Widget menuBar;
    Widget panelsMenu;
    FileDialog* openFileDialog;
    FileDialog* addFileDialog;
    FileDialog* openPlayListDialog;
    FileDialog* saveAsDialog;
};
