#pragma once
// The GUI's events of the input feed's changes: the mouse's button 0 going down and up, its moves
// (drags while button 0 is held), other keys going down and up, and typed text (a key-down event
// per character) are queued for the GUI's next event pass, as a device's pointer and keyboard
// would queue them. Positions are the GUI's: pixels from the screen's top left (the feed's mouse
// counts from the bottom, as the input manager does).
//
// Main thread only.

struct InputFeedChange;
class InputManager;

// Queues the events of the change, which is about to be made on input (its mouse position and
// keys are still those before the change). With pointerFromTouches (the change's line also moves
// a finger, as the window's left button does) the touches emulate the pointer's events and the
// change queues only its key and text events.
void QueueInputFeedGUIEvents(const InputFeedChange& change, const InputManager& input, bool pointerFromTouches);
