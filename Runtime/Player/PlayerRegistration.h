#pragma once
// The player module's registration with the services below it (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone
// right after the class cleanup callbacks:
// - PlayerLoopServices' input entries: the input manager's frame start, frame state, reset, text
//   field and mouse position (the shell's feeds chain the frame start later);
// - BuildSettingsHooks: the asset bundles' class-hash look-up in the build settings.
// The player settings' ColorSpaceSources entry stays with the class init: the table is read,
// modified and written after the render manager's entry, which is made with the render manager.

void RegisterPlayerServices();
void UnregisterPlayerServices();
