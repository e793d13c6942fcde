/*
 * Places ad views inside a parent view and turns the ads' events into calls of the shell's hooks.
 * Each banner change, whether of layout code, user point, shown state or rotation, stores its
 * state and then recomputes the centre in LayoutBannerImpl. The ad requests return their answer
 * directly, so the loaded and failed handlers already run inside the constructors. An interstitial
 * goes from loading to showing to Dismissed, which takes the view away, resumes the engine and
 * then reloads or unloads. Hooks are tested before each call, so any of them may be unset.
 */
#include "Classes/Ads/AdBanner.h"

#include <cstdio>

#include "Platform/Services/AdService.h"
#include "Platform/UI/AdBannerView.h"
#include "Platform/UI/View.h"

namespace
{
// Adds no line end, so callers put the newline in the text.
void AdPrintLine(const AdShellHooks& hooks, const std::string& line)
{
    if (hooks.print)
        hooks.print(line);
    else
        std::fputs(line.c_str(), stdout);
}

UISize AdViewSize(const AdSize& size) { return UISize{static_cast<float>(size.width), static_cast<float>(size.height)}; }
} // namespace

OrvelADBanner::OrvelADBanner(UIView* parent, int layoutCode, int adType, AdShellHooks hooks)
    : m_BannerLayout(layoutCode), m_IsMediumRectangle(adType == kAdTypeMediumRectangle), m_Hooks(std::move(hooks))
{
    const AdSize size = GetAdSizeForType(adType);
    m_View = std::make_shared<UIAdBannerView>(AdViewSize(size));
    if (parent != nullptr)
        m_View->SetBounds(parent->GetBounds());
    m_View->SetAutoresizingMask(18); // flexible width and height
    m_View->SetBackgroundColor(UIColor::Clear());
    if (parent != nullptr)
        parent->AddSubview(m_View);
    // m_ShowingBanner is still false, so this first layout puts the banner below the parent.
    LayoutBannerImpl();
    NotificationCenter& center = NotificationCenter::GetDefault();
    // The callbacks capture this, which is why the destructor must remove both observers.
    m_WillRotate = center.AddObserver(kOrvelViewWillRotate, nullptr, [this](const Notification&) { OrientationWillChange(); });
    m_DidRotate = center.AddObserver(kOrvelViewDidRotate, nullptr, [this](const Notification&) { OrientationDidChange(); });
    if (m_Hooks.touchProcessing)
        m_Hooks.touchProcessing(m_View.get(), 1);

    // Asked for last, because a failure lays the banner out again and needs the view in place.
    const AdLoadResult answer = RequestBannerAd(adType, size.width, size.height);
    if (answer.loaded)
        BannerViewDidLoadAd();
    else
        BannerViewDidFailToReceiveAd(answer.error);
}

OrvelADBanner::~OrvelADBanner()
{
    NotificationCenter& center = NotificationCenter::GetDefault();
    center.RemoveObserver(m_WillRotate);
    center.RemoveObserver(m_DidRotate);
    if (m_Hooks.touchProcessing)
        m_Hooks.touchProcessing(m_View.get(), -1);
    m_View->RemoveFromSuperview();
}

void OrvelADBanner::Print(const std::string& line) const { AdPrintLine(m_Hooks, line); }

float OrvelADBanner::LayoutX(const UISize& parent, const UISize& banner) const
{
    // A standard banner ignores the horizontal bits and even the manual code -1.
    if (!m_IsMediumRectangle)
        return parent.width / 2.0f;
    if (m_BannerLayout == -1)
        return m_UserLayoutCenter.x;
    // Code 5 gives (5 >> 2) & 3 = 1, the right edge: a 300 wide banner in a 320 wide parent is
    // centred at 320 - 150 = 170.
    switch ((m_BannerLayout >> 2) & 3)
    {
    case 0: return banner.width / 2.0f;
    case 1: return parent.width - banner.width / 2.0f;
    case 2: return parent.width / 2.0f;
    default: return m_UserLayoutCenter.x;
    }
}

float OrvelADBanner::LayoutY(const UISize& parent, const UISize& banner) const
{
    // Tested first, so a banner not shown leaves the view even with manual placement. With a
    // height of 50 in a parent of 480 the centre is 530 and the top edge 505.
    if (!m_ShowingBanner)
        return parent.height + banner.height;
    // Has to come before the mask: for a standard banner -1 & 1 is 1, which would mean the bottom.
    if (m_BannerLayout == -1)
        return m_UserLayoutCenter.y;
    switch (m_BannerLayout & (m_IsMediumRectangle ? 3 : 1))
    {
    case 0: return banner.height / 2.0f;
    case 1: return parent.height - banner.height / 2.0f;
    case 2: return parent.height / 2.0f;
    default: return m_UserLayoutCenter.y;
    }
}

void OrvelADBanner::LayoutBannerImpl()
{
    UIView* parent = m_View->GetSuperview();
    const UISize parentSize = parent != nullptr ? parent->GetBounds().size : UISize{};
    UIRect bounds = m_View->GetBounds();
    // The banner takes its fitting size first, so that the place is worked out for the size it
    // will have (a first layout with the parent-sized bounds it is made with would be misplaced).
    bounds.size = m_View->GetSizeThatFits(parentSize);
    m_View->SetBounds(bounds);
    m_View->SetCenter(UIPoint{LayoutX(parentSize, bounds.size), LayoutY(parentSize, bounds.size)});
    if (parent != nullptr)
        parent->SetNeedsLayout();
}

void OrvelADBanner::LayoutBanner(int layoutCode)
{
    m_BannerLayout = layoutCode;
    LayoutBannerImpl();
}

// The point is stored whatever the current code is, and takes effect once a code selects it.
void OrvelADBanner::PositionForUserLayout(const UIPoint& center)
{
    m_UserLayoutCenter = center;
    LayoutBannerImpl();
}

void OrvelADBanner::ShowBanner(bool show)
{
    // Unhides even when show is false: it is the position below the parent that keeps such a
    // banner out of sight, while the hidden flag serves rotations.
    m_View->SetHidden(false);
    m_ShowingBanner = show;
    LayoutBannerImpl();
}

// Leaves m_ShowingBanner alone, so the shown state survives the rotation.
void OrvelADBanner::OrientationWillChange() { m_View->SetHidden(true); }

void OrvelADBanner::OrientationDidChange()
{
    // A banner not shown stays hidden until the next ShowBanner, but is still laid out for the
    // parent's new size.
    if (m_ShowingBanner)
        m_View->SetHidden(false);
    LayoutBannerImpl();
}

bool OrvelADBanner::BannerViewActionShouldBegin(bool willLeaveApplication)
{
    if (!willLeaveApplication && m_Hooks.pause)
        m_Hooks.pause(true);
    return true;
}

void OrvelADBanner::BannerViewActionDidFinish()
{
    if (m_Hooks.restoreOrientation)
        m_Hooks.restoreOrientation();
    if (m_Hooks.pause)
        m_Hooks.pause(false);
    if (m_Hooks.bannerClicked)
        m_Hooks.bannerClicked();
}

void OrvelADBanner::BannerViewDidLoadAd()
{
    if (m_Hooks.bannerLoaded)
        m_Hooks.bannerLoaded();
}

void OrvelADBanner::BannerViewDidFailToReceiveAd(const std::string& error)
{
    Print("ADBannerView error: " + error + "\n");
    m_ShowingBanner = false;
    LayoutBannerImpl();
}

// ---------------------------------------------------------------------------------------------

OrvelInterstitialAd::OrvelInterstitialAd(UIView* presentOver, bool autoReload, AdShellHooks hooks)
    : m_PresentOver(presentOver), m_AutoReload(autoReload), m_Hooks(std::move(hooks))
{
    LoadAD();
}

OrvelInterstitialAd::~OrvelInterstitialAd()
{
    if (m_Shown != nullptr)
        m_Shown->RemoveFromSuperview();
}

void OrvelInterstitialAd::LoadAD()
{
    // The flags are set before the request because the handlers run within this function and
    // change them; set afterwards, they would overwrite the outcome.
    m_HasAd = true;
    m_Loaded = false;
    const AdLoadResult answer = RequestInterstitialAd();
    if (answer.loaded)
        InterstitialAdDidLoad();
    else
        InterstitialAdDidFail(answer.error);
}

void OrvelInterstitialAd::Show()
{
    // The check on m_Shown keeps a second call from pausing again and replacing the view on
    // screen.
    if (!m_Loaded || m_Shown != nullptr || m_PresentOver == nullptr)
        return;
    if (m_Hooks.pause)
        m_Hooks.pause(true);
    m_Shown = std::make_shared<UIAdBannerView>(m_PresentOver->GetBounds().size);
    m_Shown->SetFrame(m_PresentOver->GetBounds());
    m_PresentOver->AddSubview(m_Shown);
}

// Clears the flags only; an ad on screen stays until Dismissed.
void OrvelInterstitialAd::UnloadAD()
{
    m_HasAd = false;
    m_Loaded = false;
}

void OrvelInterstitialAd::ReloadAD()
{
    UnloadAD();
    LoadAD();
}

void OrvelInterstitialAd::InterstitialAdDidFail(const std::string& error)
{
    AdPrintLine(m_Hooks, "ADInterstitialAd error: " + error + "\n");
    // The service answers at once: a reload after a failure that fails again would go round for
    // ever, so the reload of a failure is tried once and a second failure leaves no ad.
    static thread_local bool reloadingAfterFailure = false;
    if (reloadingAfterFailure)
    {
        UnloadAD();
        return;
    }
    // If the reload fails too, the nested call finds the flag set, prints its own error line,
    // unloads and returns here, where the flag is cleared for later failures.
    reloadingAfterFailure = true;
    ReloadAD();
    reloadingAfterFailure = false;
}

// The view is released and the engine resumed before the reload, since the reload can raise the
// interstitial-loaded hook: a Show from there needs m_Shown empty, and its pause must not be
// undone by this resume.
void OrvelInterstitialAd::Dismissed()
{
    if (m_Shown != nullptr)
    {
        m_Shown->RemoveFromSuperview();
        m_Shown.reset();
    }
    if (m_Hooks.restoreOrientation)
        m_Hooks.restoreOrientation();
    if (m_Hooks.pause)
        m_Hooks.pause(false);
    if (m_AutoReload)
        ReloadAD();
    else
        UnloadAD();
}

void OrvelInterstitialAd::InterstitialAdDidUnload() { Dismissed(); }
void OrvelInterstitialAd::InterstitialAdActionDidFinish() { Dismissed(); }

void OrvelInterstitialAd::InterstitialAdDidLoad()
{
    // Set before the hook, so that the hook can call Show at once.
    m_Loaded = true;
    if (m_Hooks.interstitialLoaded)
        m_Hooks.interstitialLoaded();
}
