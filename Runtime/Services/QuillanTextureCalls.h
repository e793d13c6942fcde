#pragma once
// What the shader language's texture environments ask of the textures, which live above it;
// registered by the built-in textures at start-up (unregistered: no user lists, default texture 0).

#include <cstdint>

class Texture;

namespace Quillan
{
class TexEnv;

// What a texture environment reads of a texture when it is assigned.
struct TexEnvTextureInfo
{
    int32_t textureID = 0;  // device texture id
    int32_t dimension = 2;  // 2 2D, 3 3D, 4 cube
    float uvScale[2] = {1.0f, 1.0f};
    float mipBias = 0.0f;
    float texelSize[2] = {1.0f, 1.0f}; // 1/width, 1/height (the second negative when flipped)
    int32_t deviceWidth = 0;
    int32_t deviceHeight = 0;
};
struct TextureCalls
{
    void (*describe)(const Texture& texture, TexEnvTextureInfo& info) = nullptr;
    // Enters the environment in the texture's user list and answers its index there.
    int (*addTexEnvUser)(Texture& texture, TexEnv* user) = nullptr;
    // Takes the environment at that index out of the list (the texture tells a moved user its new
    // index through TexEnv::SetTextureUserIndex).
    void (*removeTexEnvUser)(Texture& texture, int index) = nullptr;
    // The device texture id of the default texture of a dimension (2, 3 or 4), made once; 0 when
    // there is none.
    int32_t (*defaultTextureForDimension)(int dimension) = nullptr;
};
void SetTextureCalls(const TextureCalls* calls);
const TextureCalls* GetTextureCalls();
} // namespace Quillan
