#pragma once
// Screen orientation in the shell: the engine's orientations (1 portrait, 2 portrait upside down,
// 3 landscape left, 4 landscape right, 5 auto-rotation), the same numbers as the platform's
// interface orientations 1 to 4, their allowed-orientation bits (1, 2, 4, 8) and interface mask
// bits (1 << o: 2, 4, 8, 16), the rotation of a view for an orientation, and the rotation answers
// of the view controllers (which orientations they support, whether they rotate), given to a
// controller class at run time by AddOrientationMethods.
//
// Main thread only.

#include <functional>
#include <string>

#include "Platform/UI/Geometry.h"
#include "Platform/UI/ViewController.h"

enum EngineOrientation : int
{
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeLeft = 3,
    kOrientationLandscapeRight = 4,
    kOrientationAutoRotation = 5,
};

// 1..4 map to themselves, anything else to portrait (allowed bit 1).
int ConvertToEngineOrientation(int interfaceOrientation, int* outAllowedBit = nullptr);
int ConvertToIosOrientation(int engineOrientation);
// The allowed-orientation bit of an engine orientation (1 -> 1, 2 -> 2, 3 -> 4, 4 -> 8; 0 else).
int AllowedOrientationBit(int engineOrientation);
// The interface-orientation mask bit (1 << o) of an orientation 1..4, 0 else.
int InterfaceOrientationMaskBit(int orientation);

// The rotation of a view drawn for the orientation: 2 a half turn, 3 a quarter turn, 4 minus a
// quarter turn, else none.
UIAffineTransform TransformForOrientation(int engineOrientation);
// The inverse of from's rotation, then to's.
UIAffineTransform TransformBetweenOrientations(int from, int to);

// The default rotation answers for a requested orientation and the allowed-orientation bits:
// supported: auto-rotation -> the interface mask of the allowed orientations; 1..4 -> its mask
// bit; anything else -> 2 (portrait only).
int DefaultSupportedInterfaceOrientations(int requestedOrientation, int allowedBits);
bool DefaultShouldAutorotate(int requestedOrientation);
bool DefaultShouldAutorotateToInterfaceOrientation(int requestedOrientation, int allowedBits, int asked);

// The requested orientation and the allowed bits of the screen manager (portrait and nothing
// allowed before it exists).
int OrvelGetRequestedOrientation();
bool OrvelIsOrientationAllowed(int allowedBit);
int OrvelGetAllowedOrientations();

// A view-controller class as the shell extends it: the rotation and status-bar answers it was
// given at run time, handed to every controller of the class when it is made (an empty handler
// keeps the kit's answer).
struct ViewControllerClass
{
    std::string name;
    UIViewController::OrientationHandlers handlers;
};

void AddOrientationMethods(ViewControllerClass& controllerClass, std::function<unsigned(UIViewController&)> supported,
                           std::function<bool(UIViewController&)> shouldAutorotate,
                           std::function<bool(UIViewController&, int)> shouldAutorotateTo);
// The three default answers over the screen manager's requested orientation and allowed bits.
void AddDefaultOrientationMethods(ViewControllerClass& controllerClass);
// prefersStatusBarHidden: the information property list's "UIStatusBarHidden", true when absent;
// preferredStatusBarStyle: 1 once "UIStatusBarStyle" was seen as "UIStatusBarStyleBlackOpaque"
// or "UIStatusBarStyleBlackTranslucent", else 0.
void AddStatusBarMethods(ViewControllerClass& controllerClass);
void AddOrientationAndStatusBarMethods(ViewControllerClass& controllerClass);
// The status-bar answers on one controller (the splash screen's).
void AddStatusBarMethodsToController(UIViewController& controller);

// Where the status-bar answers read the information property list (a boolean and a text key;
// found false when the key is absent). Set by the shell at launch.
struct InfoPropertyListReader
{
    std::function<bool(const char* key, bool& outValue)> readBool;
    std::function<bool(const char* key, std::string& outValue)> readString;
};
void SetInfoPropertyListReader(InfoPropertyListReader reader);
const InfoPropertyListReader& GetInfoPropertyListReader();
