/*
 * Shows and removes the launch image with its controller, and separately an activity indicator.
 * ShowSplashScreen makes the controller, whose Create reads the launch orientations from the
 * bundle's property list, builds the splash view, picks an image from device traits and
 * orientation, and turns the view. Flags, traits, services and the current objects are file-level
 * state, so services and fixed traits must be set before ShowSplashScreen to affect the first
 * image. Later rotation callbacks change the image on a pad and reset the view's rotation
 * elsewhere.
 */
#include "Classes/UI/SplashScreen.h"

#include <cmath>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

namespace
{
LaunchOrientationFlags s_Flags;
SplashOrientationServices s_Services;
bool s_TraitsSet = false;
SplashDeviceTraits s_Traits;
bool s_TallLookupInstalled = false;

std::shared_ptr<SplashScreen> s_Splash;
std::shared_ptr<SplashScreenController> s_Controller;
std::shared_ptr<ActivityIndicator> s_Indicator;

const SplashDeviceTraits& Traits()
{
    // Traits that nobody has set are read from the main screen again on each call; after
    // SetSplashDeviceTraits the given ones stay in force.
    if (!s_TraitsSet)
        s_Traits = GetSplashDeviceTraits();
    return s_Traits;
}

int PlainConvertToEngineOrientation(int interfaceOrientation)
{
    return interfaceOrientation >= 1 && interfaceOrientation <= 4 ? interfaceOrientation : 1;
}

// The rotation of an engine orientation: upside down a half turn, landscape left a quarter turn,
// landscape right minus a quarter turn.
UIAffineTransform PlainTransformForOrientation(int engineOrientation)
{
    switch (engineOrientation)
    {
    case 2: return UIAffineTransform::Rotation(M_PI);
    case 3: return UIAffineTransform::Rotation(M_PI / 2);
    case 4: return UIAffineTransform::Rotation(-M_PI / 2);
    default: return UIAffineTransform::Identity();
    }
}

void PlainOrientView(UIViewController*, UIView* view, int engineOrientation)
{
    if (view == nullptr)
        return;
    const UIAffineTransform transform = PlainTransformForOrientation(engineOrientation);
    // The turn from the present rotation to the new one, taken before SetTransform overwrites it.
    // For an unrotated 320 by 480 view going to orientation 3, relative is a quarter turn, so the
    // bounds become 480 by 320; asking for the same orientation again leaves the size alone.
    const UIAffineTransform relative = view->GetTransform().Inverted().Concat(transform);
    const float w = view->GetBounds().size.width, h = view->GetBounds().size.height;
    view->SetTransform(transform);
    view->SetBounds(UIRect::Make(0, 0, static_cast<float>(std::fabs(w * relative.a + h * relative.c)),
                                 static_cast<float>(std::fabs(w * relative.b + h * relative.d))));
}

int ConvertToEngine(int interfaceOrientation)
{
    return s_Services.convertToEngineOrientation != nullptr ? s_Services.convertToEngineOrientation(interfaceOrientation)
                                                            : PlainConvertToEngineOrientation(interfaceOrientation);
}

void Orient(UIViewController* controller, UIView* view, int engineOrientation)
{
    if (s_Services.orientView != nullptr)
        s_Services.orientView(controller, view, engineOrientation);
    else
        PlainOrientView(controller, view, engineOrientation);
}

bool BundleHasPng(const std::string& name) { return !GetMainBundle().PathForResource(name, "png").empty(); }

std::shared_ptr<UIImage> TallImageNamed(std::string_view name)
{
    return UIImage::ImageNamedDirect(TallVariantImageName(std::string(name), &BundleHasPng));
}
} // namespace

LaunchOrientationFlags ReadLaunchOrientationFlags(const PropertyList& infoDictionary)
{
    LaunchOrientationFlags flags;
    const PropertyList& orientations = infoDictionary.Get("UISupportedInterfaceOrientations");
    // Counts entries, not recognised names: a single orientation turns rotation off, and an
    // unknown name sets no flag but still counts.
    flags.autorotate = orientations.IsArray() && orientations.Size() > 1;
    for (const PropertyList& item : orientations.Items())
    {
        const std::string name = item.AsString();
        if (name == "UIInterfaceOrientationPortrait")
            flags.portrait = true;
        else if (name == "UIInterfaceOrientationPortraitUpsideDown")
            flags.portraitUpsideDown = true;
        else if (name == "UIInterfaceOrientationLandscapeRight")
            flags.landscapeRight = true;
        else if (name == "UIInterfaceOrientationLandscapeLeft")
            flags.landscapeLeft = true;
    }
    return flags;
}

const LaunchOrientationFlags& GetLaunchOrientationFlags() { return s_Flags; }

unsigned LaunchOrientationMask(const LaunchOrientationFlags& flags)
{
    return (flags.portrait ? kUIInterfaceOrientationMaskPortrait : 0u) |
           (flags.portraitUpsideDown ? kUIInterfaceOrientationMaskPortraitUpsideDown : 0u) |
           (flags.landscapeRight ? kUIInterfaceOrientationMaskLandscapeRight : 0u) |
           (flags.landscapeLeft ? kUIInterfaceOrientationMaskLandscapeLeft : 0u);
}

bool LaunchOrientationAllows(const LaunchOrientationFlags& flags, int interfaceOrientation)
{
    switch (interfaceOrientation)
    {
    case kUIInterfaceOrientationPortrait: return flags.portrait;
    case kUIInterfaceOrientationPortraitUpsideDown: return flags.portraitUpsideDown;
    case kUIInterfaceOrientationLandscapeRight: return flags.landscapeRight;
    case kUIInterfaceOrientationLandscapeLeft: return flags.landscapeLeft;
    default: return false;
    }
}

SplashDeviceTraits GetSplashDeviceTraits(bool systemAtLeast7)
{
    SplashDeviceTraits traits;
    traits.systemAtLeast7 = systemAtLeast7;
    traits.isPad = GetMainScreen().isPad;
    traits.screenHeightPoints = GetMainScreen().bounds.size.height;
    traits.screenScale = GetMainScreen().scale;
    return traits;
}

// Orientations 3 and 4 get portrait only when no landscape is supported; other values get it
// whenever portrait is supported. With landscape-only flags, orientation 1 therefore gets the
// landscape image, and so does any orientation when no flag is set.
bool SplashChoosesPortrait(const LaunchOrientationFlags& flags, int engineOrientation)
{
    const bool portraitSupported = flags.portrait || flags.portraitUpsideDown;
    const bool landscapeSupported = flags.landscapeLeft || flags.landscapeRight;
    if (engineOrientation == 1 || engineOrientation == 2)
        return portraitSupported;
    if (engineOrientation == 3 || engineOrientation == 4)
        return !landscapeSupported && portraitSupported;
    return portraitSupported;
}

// The parts are appended in the order the file names use. A 568-point phone at scale 2 on system 7
// gives "LaunchImage-700-568h@2x"; a pad at scale 1 in portrait gives
// "LaunchImage-700-Portrait~ipad". The portrait argument has no effect off the pad.
std::string SplashImageName(const SplashDeviceTraits& traits, bool portrait)
{
    std::string name = "LaunchImage";
    if (traits.systemAtLeast7)
        name += "-700";
    if (traits.isPad)
        name += portrait ? "-Portrait" : "-Landscape";
    else if (traits.screenHeightPoints == 568.0f)
        name += "-568h";
    if (traits.screenScale > 1.0f)
        name += "@2x";
    if (traits.isPad)
        name += "~ipad";
    return name;
}

// Tests for the tall file but returns a name without the scale suffix: "Menu.png" is tested as
// "Menu-568h@2x" and returned as "Menu-568h". When that PNG is missing, or no test function is
// given, the original name comes back unchanged, extension included.
std::string TallVariantImageName(const std::string& name, bool (*hasPngResource)(const std::string& name))
{
    std::string tall = name;
    if (tall.size() >= 4 && tall.compare(tall.size() - 4, 4, ".png") == 0)
        tall.resize(tall.size() - 4);
    const size_t at2x = tall.find("@2x");
    if (at2x != std::string::npos)
        tall.insert(at2x, "-568h");
    else
        tall += "-568h@2x";
    if (hasPngResource == nullptr || !hasPngResource(tall))
        return name;
    for (size_t at = tall.find("@2x"); at != std::string::npos; at = tall.find("@2x"))
        tall.erase(at, 3);
    return tall;
}

bool InstallTallImageLookup(const SplashDeviceTraits& traits)
{
    // Keeps the lookup exchange to one per process; later calls return true whatever traits they
    // pass. A refused device leaves the flag false, so a later call can still install.
    if (s_TallLookupInstalled)
        return true;
    if (traits.isPad || traits.screenHeightPoints != 568.0f)
        return false;
    UIImage::ExchangeImageNamedLookup(&TallImageNamed);
    s_TallLookupInstalled = true;
    return true;
}

void SetSplashOrientationServices(const SplashOrientationServices& services) { s_Services = services; }

void SetSplashDeviceTraits(const SplashDeviceTraits& traits)
{
    s_Traits = traits;
    s_TraitsSet = true;
}

// --- The splash view ---

SplashScreen::SplashScreen(const UIRect& frame) : UIImageView(frame) {}

SplashScreen::~SplashScreen() = default;

std::string SplashScreen::UpdateOrientation(int engineOrientation)
{
    const std::string name = SplashImageName(Traits(), SplashChoosesPortrait(s_Flags, engineOrientation));
    const std::string path = GetMainBundle().PathForResource(name, "png");
    // The old image is dropped before the new file is looked at, so a missing file leaves the view
    // empty instead of showing the wrong orientation. The name is returned either way.
    UnloadImage();
    if (!path.empty())
        SetImage(UIImage::ImageWithContentsOfFile(path));
    m_SplashImageOrient = engineOrientation;
    return name;
}

void SplashScreen::UnloadImage() { SetImage(nullptr); }

SplashScreen* SplashScreen::Instance() { return s_Splash.get(); }

// --- Its controller ---

void SplashScreenController::Create(UIWindow* window)
{
    s_Flags = ReadLaunchOrientationFlags(GetMainBundle().GetInfoDictionary());

    const UIScreen& screen = GetMainScreen();
    s_Splash = std::make_shared<SplashScreen>(screen.bounds);
    s_Splash->SetContentScaleFactor(screen.scale);
    if (Traits().isPad)
    {
        s_Splash->SetAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
        s_Splash->SetAutoresizesSubviews(true);
    }

    SetView(s_Splash);
    SetWantsFullScreenLayout(true);
    if (window != nullptr)
    {
        window->AddSubview(s_Splash);
        // Locking succeeds only if a shared_ptr owns this controller, as ShowSplashScreen
        // arranges; otherwise the window gets the view but no root controller.
        if (std::shared_ptr<UIViewController> self = weak_from_this().lock())
            window->SetRootViewController(self);
        window->BringSubviewToFront(s_Splash.get());
    }

    const int orientation = ConvertToEngine(GetInterfaceOrientation());
    s_Splash->UpdateOrientation(orientation);
    // On a pad the view is turned to match its image; elsewhere it stays at orientation 1, since
    // the image name has no orientation part there.
    Orient(this, s_Splash.get(), Traits().isPad ? orientation : 1);
}

void SplashScreenController::WillRotateToInterfaceOrientation(int orientation, double)
{
    // The null check covers a rotation that arrives after HideSplashScreen.
    if (Traits().isPad && s_Splash != nullptr)
        s_Splash->UpdateOrientation(ConvertToEngine(orientation));
}

void SplashScreenController::DidRotateFromInterfaceOrientation(int)
{
    if (!Traits().isPad)
        Orient(this, s_Splash.get(), 1);
}

bool SplashScreenController::ShouldAutorotate() { return s_Flags.autorotate; }

unsigned SplashScreenController::SupportedInterfaceOrientations() { return LaunchOrientationMask(s_Flags); }

bool SplashScreenController::ShouldAutorotateToInterfaceOrientation(int orientation)
{
    return LaunchOrientationAllows(s_Flags, orientation);
}

SplashScreenController* SplashScreenController::Instance() { return s_Controller.get(); }

// --- The activity indicator ---

ActivityIndicator::ActivityIndicator(int style) : UIActivityIndicatorView(style) {}

// Separate from the constructor because shared_from_this needs an owning shared_ptr. The parent is
// remembered for LayoutSubviews, which reads its bounds, so it must stay alive while the indicator
// is laid out.
void ActivityIndicator::Show(UIView* parent)
{
    m_Parent = parent;
    if (parent != nullptr)
        parent->AddSubview(shared_from_this());
    SetNeedsLayout();
    StartAnimating();
}

void ActivityIndicator::LayoutSubviews()
{
    if (m_Parent == nullptr)
        return;
    const UIRect& bounds = m_Parent->GetBounds();
    SetCenter({bounds.size.width * 0.5f, bounds.size.height * 0.5f});
}

ActivityIndicator* ActivityIndicator::Instance() { return s_Indicator.get(); }

// --- The entry points ---

void ShowSplashScreen(UIWindow* window)
{
    s_Controller = std::make_shared<SplashScreenController>();
    // Installed before Create makes this the window's root controller, so the status bar answers
    // are in place when the window gets it.
    if (s_Services.addStatusBarMethods != nullptr)
        s_Services.addStatusBarMethods(s_Controller.get());
    s_Controller->Create(window);
}

void HideSplashScreen()
{
    // View and controller are tested separately, so a repeated call does nothing. The static
    // reference keeps the view alive until it is detached and emptied.
    if (s_Splash != nullptr)
    {
        s_Splash->RemoveFromSuperview();
        s_Splash->UnloadImage();
        s_Splash.reset();
    }
    if (s_Controller != nullptr)
    {
        // The controller gives up its view, so the splash view is released with this reference.
        s_Controller->SetView(nullptr);
        s_Controller.reset();
    }
}

void ShowActivityIndicator(UIView* parent, int style)
{
    // An indicator already showing keeps its parent and style; call HideActivityIndicator first to
    // change them. A negative style means none.
    if (s_Indicator != nullptr || style < 0)
        return;
    s_Indicator = std::make_shared<ActivityIndicator>(style);
    s_Indicator->SetContentScaleFactor(GetMainScreen().scale);
    s_Indicator->Show(parent);
}

void HideActivityIndicator()
{
    if (s_Indicator == nullptr)
        return;
    s_Indicator->StopAnimating();
    s_Indicator->RemoveFromSuperview();
    s_Indicator.reset();
}
