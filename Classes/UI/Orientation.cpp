/*
 * Maps interface orientation numbers to engine orientations, permission bits, platform masks and
 * view rotations, and installs the answers a view controller class gives about rotation and the
 * status bar. The Add functions only store callbacks: the orientation ones ask the screen manager
 * for the requested and allowed orientations when they are called, then hand the numbers to the
 * Default functions. The status bar callbacks likewise consult the shared property list reader
 * when called, so the reader can be replaced after the methods are installed.
 */
#include "Classes/UI/Orientation.h"

#include <cmath>
#include <utility>

#include "Runtime/Textures/ScreenManager.h"

namespace
{
InfoPropertyListReader s_InfoReader;
// Latch for the style callback: once a light style has been read it stays true, so a later read
// that fails or names another style still answers 1.
bool s_StatusBarStyleLightSeen = false;

// Entries follow the row-vector layout, in which (1, 0) maps to (a, b). A quarter turn gives a =
// 0, b = 1, c = -1, d = 0 after snapping.
GLView::Transform Rotation(float angle)
{
    GLView::Transform t;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Rounded so that quarter and half turns are exact (no 1e-8 residue in the bounds).
    auto snap = [](float v) { return std::fabs(v) < 1e-6f ? 0.0f : std::fabs(std::fabs(v) - 1.0f) < 1e-6f ? (v > 0 ? 1.0f : -1.0f) : v; };
    t.a = snap(c);
    t.b = snap(s);
    t.c = snap(-s);
    t.d = snap(c);
    return t;
}
} // namespace

int ConvertToEngineOrientation(int interfaceOrientation, int* outAllowedBit)
{
    // Clamped before the bit is computed, so the caller's bit is never 0: input 7 yields
    // orientation 1 and bit 1.
    const int orientation = interfaceOrientation >= 1 && interfaceOrientation <= 4 ? interfaceOrientation : 1;
    if (outAllowedBit != nullptr)
        *outAllowedBit = AllowedOrientationBit(orientation);
    return orientation;
}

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

// One place higher than AllowedOrientationBit: orientation 3 is 8 here but 4 there, so the two
// kinds of bits can't be mixed.
int InterfaceOrientationMaskBit(int orientation) { return orientation >= 1 && orientation <= 4 ? 1 << orientation : 0; }

GLView::Transform TransformForOrientation(int engineOrientation)
{
    constexpr float kPi = 3.14159265358979f;
    switch (engineOrientation)
    {
    case 2: return Rotation(kPi);
    case 3: return Rotation(kPi / 2.0f);
    case 4: return Rotation(-kPi / 2.0f);
    default: return GLView::Transform();
    }
}

GLView::Transform ConcatTransforms(const GLView::Transform& first, const GLView::Transform& then)
{
    // Row vectors: p' = p * first * then.
    GLView::Transform r;
    r.a = first.a * then.a + first.b * then.c;
    r.b = first.a * then.b + first.b * then.d;
    r.c = first.c * then.a + first.d * then.c;
    r.d = first.c * then.b + first.d * then.d;
    return r;
}

GLView::Transform InvertTransform(const GLView::Transform& t)
{
    const float determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0.0f)
        return GLView::Transform();
    GLView::Transform r;
    r.a = t.d / determinant;
    r.b = -t.b / determinant;
    r.c = -t.c / determinant;
    r.d = t.a / determinant;
    return r;
}

GLView::Transform TransformBetweenOrientations(int from, int to)
{
    // Undoes the old rotation, then applies the new one. From 3 to 4 that is minus a quarter turn
    // followed by another minus quarter turn, giving a = d = -1, a half turn.
    return ConcatTransforms(InvertTransform(TransformForOrientation(from)), TransformForOrientation(to));
}

int DefaultSupportedInterfaceOrientations(int requestedOrientation, int allowedBits)
{
    if (requestedOrientation == kOrientationAutoRotation)
    {
        // Translates permission bits to mask bits one orientation at a time: allowedBits 5
        // (orientations 1 and 3) becomes 2 | 8 = 10. No permitted orientation gives an empty mask.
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
    if (requestedOrientation == kOrientationAutoRotation)
        return (allowedBits & AllowedOrientationBit(asked)) != 0;
    return asked == requestedOrientation;
}

int OrvelGetRequestedOrientation()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager the request is portrait, not auto-rotation, so the zero from
    // OrvelGetAllowedOrientations doesn't lead to an empty mask.
    return screen != nullptr ? screen->GetRequestedOrientation() : kOrientationPortrait;
}

int OrvelGetAllowedOrientations()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetEnabledOrientations() : 0;
}

bool OrvelIsOrientationAllowed(int allowedBit) { return (OrvelGetAllowedOrientations() & allowedBit) != 0; }

void AddOrientationMethods(ViewControllerClass& controllerClass, std::function<int()> supported,
                           std::function<bool()> shouldAutorotate, std::function<bool(int)> shouldAutorotateTo)
{
    controllerClass.supportedInterfaceOrientations = std::move(supported);
    controllerClass.shouldAutorotate = std::move(shouldAutorotate);
    // The per-orientation question is the older systems' form; it is kept for a caller that asks.
    controllerClass.shouldAutorotateToInterfaceOrientation = std::move(shouldAutorotateTo);
}

void AddDefaultOrientationMethods(ViewControllerClass& controllerClass)
{
    AddOrientationMethods(
        controllerClass, [] { return DefaultSupportedInterfaceOrientations(OrvelGetRequestedOrientation(), OrvelGetAllowedOrientations()); },
        [] { return DefaultShouldAutorotate(OrvelGetRequestedOrientation()); },
        [](int asked) {
            return DefaultShouldAutorotateToInterfaceOrientation(OrvelGetRequestedOrientation(), OrvelGetAllowedOrientations(), asked);
        });
}

void AddStatusBarMethods(ViewControllerClass& controllerClass)
{
    controllerClass.prefersStatusBarHidden = [] {
        bool hidden = true;
        // A reader without a readBool function and a key that can't be read both end in the hidden
        // answer below.
        if (s_InfoReader.readBool && s_InfoReader.readBool("UIStatusBarHidden", hidden))
            return hidden;
        return true;
    };
    controllerClass.preferredStatusBarStyle = [] {
        std::string style;
        if (s_InfoReader.readString && s_InfoReader.readString("UIStatusBarStyle", style) &&
            (style == "UIStatusBarStyleBlackOpaque" || style == "UIStatusBarStyleBlackTranslucent"))
            s_StatusBarStyleLightSeen = true;
        return s_StatusBarStyleLightSeen ? 1 : 0;
    };
}

void AddOrientationAndStatusBarMethods(ViewControllerClass& controllerClass)
{
    AddDefaultOrientationMethods(controllerClass);
    AddStatusBarMethods(controllerClass);
}

void SetInfoPropertyListReader(InfoPropertyListReader reader) { s_InfoReader = std::move(reader); }
const InfoPropertyListReader& GetInfoPropertyListReader() { return s_InfoReader; }
