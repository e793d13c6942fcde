#pragma once
// The engine's built-in textures: so far the default texture of each dimension, which a texture
// property without a texture shows (a mid-grey, opaque texel block: 16 x 16 for 2D, 1 x 1 x 1 for
// a volume, 1 x 1 per face for a cube map). They are made straight on the graphics device, once,
// as device texture ids with their sampling settings set. Small solid 2D textures are bound to the
// device's built-in texture properties: "white", "black", "red", "bump" (a flat normal), the
// lightmap slots (black) and "gray"/"grey" (the mid-grey default), so that a texture property whose
// default names one of them (`_MainTex ("Base", 2D) = "white" {}`) samples that colour while no
// texture is assigned.
//
// Two lighting lookups are made with them:
// - the light attenuation texture: kLightAttenuationTextureWidth x 1 texels of one alpha byte,
//   texel i holding LightAttenuationCurve at u = (i + 0.5) / width, where u is the squared
//   distance to the light divided by its squared range; clamped, bilinear. Point lights bind it
//   as their light texture and the render settings as "_LightTextureB0"; shaders read alpha.
// - the halo falloff texture: kHaloFalloffTextureSize square texels of one alpha byte, a radial
//   glow that is 1 at the centre and 0 at the rim: with r the distance from the centre in units of
//   half the texture, alpha = (1 - r^2)^2 for r < 1, else 0 (smooth at both ends, so that halos show
//   no ring at the rim); clamped, bilinear. Halos draw with it while the scene names no texture.
//
// InitBuiltinTextures also registers the textures' side of the shader runtime
// (Quillan::SetTextureCalls: describing a texture, its user list, the default textures);
// CleanupBuiltinTextures unregisters it and frees the device textures.
//
// Main thread only.

#include <cstdint>

// Registers the texture calls and makes the default textures on the current device. Without a
// device nothing is made (a later call with a device makes them); once made, a repeated call makes
// nothing. A device without volume textures gets no default volume texture.
void InitBuiltinTextures();
// Unregisters the texture calls and deletes the default textures on the current device. Harmless
// to repeat.
void CleanupBuiltinTextures();
// The device texture id of the default texture of a dimension: 2 (and 5, any) the 2D texture, 3 the
// volume texture, 4 the cube map; 0 for dimensions 0 and 1, for one that was not made, and before
// InitBuiltinTextures or without a device. A dimension outside 0..5 is reported and answers 0.
int32_t GetDefaultTextureForDimension(int dimension);

inline constexpr int kLightAttenuationTextureWidth = 1024;
inline constexpr int kHaloFalloffTextureSize = 64;

// The light falloff curve, d a squared distance divided by the squared range: 1 / (1 + 25 d),
// faded linearly to 0 between 0.64 and 1, 0 beyond 1 (and for d < 0: 1).
float LightAttenuationCurve(float d);
// The device texture id of the attenuation texture, or 0 before InitBuiltinTextures or without a
// device.
int32_t GetLightAttenuationTexture();
// The device texture id of the halo falloff texture, or 0 before InitBuiltinTextures or without a
// device.
int32_t GetBuiltinFalloffTexture();
// The falloff value at a texel (x, y) of the falloff texture, 0..255 (what the texture holds).
uint8_t HaloFalloffTexel(int x, int y);
// The texture a lightmap entry shows for a missing second or third map: the black texture of the
// device's lightmap slots. 0 before InitBuiltinTextures or without a device.
int32_t GetDefaultLightmapTexture();
