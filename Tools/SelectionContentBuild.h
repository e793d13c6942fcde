#pragma once
// The selection screen's content, all made here: the pictures drawn with Cairo, the sounds
// synthesised, the texts written out. Into the data folder's app resources (kDataFolderResourcesName,
// which the player adds to the main bundle, so the screen's look-ups by name find them):
//   - every dancer's and stage's tile picture ("<Select Image>.png") and every stage's full-size
//     picture ("<Select Image Sub>.png" and its 3.5-inch form "<Select Image Sub>_i4S.png"), for
//     the items of the catalogue given;
//   - for every dancer with an "Extension Data" E (not "---"): its extension file
//     "E_<JSON Suffix>.json" (the description line, the detail button with its balloon tip, the
//     name window), its detail button picture and its detail page (SelectionDetailPageName), and
//     the pages' base "baseURL.html";
//   - the eggs ("egg_00.png" to "egg_03.png", the gift forms "egg-g_00.png" to "egg-g_03.png",
//     "egg_shadow.png", the light "egg_hikari.png") and the screen's own pictures (the background
//     pattern, the name window, the "new" mark, the arrows, the catalogue button, the tips);
//   - the egg sounds "egg_01.caf" (a knock), "egg_02.caf" (a crack) and "egg_03.caf" (the egg
//     breaking); "advance", "return" and "select" are the bundle's own interface sounds.
// And the shop status document into the static file host's folder (kStaticFileHostFolderName):
// "miravo/Shop/Status/ShopStatus%04d_<JSON Suffix>.json" numbered by the bundle's short version
// (× 100 after the single-precision read), the catalogue open, the newest version the bundle's.
//
//     WriteSelectionContent(dataFolder, MainScreenCatalogue());

#include <string>
#include <vector>

class PropertyList;

// The data folder's folder that stands for the static file host (the player's --launch-host
// file://<data>/FileHost).
inline constexpr const char kStaticFileHostFolderName[] = "FileHost";

// A dancer's detail page and detail button picture, named from its "Extension Data" E:
// "E_detail" and "E_detail_button".
std::string SelectionDetailPageName(const std::string& extension);
std::string SelectionDetailButtonName(const std::string& extension);

// The names of the pictures (without ".png") and sounds (without ".caf") written for the catalogue.
std::vector<std::string> SelectionPictureNames(const PropertyList& catalogue);
std::vector<std::string> SelectionSoundNames();
// The path, under the data folder, of the shop status document.
std::string SelectionShopStatusPath(const std::string& dataFolder);

// Writes the content above; false (reported) when a file cannot be written.
bool WriteSelectionContent(const std::string& dataFolder, const PropertyList& catalogue);
