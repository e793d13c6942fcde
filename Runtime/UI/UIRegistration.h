#pragma once
// The UI's registration with the services below it (Runtime/Services), called by the start-up
// (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone right after
// the class cleanup callbacks:
// - ModuleCallbackTable: the canvas steps of the player loop (layout, the world canvases before
//   the cameras, the overlay canvases after them);
// - RectTransformHooks: the rect transform's part of Transform::SetParent.

namespace UI
{
void RegisterUIServices();
void UnregisterUIServices();
} // namespace UI
