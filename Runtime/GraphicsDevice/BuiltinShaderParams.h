#pragma once
// The names of the built-in shader parameters and their indices. Five tables, each sorted by name
// (byte-wise) for lookup: per-object matrices and vectors (set per draw by the device, kept in a
// program's builtinSlots), and the built-in vectors, matrices and textures of BuiltinParamValues
// (which the property-name ids address). The vector and matrix tables also hold aliases (the
// glstate_light names, orvel_World2Shadow*); a name's canonical form is the first in index order.
//
// InitBuiltinParamNames builds the tables and registers them with FastPropertyName (through
// SetBuiltinShaderParameters), so that a built-in name gets its 0x40000000 / 0x80000000 /
// 0xC0000000 id. The tables are built once per process, at static initialisation of this
// library, and RegisterBuiltinShaderParameters may be called again to re-register them after a
// test removed them. Lookups are exact and case-sensitive.

enum BuiltinShaderMatrixParam
{
    kShaderInstanceMatMVP = 0,
    kShaderInstanceMatMV,
    kShaderInstanceMatM,
    kShaderInstanceMatInvM,
    kShaderInstanceMatTransMV,
    kShaderInstanceMatInvTransMV,
    kShaderInstanceMatTexture0,
    kShaderInstanceMatTexture7 = kShaderInstanceMatTexture0 + 7,
    kShaderInstanceMatNormalMatrix,
    kShaderInstanceMatCount // 15
};

enum BuiltinShaderInstanceVectorParam
{
    kShaderInstanceVecScale = 0,
    kShaderInstanceVecCount
};

enum BuiltinShaderVectorParam
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecLightModelAmbient = 32,
    kShaderVecWorldSpaceLightPos0,
    kShaderVecLightColor0Forward, // _LightColor0
    kShaderVecWorldSpaceCameraPos,
    kShaderVecProjectionParams,
    kShaderVecScreenParams,
    kShaderVecZBufferParams,
    kShaderVecLightPositionRange,
    kShaderVecOrvelAmbient,
    kShaderVecLightmapFade,
    kShaderVecShadowOffsets0,
    kShaderVecLightShadowData = kShaderVecShadowOffsets0 + 4,
    kShaderVecLightShadowBias,
    kShaderVecLightSplitsNear,
    kShaderVecLightSplitsFar,
    kShaderVecShadowSplitSpheres0,
    kShaderVecShadowSplitSqRadii = kShaderVecShadowSplitSpheres0 + 4,
    kShaderVecShadowFadeCenterAndType,
    kShaderVecSHAr,
    kShaderVecSHAg,
    kShaderVecSHAb,
    kShaderVecSHBr,
    kShaderVecSHBg,
    kShaderVecSHBb,
    kShaderVecSHC,
    kShaderVecTime,
    kShaderVecSinTime,
    kShaderVecCosTime,
    kShaderVecPiTime,
    kShaderVecDeltaTime,
    kShaderVec4LightPosX0,
    kShaderVec4LightPosY0,
    kShaderVec4LightPosZ0,
    kShaderVec4LightAtten0,
    kShaderVecLightmapST,
    kShaderVecFogStart,
    kShaderVecFogEnd,
    kShaderVecFogDensity,
    kShaderVecFogColor,
    kShaderVecColorSpaceGrey,
    kShaderVecNPOTScale,
    kShaderVecCameraWorldClipPlanes0,
    kShaderVecWhiteTexelSize = kShaderVecCameraWorldClipPlanes0 + 6, // first of the 16 texel sizes (85)
    kShaderVecRandomRotation16TexelSize = kShaderVecWhiteTexelSize + 15, // 100
    kShaderVecFFColor, // 101
    kShaderVecFFTextureEnvColor0, // 102-109
    kShaderVecFFMatEmission = kShaderVecFFTextureEnvColor0 + 8, // 110
    kShaderVecFFMatAmbient,
    kShaderVecFFMatDiffuse,
    kShaderVecFFMatSpecular,
    kShaderVecFFMatShininess,
    kShaderVecFFAlphaTestRef, // 115
    kShaderVecFFFogColor, // 116
    kShaderVecFFFogParams, // 117
    kShaderVecCount // 118
};
static_assert(kShaderVecWhiteTexelSize == 85 && kShaderVecFFColor == 101 && kShaderVecCount == 118,
              "built-in vector indices are fixed");

enum BuiltinShaderMatrixGlobalParam
{
    kShaderMatView = 0,
    kShaderMatProj,
    kShaderMatViewProj,
    kShaderMatWorldToCamera,
    kShaderMatCameraToWorld,
    kShaderMatWorldToShadow,
    kShaderMatWorldToShadow1,
    kShaderMatWorldToShadow2,
    kShaderMatWorldToShadow3,
    kShaderMatLightmapMatrix,
    kShaderMatProjector,
    kShaderMatProjectorDistance,
    kShaderMatProjectorClip,
    kShaderMatGUIClip,
    kShaderMatLightMatrix,
    kShaderMatCount // 15
};

enum BuiltinShaderTexEnvParam
{
    kShaderTexEnvWhite = 0,
    kShaderTexEnvBlack,
    kShaderTexEnvRed,
    kShaderTexEnvGray,
    kShaderTexEnvGrey,
    kShaderTexEnvGrayscaleRamp,
    kShaderTexEnvGreyscaleRamp,
    kShaderTexEnvBump,
    kShaderTexEnvLightmap,
    kShaderTexEnvOrvelLightmap,
    kShaderTexEnvOrvelLightmapInd,
    kShaderTexEnvOrvelLightmapThird,
    kShaderTexEnvDitherMaskLOD,
    kShaderTexEnvRandomRotation16,
    kShaderTexEnvCount // 14
};

// Builds the five tables (once) and registers them with the property names.
void InitBuiltinParamNames();
// Frees the tables and removes the registration; InitBuiltinParamNames builds them again.
void CleanupBuiltinParamNames();
// Registers the tables with FastPropertyName (builds them first when needed).
void RegisterBuiltinShaderParameters();

// True and the index when name is in the table (aliases included).
bool FindBuiltinInstanceMatrix(const char* name, int& index);
bool FindBuiltinInstanceVector(const char* name, int& index);
bool FindBuiltinVector(const char* name, int& index);
bool FindBuiltinMatrix(const char* name, int& index);
bool FindBuiltinTexture(const char* name, int& index);

// The canonical name of an index, or null out of range.
const char* GetBuiltinInstanceMatrixName(int index);
const char* GetBuiltinInstanceVectorName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTextureName(int index);
