#pragma once
// The selection screen's push segues to the catalogue ("ToShop00", once the shop status says the
// catalogue is open) and to the news list ("toNewsList"): each pushes its screen on the settings
// container's navigation stack. RegisterCatalogueStoryboards registers the storyboard "Settings"
// with the segues wired (in place of RegisterSettingsStoryboard's).
//
// What the run's screens showed, for the player's summary:
//   "catalogue: 3 rows (1 taped), announcement 1 shown; news: 4 items, 1 read"
// ("" when neither screen was opened; a part for a screen not opened is left out).

#include <functional>
#include <string>

class CNavigationController;
class CSettings00ViewController;

void InstallCatalogueSegues(CSettings00ViewController& screen, CNavigationController& navigation);
void RegisterCatalogueStoryboards();
std::string CatalogueRunSummary();
// The system opens http(s) links outside (the shell's; none: logged).
void SetCatalogueOpenURL(std::function<void(const std::string&)> openURL);
