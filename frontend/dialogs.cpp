// Placeholder until the dialogs are built.
#include "dialogs.h"
#include <cstdio>
MessageDialog::MessageDialog(Widget, const char* title, const char* message, int, bool, ButtonFn, ButtonFn, void*) {
    fprintf(stderr, "%s: %s\n", title, message);
}
MessageDialog::~MessageDialog() {}
void ShowMessage(const char* title, const char* message) { new MessageDialog(nullptr, title, message, 0, false, nullptr, nullptr, nullptr); }
QuestionDialog::QuestionDialog(Widget, const char*, const char*) : dialog(nullptr), answer(0) {}
QuestionDialog::~QuestionDialog() {}
int QuestionDialog::Wait() { return 2; }
