// Placeholder until the window base class is built.
#include "windows.h"
MWindow::MWindow(MWindow** ownerRef, const char*, Widget) : ownerRef(ownerRef), shell(nullptr) {}
MWindow::~MWindow() {}
void MWindow::Close() {}
