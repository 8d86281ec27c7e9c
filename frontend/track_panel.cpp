// Placeholder until the track panel is built.
#include "track_panel.h"
TrackPanel::TrackPanel() : form(nullptr), playButton(nullptr), stopButton(nullptr), startButton(nullptr), slider(nullptr), dragState(0), seekTimer(0), range(-1) {}
void TrackPanel::Create(Widget) {}
void TrackPanel::SetPosition(int, int) {}
void TrackPanel::UpdateButtons() {}
void TrackPanel::PlayPause() {}
void TrackPanel::Stop() {}
void TrackPanel::SeekToStart() {}
