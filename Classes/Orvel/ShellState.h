#pragma once
// The shell's process-wide state flags (all false at start, main thread only), shared by the
// application delegate, its rendering category, the engine view and the displays:
//   graphicsReady      the graphics device exists; surface re-creation waits for it
//   started            the engine runs (set by showGameUI); activation resumes rather than starts
//   resigned           the application is inactive: the display link draws and presents nothing
//   presentSuppressed  set around the frames the shell runs outside the display link: they are
//                      not presented
// and the engine's one pass of the player loop as the delegate runs it (OrvelPlayerLoop), which
// the engine view calls after a rotation or a surface re-creation.

struct OrvelShellState
{
    bool graphicsReady = false;
    bool started = false;
    bool resigned = false;
    bool presentSuppressed = false;
    // One pass of the player loop (null: none installed).
    void (*playerLoop)() = nullptr;
    // Pauses (true) or resumes the engine (OrvelPause).
    void (*pause)(bool paused) = nullptr;
};

OrvelShellState& GetShellState();
// Back to the start state (tests).
void ResetShellState();
