#pragma once
// Texture2D objects for the tests: the class registered once per program, textures made through
// the class registry and destroyed by the fixture, and RGBA pixel patterns whose every texel
// differs.

#include <cstdint>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture2D.h"

inline void EnsureTexture2DRegistered()
{
    if (Object::ClassIDToClassRecord(Texture2D::kClassID) != nullptr)
        return;
    RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

inline Texture2D* ProduceTexture2D()
{
    EnsureTexture2DRegistered();
    return static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

// width × height RGBA32 texels: red = column × 16 + 1, green = row × 16 + 2, blue 200, alpha = 255 - column.
inline std::vector<uint8_t> MakeTexelPattern(int width, int height)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 16 + 1), static_cast<uint8_t>(y * 16 + 2), 200,
                                     static_cast<uint8_t>(255 - x)});
    return rgba;
}
