#pragma once
// SetRendererSceneOcclusionDataSource: held and called by orvel_rendering (RendererScene.cpp);
// docs/upcalls.md lists who fills it and when.

struct RendererSceneOcclusionData;

// The scene settings hand their occlusion data out through this hook; null (or no hook) means
// the scene has none.
using RendererSceneOcclusionDataSource = const RendererSceneOcclusionData* (*)();
void SetRendererSceneOcclusionDataSource(RendererSceneOcclusionDataSource source);
