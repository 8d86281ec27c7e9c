// Placeholder until the preferences store is built.
#include "preferences.h"
#include "controller.h"
Preferences::Preferences() : root(nullptr), dirUsable(false) {}
Preferences::~Preferences() {}
void Preferences::Save() {}
int Preferences::GetPanels(int d) { return d; }
void Preferences::SetPanels(int, int) {}
int Preferences::GetOptions() { return DEFAULT_OPTIONS; }
void Preferences::SetOptions(int) {}
void Preferences::GetVolumes(int* m, int* v) { *m = *v = 80; }
void Preferences::SetVolumes(int, int) {}
int Preferences::GetOutput() { return 2; }
void Preferences::SetOutput(int) {}
MyString Preferences::GetString(MyString, const char* d) { return MyString(d); }
void Preferences::SetString(const MyString&, const MyString&, const char*) {}
