// The preferences window.
#pragma once

void ShowPreferences();
