#pragma once
// The shadow keywords ("SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE",
// "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE") through which shaders choose their
// shadow-receiving variant, whether the device can render shadows and soft shadows are allowed,
// and the blur of the screen-space shadow texture.
//
// Main thread only.

class RenderTexture;

// "SHADOWS_OFF" on, the six others off.
void DisableShadowKeywords();
// lightKind 0 spot, 1 directional, 2 point; shadowType 0 none, 1 hard, 2 soft.
void ApplyShadowKeywords(int lightKind, int shadowType, bool collectedOnScreen, bool softAllowed);
bool DeviceCanRenderShadows();
bool SoftShadowsAllowed();
// The screen-space blur scale of a window of that size: 1 below 640 × 480 pixels, else
// min(2, (w ÷ 640) × (h ÷ 480)).
float ScreenSpaceShadowBlurScale(float windowWidth, float windowHeight);
// The eight blur directions.
const float (&GetShadowBlurDirections())[8][2];
// Returns the blurred temporary texture and gives the input back to the pool.
RenderTexture* BlurScreenSpaceShadows(RenderTexture* screenShadows, int blurKind, float farPlane, float softness,
                                      float softnessFade);
