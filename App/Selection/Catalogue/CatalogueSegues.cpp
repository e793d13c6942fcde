/*
 * Connects the selection screen's two navigation callbacks to new catalogue and news screens, and
 * later puts into words what those screens recorded. A callback builds its screen, gives it the
 * navigation controller and the link opener, pushes it and then calls viewWillAppear itself. The
 * summary reads process-wide state, so it does not need the screens to exist any more.
 */
#include "App/Selection/Catalogue/CatalogueSegues.h"

#include "App/Main/MainStoryboard.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Selection/Catalogue/Shop00ViewController.h"
#include "App/Selection/News/NewsListManager.h"
#include "App/Selection/News/NewsListViewController.h"
#include "App/Selection/Screens/Settings00ViewController.h"
#include "Runtime/Core/FormatString.h"

namespace
{
// Stays true once a news list was opened, so the summary can tell an unopened list from an empty
// one.
bool s_NewsOpened = false;

std::function<void(const std::string&)>& OpenURL()
{
    static std::function<void(const std::string&)> open;
    return open;
}
} // namespace

// Takes effect for screens opened afterwards: the callbacks copy the function into a screen when
// they open it.
void SetCatalogueOpenURL(std::function<void(const std::string&)> openURL) { OpenURL() = std::move(openURL); }

void InstallCatalogueSegues(CSettings00ViewController& screen, CNavigationController& navigation)
{
    // The callbacks hold a plain pointer and do not keep the controller alive, so it has to
    // outlive their use.
    CNavigationController* nav = &navigation;
    screen.openCatalogue = [nav] {
        auto shop = std::make_shared<CShop00ViewController>();
        shop->setNavigationController(nav);
        shop->openURL = OpenURL();
        nav->pushViewController(shop);
        shop->viewWillAppear();
    };
    screen.openNewsList = [nav] {
        auto list = std::make_shared<CNewsListViewController>();
        list->setNavigationController(nav);
        list->openURL = OpenURL();
        nav->pushViewController(list);
        list->viewWillAppear();
        s_NewsOpened = true;
    };
}

void RegisterCatalogueStoryboards()
{
    RegisterStoryboard("Settings", [] {
        std::shared_ptr<CSettings00ViewController> screen;
        std::shared_ptr<CNavigationController> navigation = MakeSettingsNavigationController(&screen);
        InstallCatalogueSegues(*screen, *navigation);
        return std::static_pointer_cast<UIViewController>(navigation);
    });
}

std::string CatalogueRunSummary()
{
    const CShop00ViewController::Shown& shown = CShop00ViewController::shown();
    std::string text;
    if (shown.openings > 0)
        text = FormatString("catalogue: %d row%s (%d taped), announcement%s %d shown", shown.rows, shown.rows == 1 ? "" : "s", shown.taped,
                            shown.announcements == 1 ? "" : "s", shown.announcements);
    if (s_NewsOpened)
    {
        const CNewsListManager& news = CNewsListManager::sharedInstance();
        // The separator appears when the catalogue part is there; with the news alone and one
        // unread item the text is "news: 1 item, 0 read".
        text += FormatString("%snews: %d item%s, %d read", text.empty() ? "" : "; ", news.getNewsCount(), news.getNewsCount() == 1 ? "" : "s",
                             news.readCount());
    }
    return text;
}
