#pragma once
// Touch input: a fixed table of 16 touch slots that the platform's touch events fill between
// frames (UpdateTouches) and that InputProcess, once per frame before the player loop, turns into
// one consistent snapshot for the scripts (GetTouchCount, GetTouch). From the same snapshot the
// input manager gets an emulated mouse: buttons 0 to 2 (keys 323 + i) held while that many
// fingers are down, the pointer at the fingers' average, and the GUI's press, release, move and
// drag events (Runtime/IMGUI/Events).
//
// The input frame counter starts at 1 (InputInit) and steps once per InputProcess; the touch
// events between two InputProcess calls form one window whose slots carry the counter's value, and
// after InputProcess the snapshot is the last window's slots. A touch that began and ended within
// one window shows phase 0 in one snapshot and its end phase in the next; an ended or cancelled
// touch stays visible for exactly one snapshot, and its slot frees at the next touch event.
//
// Platform touches are named by a non-zero identity that stays the same from a touch's first
// event to its last. Views are small integers; view 0 is the engine view. A touch's location is
// in its view's points, origin at the top left; a view registered with mode 1
// (SetViewTouchProcessing) is measured in the engine view instead (its location moved by the
// view's origin in the engine view), one registered with mode 0 gives no touches.
//
// Main thread only.

#include <cstddef>
#include <cstdint>

// The record scripts receive.
struct Touch
{
    int32_t fingerId = 0;          // the slot index, 0 to 15
    float position[2] = {};        // screen pixels, origin at the bottom left
    float rawPosition[2] = {};     // the location in the view, points, origin at the top left
    float positionDelta[2] = {};   // screen pixels since the slot's last reset
    float timeDelta = 0.0F;        // seconds since the slot's last reset
    int32_t tapCount = 0;
    int32_t phase = 4;
};
// Scripts read the record as it is (Input.GetTouch): ten 32-bit fields, the finger id first and
// the phase last.
static_assert(sizeof(Touch) == 40 && offsetof(Touch, phase) == 36, "the managed Touch is 40 bytes, the phase last");

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4,
};

// One touch as a platform touch event reports it.
struct PlatformTouch
{
    intptr_t identity = 0; // non-zero
    int view = 0;
    int32_t phase = kTouchBegan;
    float location[2] = {};         // in the view, points, origin at the top left
    float previousLocation[2] = {}; // the location at the touch's last event
    double timestamp = 0.0;         // seconds
    int32_t tapCount = 0;
};

inline constexpr int kMaxTouchSlots = 16;

// The input frame counter (see above).
uint32_t GetInputFrameCounter();

// Graphics start-up: counter 1, every slot free with phase 4; the acceleration events emptied.
void InputInit();
// Player quit: the slots reset as by InputInit (the counter is left), the acceleration events
// emptied.
void InputShutdown();

// One platform touch event: its touches, in order, and every touch the event knows of (a live
// slot whose touch is missing from those is cancelled as stale).
void UpdateTouches(const PlatformTouch* touches, int touchCount, const intptr_t* allTouches, int allTouchCount);
// Once per frame before the player loop: the snapshot, the emulated mouse, the joysticks.
void InputProcess();
// Called by InputProcess.
void SimulateMouseWithTouches();

int GetTouchCount();
// The index-th touch of the snapshot, counting in slot order; false when there are not that many.
bool GetTouch(int index, Touch& out);
// Slots with a touch whose phase is neither ended nor cancelled, whatever their frame.
int CountUnfinishedTouches();

// Mode 1: the view's touches are measured in the engine view; mode 0: they are ignored; other
// modes only take the view out of both sets.
void SetViewTouchProcessing(int view, int mode);
void ResetViewTouchProcessing(int view);
// A view's bounds: its origin in the engine view and its size in points. The engine view's size is
// what ViewToScreenPosition scales from; a view never given bounds is measured as the screen.
void SetTouchViewBounds(int view, float x, float y, float width, float height);

// (x, y) in the view's points to screen pixels with the origin at the bottom left, by the view's
// size and the screen size (the player loop's getScreenSize; the view's size without a screen).
void ViewToScreenPosition(int view, const float point[2], float out[2]);
