#pragma once
// The shadow keywords ("SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE",
// "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE") through which shaders choose their
// shadow-receiving variant, whether the device can render shadows and soft shadows are allowed,
// and the blur of the screen-space shadow texture.
//
// Main thread only.

class Material;
class RenderTexture;

// The shadow keyword indices and the property id of "_ShadowProjectionParams", made once at
// start-up (InitializeShadowKeywordIds, from the light class's start-up) and made again when the
// name maps were cleaned up since.
struct ShadowKeywordIds
{
    int shadowsOff = -1;
    int shadowsDepth = -1;
    int shadowsScreen = -1;
    int shadowsCube = -1;
    int shadowsSoft = -1;
    int shadowsSplitSpheres = -1;
    int shadowsNative = -1;
    int shadowProjectionParams = -1;
};
void InitializeShadowKeywordIds();
const ShadowKeywordIds& GetShadowKeywordIds();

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
// The blur's "_BlurOffsets0" .. "_BlurOffsets7": direction i × softness × screen scale × texel size.
void ComputeShadowBlurOffsets(float softness, float screenScale, float texelSizeX, float texelSizeY,
                              float outOffsets[8][4]);
// The rotated blur's material when its shader runs on this device (softness × 0.8), else the plain
// blur's; null when neither shader is found. The materials are made on first use and kept.
Material* ChooseShadowBlurMaterial(float& inOutSoftness);
// Returns the blurred temporary texture and gives the input back to the pool.
RenderTexture* BlurScreenSpaceShadows(RenderTexture* screenShadows, int blurKind, float farPlane, float softness,
                                      float softnessFade);
