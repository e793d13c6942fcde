#pragma once
// Interface of the splash screen and the loading activity indicator (Classes/UI): between launch
// and the game UI the window shows the app's launch image in a view controller of its own, with
// an optional spinning indicator over it.
//
// The launch image is the bundle's PNG named by the launch-image rule (SplashImageName): the
// shell's images are our own, made at build time into the bundle (LaunchImage-700.png and its
// variants). The orientation flags come from the information property list's array
// "UISupportedInterfaceOrientations".
//
// The splash calls three services of the engine view's orientation code, which sits above it:
// the delegate hands them over with SetSplashOrientationServices before ShowSplashScreen. Until
// then the splash uses the plain rules (interface orientations 1..4 are engine orientations
// 1..4, anything else portrait; a view is oriented by the rotation of its target orientation,
// width and height swapped on a quarter turn), so a splash shown before the hand-over is right.

#include <memory>
#include <string>

#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

// Launch orientation flags (process-wide; set by SplashScreenController::Create).
struct LaunchOrientationFlags
{
    bool autorotate = false; // more than one supported orientation
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
};
// Reads the flags from an information dictionary (its "UISupportedInterfaceOrientations").
LaunchOrientationFlags ReadLaunchOrientationFlags(const class PropertyList& infoDictionary);
const LaunchOrientationFlags& GetLaunchOrientationFlags();
// The interface-orientation mask of the flags: portrait 2, upside down 4, landscape right 8,
// landscape left 16.
unsigned LaunchOrientationMask(const LaunchOrientationFlags& flags);
// The answer for shouldAutorotateToInterfaceOrientation: of interface orientation 1..4 its flag.
bool LaunchOrientationAllows(const LaunchOrientationFlags& flags, int interfaceOrientation);

// What the launch-image name depends on.
struct SplashDeviceTraits
{
    bool systemAtLeast7 = true; // the shell's system-version flag 7.0
    bool isPad = false;
    float screenHeightPoints = 480.0f;
    float screenScale = 1.0f;
};
// The traits of the main screen (GetMainScreen) with the system flag given.
SplashDeviceTraits GetSplashDeviceTraits(bool systemAtLeast7 = true);
// Whether the iPad-style splash chooses its portrait image for engine orientation o.
bool SplashChoosesPortrait(const LaunchOrientationFlags& flags, int engineOrientation);
// "LaunchImage" + "-700" (system 7 or later) + "-Portrait"/"-Landscape" (iPad) or "-568h"
// (568-point-high screen) + "@2x" (scale above 1) + "~ipad" (iPad). The portrait flag counts on
// an iPad only.
std::string SplashImageName(const SplashDeviceTraits& traits, bool portrait);

// The tall-screen image rule: the name without a trailing ".png", with "-568h" inserted before
// "@2x" (or "-568h@2x" appended); when the bundle holds that as a png, the name with every "@2x"
// removed, else the name as given.
std::string TallVariantImageName(const std::string& name, bool (*hasPngResource)(const std::string& name));
// The category's load: on a screen 568 points high (not an iPad) routes every UIImage::ImageNamed
// through the tall rule; true when installed. Installed once.
bool InstallTallImageLookup(const SplashDeviceTraits& traits);

// Services of the engine view's orientation code (see the top).
struct SplashOrientationServices
{
    // Interface orientation -> engine orientation.
    int (*convertToEngineOrientation)(int interfaceOrientation) = nullptr;
    // Rotates view to the target engine orientation.
    void (*orientView)(UIViewController* controller, UIView* view, int engineOrientation) = nullptr;
    // Adds the status-bar answers to a controller.
    void (*addStatusBarMethods)(UIViewController* controller) = nullptr;
};
void SetSplashOrientationServices(const SplashOrientationServices& services);
// The traits the splash uses (set by the delegate; default GetSplashDeviceTraits()).
void SetSplashDeviceTraits(const SplashDeviceTraits& traits);

class SplashScreen : public UIImageView
{
public:
    explicit SplashScreen(const UIRect& frame);
    ~SplashScreen() override;
    // Loads the launch image for engine orientation o (the previous one unloaded first); a missing
    // image leaves the view empty. Returns the name it looked up.
    std::string UpdateOrientation(int engineOrientation);
    void UnloadImage();
    int GetSplashImageOrient() const { return m_SplashImageOrient; }
    static SplashScreen* Instance();

private:
    int m_SplashImageOrient = 0;
};

class SplashScreenController : public UIViewController
{
public:
    // Sets the flags, makes the splash view, puts it in the window as the root controller's view.
    void Create(UIWindow* window);
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int fromOrientation) override;
    bool ShouldAutorotate() override;
    unsigned SupportedInterfaceOrientations() override;
    bool ShouldAutorotateToInterfaceOrientation(int orientation) override;
    static SplashScreenController* Instance();
};

class ActivityIndicator : public UIActivityIndicatorView
{
public:
    explicit ActivityIndicator(int style);
    void Show(UIView* parent);
    // Centred at half the parent's bounds width and height (the bounds' origin not added).
    void LayoutSubviews() override;
    UIView* GetParent() const { return m_Parent; }
    static ActivityIndicator* Instance();

private:
    UIView* m_Parent = nullptr;
};

void ShowSplashScreen(UIWindow* window);
void HideSplashScreen();
// Nothing when an indicator is shown already or the style is negative.
void ShowActivityIndicator(UIView* parent, int style);
void HideActivityIndicator();
