#pragma once
// The main screen's data: the app's catalogue "Resource00-Res.plist" (six dancers: "Alpaca0000"
// and "Heron0000" built in, "Marmot0000" bought and still in its egg, "random", and "Lynx0000" and
// "Otter0000" offered by the catalogue screen and not bought; their three
// dances; the stages "EqualizerW0000" with its sequence camera, orientation and shutter fields and
// "MirrorHall0000", whose scenes are the levels "Stage" and "Hall") and a small music library, "music/" with two short synthesised songs with their titles
// and artists (the player's --music folder), and the main screen's layout files "Layouts/<name>.layout"
// (the screen "Main" with its tool bars, song line and buttons; the tutorial pages
// "Tutorial001" to "Tutorial003" and their "_i4S" forms; the tips balloons).

#include <string>

#include "App/Main/MainScreenLayout.h"

inline constexpr const char* kMainScreenMusicFolderName = "music";
// The layout file's text of one of the screen's layouts ("" for a name it does not know).
std::string MainScreenLayoutText(const std::string& name);

// The catalogue as a property list.
class PropertyList MainScreenCatalogue();
// Writes the catalogue and the music library into the folder.
bool WriteMainScreenData(const std::string& outputFolder);
