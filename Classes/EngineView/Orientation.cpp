/*
 * Answers how the screen may turn and how a view is rotated for it. The plain functions convert
 * between orientation numbers, allowed bits, interface masks and rotations, and the Default
 * functions combine them into rotation answers. The Add functions wrap those answers in handlers
 * on a controller class, or on a single controller. The handlers ask the screen manager and the
 * information list each time they are called, so a later change shows without adding them again.
 */
#include "Classes/EngineView/Orientation.h"

#include <cmath>
#include <utility>

#include "Platform/Foundation/Bundle.h"
#include "Runtime/Textures/ScreenManager.h"

namespace
{
// Either function may be empty; that kind of key is then read from the main bundle.
InfoPropertyListReader s_InfoReader;
// Set once and not cleared again; shared by the controllers that were given the status-bar
// answers.
bool s_StatusBarStyleLightSeen = false;

// Quarter and half turns are exact (no 1e-17 residue in the bounds they give).
UIAffineTransform Rotation(double angle)
{
    // The cosine of a quarter turn comes out near 6e-17 and is snapped to 0; a value within 1e-9
    // of 1 or -1 becomes exactly that. Others pass unchanged.
    UIAffineTransform t = UIAffineTransform::Rotation(angle);
    auto snap = [](double v) { return std::fabs(v) < 1e-9 ? 0.0 : std::fabs(std::fabs(v) - 1.0) < 1e-9 ? (v > 0 ? 1.0 : -1.0) : v; };
    t.a = snap(t.a);
    t.b = snap(t.b);
    t.c = snap(t.c);
    t.d = snap(t.d);
    return t;
}
} // namespace

// The bit belongs to the corrected orientation, not to the input: 7 returns 1 and writes bit 1.
int ConvertToEngineOrientation(int interfaceOrientation, int* outAllowedBit)
{
    const int orientation = interfaceOrientation >= 1 && interfaceOrientation <= 4 ? interfaceOrientation : 1;
    if (outAllowedBit != nullptr)
        *outAllowedBit = AllowedOrientationBit(orientation);
    return orientation;
}

// Auto-rotation (5) is no interface orientation and also ends as portrait.
int ConvertToIosOrientation(int engineOrientation)
{
    return engineOrientation >= 1 && engineOrientation <= 4 ? engineOrientation : 1;
}

int AllowedOrientationBit(int engineOrientation)
{
    switch (engineOrientation)
    {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return 0;
    }
}

// One place higher than the allowed bit: landscape left (3) has allowed bit 4 but mask bit 8, so
// the two must not be mixed.
int InterfaceOrientationMaskBit(int orientation) { return orientation >= 1 && orientation <= 4 ? 1 << orientation : 0; }

UIAffineTransform TransformForOrientation(int engineOrientation)
{
    constexpr double kPi = 3.14159265358979323846;
    switch (engineOrientation)
    {
    case 2: return Rotation(kPi);
    case 3: return Rotation(kPi / 2.0);
    case 4: return Rotation(-kPi / 2.0);
    default: return UIAffineTransform::Identity();
    }
}

// From 3 to 4, undoing a quarter turn and then making a minus quarter turn gives a half turn;
// equal orientations give no rotation.
UIAffineTransform TransformBetweenOrientations(int from, int to)
{
    return TransformForOrientation(from).Inverted().Concat(TransformForOrientation(to));
}

int DefaultSupportedInterfaceOrientations(int requestedOrientation, int allowedBits)
{
    if (requestedOrientation == kOrientationAutoRotation)
    {
        // Translates bit by bit: allowed bits 5 (portrait and landscape left) give 2 | 8 = 10.
        // With no bit allowed the mask is 0.
        int mask = 0;
        for (int orientation = 1; orientation <= 4; ++orientation)
            if ((allowedBits & AllowedOrientationBit(orientation)) != 0)
                mask |= InterfaceOrientationMaskBit(orientation);
        return mask;
    }
    if (requestedOrientation >= 1 && requestedOrientation <= 4)
        return InterfaceOrientationMaskBit(requestedOrientation);
    return 2;
}

bool DefaultShouldAutorotate(int requestedOrientation) { return requestedOrientation == kOrientationAutoRotation; }

bool DefaultShouldAutorotateToInterfaceOrientation(int requestedOrientation, int allowedBits, int asked)
{
    // An asked value outside 1 to 4 has bit 0 and is refused. With a fixed orientation the allowed
    // bits play no part.
    if (requestedOrientation == kOrientationAutoRotation)
        return (allowedBits & AllowedOrientationBit(asked)) != 0;
    return asked == requestedOrientation;
}

int OrvelGetRequestedOrientation()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetRequestedOrientation() : kOrientationPortrait;
}

int OrvelGetAllowedOrientations()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetEnabledOrientations() : 0;
}

// Takes a bit, not an orientation: landscape left is asked with 4, not 3.
bool OrvelIsOrientationAllowed(int allowedBit) { return (OrvelGetAllowedOrientations() & allowedBit) != 0; }

void AddOrientationMethods(ViewControllerClass& controllerClass, std::function<unsigned(UIViewController&)> supported,
                           std::function<bool(UIViewController&)> shouldAutorotate,
                           std::function<bool(UIViewController&, int)> shouldAutorotateTo)
{
    // Replaces the three rotation handlers, also with empty ones, and leaves the status-bar ones
    // alone. Controllers receive the handlers when they are made, so this has to come before.
    controllerClass.handlers.supportedInterfaceOrientations = std::move(supported);
    controllerClass.handlers.shouldAutorotate = std::move(shouldAutorotate);
    // The per-orientation question is the older systems' form; it is kept for a caller that asks.
    controllerClass.handlers.shouldAutorotateToInterfaceOrientation = std::move(shouldAutorotateTo);
}

void AddDefaultOrientationMethods(ViewControllerClass& controllerClass)
{
    AddOrientationMethods(
        controllerClass,
        [](UIViewController&) {
            return static_cast<unsigned>(DefaultSupportedInterfaceOrientations(OrvelGetRequestedOrientation(), OrvelGetAllowedOrientations()));
        },
        [](UIViewController&) { return DefaultShouldAutorotate(OrvelGetRequestedOrientation()); },
        [](UIViewController&, int asked) {
            return DefaultShouldAutorotateToInterfaceOrientation(OrvelGetRequestedOrientation(), OrvelGetAllowedOrientations(), asked);
        });
}

namespace
{
// The information list's key: the reader's when one is set, else the main bundle's.
const PropertyList& InfoKey(const char* key) { return GetMainBundle().ObjectForInfoDictionaryKey(key); }

bool StatusBarHidden()
{
    bool hidden = true;
    // When the reader does not find the key, the answer is true whatever it left in hidden.
    if (s_InfoReader.readBool)
        return s_InfoReader.readBool("UIStatusBarHidden", hidden) ? hidden : true;
    const PropertyList& value = InfoKey("UIStatusBarHidden");
    return value.IsNone() ? true : value.AsBool(true);
}

int StatusBarStyle()
{
    std::string style;
    if (!s_InfoReader.readString)
        style = InfoKey("UIStatusBarStyle").AsString();
    else if (!s_InfoReader.readString("UIStatusBarStyle", style))
        style.clear();
    // After one match the answer stays 1, even if the key later reads differently or is gone.
    if (
        (style == "UIStatusBarStyleBlackOpaque" || style == "UIStatusBarStyleBlackTranslucent"))
        s_StatusBarStyleLightSeen = true;
    return s_StatusBarStyleLightSeen ? 1 : 0;
}
} // namespace

void AddStatusBarMethods(ViewControllerClass& controllerClass)
{
    controllerClass.handlers.prefersStatusBarHidden = [](UIViewController&) { return StatusBarHidden(); };
    controllerClass.handlers.preferredStatusBarStyle = [](UIViewController&) { return StatusBarStyle(); };
}

void AddStatusBarMethodsToController(UIViewController& controller)
{
    // The whole set is read, changed in two places and written back, so the controller keeps its
    // rotation answers.
    UIViewController::OrientationHandlers handlers = controller.GetOrientationHandlers();
    handlers.prefersStatusBarHidden = [](UIViewController&) { return StatusBarHidden(); };
    handlers.preferredStatusBarStyle = [](UIViewController&) { return StatusBarStyle(); };
    controller.SetOrientationHandlers(handlers);
}

void AddOrientationAndStatusBarMethods(ViewControllerClass& controllerClass)
{
    AddDefaultOrientationMethods(controllerClass);
    AddStatusBarMethods(controllerClass);
}

void SetInfoPropertyListReader(InfoPropertyListReader reader) { s_InfoReader = std::move(reader); }
const InfoPropertyListReader& GetInfoPropertyListReader() { return s_InfoReader; }
