#pragma once
// The player's GUI passes: the behaviours with OnGUI join them once the script runtime starts;
// the loop's GUI step hands them the queued input events and its repaint step runs each frame's
// layout and repaint (Runtime/IMGUI/Passes). The summary's line names what the last frame's
// repaint laid out; --report gui prints every frame's passes.

struct PlayerEngineServices;

// With the runtime's start (before the first level's behaviours wake).
void StartShellGUI();
// The engine's text-cache flush at shut-down and on reloads (PlayerEngineServices::flushTextMeshes).
void FillShellGUIEngineServices(PlayerEngineServices& services);
void StopShellGUI();
// The loop's GUI event step: every queued input event, in order.
void DispatchShellGUIEvents();
// --report gui: the last frame's passes, once per frame.
void ReportShellGUIFrame();
// The summary's line, when any OnGUI ran.
void PrintShellGUISummary();
