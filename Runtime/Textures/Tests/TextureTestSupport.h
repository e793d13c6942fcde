/*
 * Gives tests a concrete texture whose size is set by hand, so the shared base code can run
 * without pixel data. Make registers the class on its first call and then produces an instance;
 * SetSize stores a size that the base reads back through the virtual getters.
 */
#pragma once
// A texture kind for the tests of the texture base (class id 205): two-dimensional, without mip
// maps, with a size the test chooses.

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture.h"

class TestTexture : public Texture
{
public:
    static constexpr int kClassID = 205;
    TestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }

    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
        // Both members must be set before this, because the base reads them through GetGLWidth and
        // GetGLHeight; a size of 4 by 2 gives texel sizes 0.25 and 0.5.
        UpdateTexelSize();
    }

    static void RegisterClass()
    {
        // The base gets its record first, since the registration below names it as the parent.
        if (Object::ClassIDToClassRecord(Texture::kClassID) == nullptr)
            Texture::RegisterClass();
        Object::RegisterClassInfo(kClassID, Texture::kClassID, "TestTexture", sizeof(TestTexture),
                                  &ProduceObjectOfClass<TestTexture>, false);
    }

    // A new test texture (destroy it with Object::DestroySingleObject).
    static TestTexture* Make()
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            Texture::RegisterClassID();
            RegisterClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
        return static_cast<TestTexture*>(Object::Produce(kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    }

private:
    int m_Width = 0;
    int m_Height = 0;
};
