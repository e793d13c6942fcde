#pragma once
// What the tests of lights and render settings share: the light and render-settings classes with
// the scene classes, two small texture kinds to use as cookies (a 2D texture under the Texture2D
// class id and a cube map under the Cubemap class id, both of a size the test chooses), and a
// device that records the fixed-function light calls.
//
// EnsureLightTestClassesRegistered registers them once per process, after the camera tests'
// classes (so that a program holding both registers each class once).

#include <vector>

#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture.h"

class LightTestTexture : public Texture
{
public:
    LightTestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    bool HasMipMap() const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
        UpdateTexelSize();
    }

private:
    int m_Width = 16;
    int m_Height = 16;
};

class LightTest2DTexture : public LightTestTexture
{
public:
    static constexpr int kClassID = kTexture2DClassID;
    LightTest2DTexture(MemoryLabel label, ObjectCreationMode mode) : LightTestTexture(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    int GetDimension() const override { return 2; }
    static void RegisterClass()
    {
        Object::RegisterClassInfo(kClassID, Texture::kClassID, "Texture2D", sizeof(LightTest2DTexture),
                                  &ProduceObjectOfClass<LightTest2DTexture>, false);
    }
};

class LightTestCubemap : public LightTestTexture
{
public:
    static constexpr int kClassID = kCubemapClassID;
    LightTestCubemap(MemoryLabel label, ObjectCreationMode mode) : LightTestTexture(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    int GetDimension() const override { return 4; }
    static void RegisterClass()
    {
        Object::RegisterClassInfo(kClassID, Texture::kClassID, "Cubemap", sizeof(LightTestCubemap),
                                  &ProduceObjectOfClass<LightTestCubemap>, false);
    }
};

// A null device that keeps the fixed-function light calls (SetLight also fills the built-ins, as
// the null device does).
class LightRecordingDevice : public GfxNullDevice
{
public:
    struct SetLightCall
    {
        int index;
        VertexLightDesc light;
    };
    void SetLight(int index, const VertexLightDesc& light) override
    {
        setLightCalls.push_back({index, light});
        GfxNullDevice::SetLight(index, light);
    }
    void DisableLights(int startIndex) override { disableLightsCalls.push_back(startIndex); }

    std::vector<SetLightCall> setLightCalls;
    std::vector<int> disableLightsCalls;
};

// Light (108), RenderSettings (104) with their bases, the scene classes, the two texture kinds and
// the flare asset; once per process. Runs no class init: fixtures call Light::InitializeClass and
// RenderSettings::InitializeClass (the light manager) themselves and clean up after.
void EnsureLightTestClassesRegistered();
// A texture of the kind (LightTest2DTexture or LightTestCubemap) and size; destroy it with
// Object::DestroySingleObject.
LightTestTexture* NewLightTestTexture(int classID, int width, int height);
