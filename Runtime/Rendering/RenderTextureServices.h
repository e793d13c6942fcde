#pragma once
// The render textures' calls into the render pipeline (RenderTextureCalls, RenderTexture.h): the
// back buffer's viewport from the render manager's window rectangle, the current camera's pixel
// size for the pool's camera-sized requests, and the active colour space of the player settings.
// Installed with the render manager (CreateRenderManager) and removed with it.
//
// Main thread only.

void InstallRenderTextureServices();
void RemoveRenderTextureServices();
