#pragma once
// The main screen's data: the app's catalogue "Resource00-Res.plist" (characters, dances and
// stages; the default stage "EqualizerW0000" with its sequence camera, orientation and shutter
// fields) and a small music library, "music/" with two short synthesised songs with their titles
// and artists (the player's --music folder).

#include <string>

inline constexpr const char* kMainScreenMusicFolderName = "music";

// The catalogue as a property list.
class PropertyList MainScreenCatalogue();
// Writes the catalogue and the music library into the folder.
bool WriteMainScreenData(const std::string& outputFolder);
