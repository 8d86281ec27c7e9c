// Placeholder until radio naming is built: an empty panel with its label.
#include "radio.h"
#include <Xm/Label.h>
RadioPanel::RadioPanel() : form(nullptr), infoLabel(nullptr) {}
void RadioPanel::Create(Widget parent) {
    infoLabel = XtVaCreateManagedWidget("info", xmLabelWidgetClass, parent, nullptr);
}
void RadioPanel::Tune(int) {}
void RadioPanel::SetInfo(MyString) {}
void CreateRadioSocket() {}
