#pragma once
// The rendering module's registration with the services below it (Runtime/Services), called by
// the start-up (Classes/EngineRegistration.cpp) right before the class init callbacks, in this
// order, and undone right after the class cleanup callbacks:
// - ShadowCullingHooks: every camera cull prepares the shadow-culling state of its render
//   (InstallShadowCulling; the hooks keep no state and stay at shut-down);
// - SetRendererSceneOcclusionDataSource: the scene settings' baked occlusion data;
// - QualitySettingsHooks::setLODSettings: the quality level's LOD bias and limit (read, modified
//   and written after the textures' entries);
// - LightFlareCalls: the lights' flares in the flare manager;
// - LightHaloCalls: the lights' halos in the halo manager (its level-load refresh stays with the
//   class init, in the core's callback list beside the other classes' entries).
// The render manager's render-texture and grab-pass calls stay with the manager's life
// (CreateRenderManager, RenderTextureServices.h): the grab textures go back to the pool before
// the calls that return them go.

void RegisterRenderingServices();
void UnregisterRenderingServices();
