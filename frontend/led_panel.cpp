// Placeholder until the LED panel is built.
#include "led_panel.h"
LedPanel::LedPanel() {}
LedPanel::~LedPanel() {}
void LedPanel::Create(Widget) {}
void LedPanel::SetTime(const unsigned char*, unsigned) {}
void LedPanel::SetStreamInfo(unsigned, unsigned, int) {}
void LedPanel::SetState(int) {}
void LedPanel::SetTitle(MyString) {}
