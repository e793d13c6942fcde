#pragma once
// The engine's built-in textures: small textures that no asset provides, made once procedurally
// when the engine's classes are initialised (the render settings' post-initialisation, or the
// graphics start-up), as hidden texture objects (hide flags 13):
//
//   white, black, gray (127), bump (127, 127, 255, 127)   4 × 4 RGBA32
//   red (255, 0, 0, 0)                                    4 × 4 RGBA32 with mip maps
//   grayscale ramp                                        256 × 2 RGBA32, every byte of (x, y) = x; clamped
//   falloff                                               64 × 64 Alpha8: 1 - min(1, dx² + dy²) from the
//                                                         centre, in units of half the size; clamped
//   attenuation                                           1024 × 1: LightAttenuationCurve(x / 1024), in 16 bits
//                                                         (AlphaLum16, the alpha byte the high one) where the
//                                                         device takes that format, else Alpha8; clamped
//   random rotation                                       16 × 16 RGBA32: (cos, -sin, sin, cos) of an angle
//                                                         from a fixed-seed xorshift128 generator, as bytes
//   default 2D                                            16 × 16 RGBA32, every byte 128
//   default volume                                        1 × 1 × 1 RGBA32, 128 (only with volume textures)
//   default cube                                          1 × 1 faces RGBA32, 128; clamped
//   dither mask                                           4 × 4 × 16 Alpha8 ordered-dither slices for
//                                                         level-of-detail cross-fades, point filtered (only
//                                                         with volume textures)
//
// The shader-visible ones are bound to the device's 14 built-in texture properties (with their
// "_TexelSize" vectors): "white", "black", "red", "gray"/"grey", "grayscaleRamp"/"greyscaleRamp",
// "bump", the four lightmap slots (black), "_DitherMaskLOD" and "orvel_RandomRotation16". The
// default texture of each dimension fills texture properties that have no texture. Point lights
// bind the attenuation texture as their light texture, halos and spot lights without a cookie the
// falloff texture.
//
// InitBuiltinTextures also registers the textures' side of the shader runtime
// (Quillan::SetTextureCalls: describing a texture, its user list, the default textures);
// CleanupBuiltinTextures unregisters it and destroys the textures (engine shut-down, and tests).
//
// Main thread only.

#include <cstdint>

class Texture2D;

// Registers the texture calls and makes the built-in textures on the current device, then binds
// them (SetBuiltinTextureParams). Without a device nothing is made (a later call with a device
// makes them); once made, a repeated call makes nothing. A device without volume textures gets no
// default volume texture and no dither mask.
void InitBuiltinTextures();
// Binds the built-in textures to the device's built-in texture properties and writes each
// property's texel-size vector (1 / width, 1 / height, width, height). Nothing before they exist.
void SetBuiltinTextureParams();
// Unregisters the texture calls, clears the device's built-in texture properties and destroys the
// textures that are still alive. Harmless to repeat.
void CleanupBuiltinTextures();

// The device texture id of the default texture of a dimension: 2 (and 5, any) the 2D texture, 3 the
// volume texture, 4 the cube map; 0 for dimensions 0 and 1, for one that was not made, and before
// InitBuiltinTextures or without a device. A dimension outside 0..5 is reported and answers 0.
int32_t GetDefaultTextureIDForDimension(int dimension);

// The texture objects (null before InitBuiltinTextures or once destroyed).
Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
Texture2D* GetLightAttenuationTexture2D();
Texture2D* GetBuiltinFalloffTexture2D();
// The black texture's device id (0 before InitBuiltinTextures).
int32_t GetBuiltinBlackTextureID();

inline constexpr int kLightAttenuationTextureWidth = 1024;
inline constexpr int kHaloFalloffTextureSize = 64;

// The light falloff curve, d a squared distance divided by the squared range: 1 / (1 + 25 d),
// faded linearly to 0 between 0.64 and 1, 0 beyond 1 (and for d < 0: 1).
float LightAttenuationCurve(float d);
// The device texture id of the attenuation texture, or 0 before InitBuiltinTextures or without a
// device.
int32_t GetLightAttenuationTexture();
// The device texture id of the falloff texture, or 0 before InitBuiltinTextures or without a
// device.
int32_t GetBuiltinFalloffTexture();
// The falloff value at a texel (x, y) of the falloff texture, 0..255 (what the texture holds).
uint8_t HaloFalloffTexel(int x, int y);
// The texture a lightmap entry shows for a missing second or third map: the black texture of the
// device's lightmap slots. 0 before InitBuiltinTextures or without a device.
int32_t GetDefaultLightmapTexture();

// The random generator of the random-rotation texture: xorshift128 with the fixed seed (x, y, z, w)
// = (0, 1, 1812433254, 1900727103). Next returns the new w.
struct BuiltinTextureRandom
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;
    uint32_t Next();
};
// The bytes (c, n, s, c) of a random-rotation texel for a generator value.
void RandomRotationTexel(uint32_t random, uint8_t outTexel[4]);
// The dither mask's byte j (row × 4 + column) of slice 0..15.
uint8_t DitherMaskTexel(int slice, int j);
