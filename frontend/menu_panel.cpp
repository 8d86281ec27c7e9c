// Placeholder until the menu bar is built: the Panels menu only.
#include "menu_panel.h"
#include <Xm/CascadeB.h>
#include <Xm/RowColumn.h>
MenuPanel::MenuPanel()
    : menuBar(nullptr), panelsMenu(nullptr), openFileDialog(nullptr), addFileDialog(nullptr),
      openPlayListDialog(nullptr), saveAsDialog(nullptr) {}
void MenuPanel::Create(Widget parent) {
    menuBar = XmCreateMenuBar(parent, (char*)"MenuBar", nullptr, 0);
    panelsMenu = XmCreatePulldownMenu(menuBar, (char*)"PullDown", nullptr, 0);
    XtVaCreateManagedWidget("Panels", xmCascadeButtonWidgetClass, menuBar, XmNmnemonic, 'P', XmNsubMenuId, panelsMenu, nullptr);
    XtManageChild(menuBar);
}
void MenuPanel::OpenFile() {}
void MenuPanel::SaveAs() {}
void MenuPanel::AboutCallback(Widget, XtPointer, XtPointer) {}
