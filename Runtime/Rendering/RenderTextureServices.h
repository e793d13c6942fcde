#pragma once
// The render textures' calls into the render pipeline (RenderTextureCalls, RenderTexture.h): the
// back buffer's viewport from the render manager's window rectangle, the current camera's pixel
// size for the pool's camera-sized requests, and the active colour space of the player settings;
// and the shader runtime's grab-pass calls (Quillan::GrabPassCalls, Pass.h): the current camera,
// the active render texture's size, the pool's temporary textures, the grab into them and their
// binding in the global property sheet. Installed with the render manager (CreateRenderManager)
// and removed with it; removing gives any grab textures still held back to the pool first.
//
// Main thread only.

void InstallRenderTextureServices();
void RemoveRenderTextureServices();
