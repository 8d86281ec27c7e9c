// Placeholder until the audio output panel is built.
#include "driver_panel.h"
DriverPanel::DriverPanel() : balance(50), master(0), level(0), ports(7) {}
void DriverPanel::Create(Widget) {}
void DriverPanel::SetCaps(int) {}
void DriverPanel::SetPorts(int) {}
void DriverPanel::SetBalance(int) {}
void DriverPanel::SetLevel(int) {}
void DriverPanel::SetMaster(int) {}
