#pragma once
// The show's notes: a small JSON file beside the levels ("show-notes.json") with the show's title
// and its notes, which the ShowNotes script fetches through a web request from a file:// address.

#include <string>

inline constexpr const char* kShowNotesFileName = "show-notes.json";

// The notes' text: {"title": ..., "notes": [...]}.
std::string ShowNotesText();
bool WriteShowNotes(const std::string& path);
