#pragma once
// The catalogue's and the news's content, all made here:
//   - into the static file host's folder (kStaticFileHostFolderName, the player's
//     --launch-host file://<data>/FileHost): the announcement entries
//     "miravo/Shop/Entries/ShopEntry%04d_<JSON Suffix>.json" (numbered as the shop status is: the
//     bundle's short version × 100 after the single-precision read) with three entries A, B and C
//     valid from the start of 2026 without end, their pages "miravo/Shop/Pages/Entry<X>.html" (A
//     closes on a touch, B through its own close link, C has the do-not-show-again check box), and
//     the video site's embed pages "embed/orvel-<key>" for every offered dancer;
//   - into the app resources (kDataFolderResourcesName, the bundle's added folder): the news
//     list "NewsList.plist" (four items for the bundle's short version: an html page, a text page,
//     a layout page "news_003.nib" as our own layout file "news_003.layout", and the privacy
//     page), those pages, the demo page's player template "YoutubeTemplate.html", the rows'
//     pictures (each offered dancer's "Shop Image", the tapes "tape_preparation.png" and
//     "tape_maintenance.png", the new mark "icon_new.png").
// The shop status document itself is the selection content's (SelectionContentBuild).
//
//     WriteCatalogueContent(dataFolder, MainScreenCatalogue());

#include <string>

// The folders it writes into: the static file host's (kStaticFileHostFolderName) and the
// resources the player adds to the main bundle (kDataFolderResourcesName).
#include "Platform/Foundation/Bundle.h"
#include "Tools/SelectionContentBuild.h"

class PropertyList;

// The entries document's path under the data folder.
std::string CatalogueEntriesPath(const std::string& dataFolder);
// Writes the content above; false (reported) when a file cannot be written.
bool WriteCatalogueContent(const std::string& dataFolder, const PropertyList& catalogue);
