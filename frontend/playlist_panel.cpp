// Placeholder until the playlist panel is built.
#include "playlist_panel.h"
PlaylistPanel::PlaylistPanel() : tree(nullptr) {}
PlaylistPanel::~PlaylistPanel() {}
void PlaylistPanel::Create(Widget) {}
char PlaylistPanel::Add(char*) { return 0; }
char PlaylistPanel::Load(const char*) { return 0; }
void PlaylistPanel::Clear() {}
void PlaylistPanel::Next() {}
void PlaylistPanel::Prev() {}
char PlaylistPanel::Save() { return 0; }
char PlaylistPanel::SaveAs(const char*) { return 0; }
