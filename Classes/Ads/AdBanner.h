#pragma once
// The ads over the engine's view: OrvelADBanner keeps one banner (a standard banner or a medium
// rectangle) inside a parent view and lays it out by a layout code; OrvelInterstitialAd shows a
// full-screen ad over a view controller's view. Both take their ads from the local ad service
// (Platform/Services/AdService.h), pause the engine while the user is in an ad, restore the
// orientation afterwards, and raise the scripts' notifications (banner loaded, banner clicked,
// interstitial loaded) through the shell's hooks (AdShellHooks).
//
// Layout code: -1 is manual placement (the banner's centre is the user's point). Otherwise bits
// 0-1 give the vertical place (0 top, 1 bottom, 2 centre, 3 the user's point) and bits 2-3 the
// horizontal one (0 left, 1 right, 2 centre, 3 the user's point). A standard banner uses bit 0 only
// (top or bottom) and is always centred horizontally; a medium rectangle uses both fields. A banner
// that is not shown sits fully below the parent's bottom edge.
//
//     OrvelADBanner banner(engineView, 5, kAdTypeMediumRectangle, hooks); // bottom right
//     banner.ShowBanner(true);
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Geometry.h"

class UIAdBannerView;
class UIView;

struct AdShellHooks
{
    std::function<void(bool)> pause;                // the engine's pause (true while in an ad)
    std::function<void()> restoreOrientation;       // the delegate's orientation from the root controller
    std::function<void()> bannerLoaded;             // "FireBannerWasLoaded"
    std::function<void()> bannerClicked;            // "FireBannerWasClicked"
    std::function<void()> interstitialLoaded;       // "FireInterstitialWasLoaded"
    std::function<void(UIView*, int)> touchProcessing; // mode 1: touches measured in the engine view; -1: reset
    std::function<void(const std::string&)> print;  // the error lines (standard output when unset)
};

class OrvelADBanner
{
public:
    // Creates the banner view inside the parent (its size from the parent's bounds, then the ad's
    // fitting size), hidden below the parent until ShowBanner(true), and asks the ad service for
    // its ad: loaded raises the banner-loaded notification, a failure the error line.
    OrvelADBanner(UIView* parent, int layoutCode, int adType, AdShellHooks hooks);
    // Takes the view out of touch processing and out of the parent.
    ~OrvelADBanner();
    OrvelADBanner(const OrvelADBanner&) = delete;
    OrvelADBanner& operator=(const OrvelADBanner&) = delete;

    UIAdBannerView* GetView() const { return m_View.get(); }
    bool IsAdVisible() const { return m_ShowingBanner; }
    bool IsMediumRectangle() const { return m_IsMediumRectangle; }
    int GetLayout() const { return m_BannerLayout; }

    void LayoutBanner(int layoutCode);
    void PositionForUserLayout(const UIPoint& center);
    void ShowBanner(bool show);

    // The rotation notifications ("kOrvelViewWillRotate", "kOrvelViewDidRotate").
    void OrientationWillChange();
    void OrientationDidChange();
    // The ad's own events.
    bool BannerViewActionShouldBegin(bool willLeaveApplication);
    void BannerViewActionDidFinish();
    void BannerViewDidLoadAd();
    void BannerViewDidFailToReceiveAd(const std::string& error);

    // The layout's centre for the parent's and banner's sizes (the rule above).
    float LayoutX(const UISize& parent, const UISize& banner) const;
    float LayoutY(const UISize& parent, const UISize& banner) const;

private:
    void LayoutBannerImpl();
    void Print(const std::string& line) const;

    std::shared_ptr<UIAdBannerView> m_View;
    UIPoint m_UserLayoutCenter;
    int m_BannerLayout = 0;
    bool m_ShowingBanner = false;
    bool m_IsMediumRectangle = false;
    AdShellHooks m_Hooks;
    NotificationCenter::ObserverToken m_WillRotate = 0;
    NotificationCenter::ObserverToken m_DidRotate = 0;
};

class OrvelInterstitialAd
{
public:
    // Asks the ad service for an interstitial to show over the view (not owned).
    OrvelInterstitialAd(UIView* presentOver, bool autoReload, AdShellHooks hooks);
    ~OrvelInterstitialAd();
    OrvelInterstitialAd(const OrvelInterstitialAd&) = delete;
    OrvelInterstitialAd& operator=(const OrvelInterstitialAd&) = delete;

    bool HasAd() const { return m_HasAd; }
    bool IsLoaded() const { return m_Loaded; }
    bool IsShowing() const { return m_Shown != nullptr; }

    // Pauses the engine and shows the ad over the whole view; nothing without a loaded ad.
    void Show();
    void UnloadAD();
    void ReloadAD();
    // The ad's own events.
    void InterstitialAdDidFail(const std::string& error);
    void InterstitialAdDidUnload();
    void InterstitialAdActionDidFinish();
    void InterstitialAdDidLoad();

private:
    void LoadAD();
    void Dismissed();

    UIView* m_PresentOver = nullptr;
    bool m_AutoReload = false;
    bool m_HasAd = false;
    bool m_Loaded = false;
    std::shared_ptr<UIAdBannerView> m_Shown;
    AdShellHooks m_Hooks;
};
