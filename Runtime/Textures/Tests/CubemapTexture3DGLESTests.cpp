// Cube maps and volume textures on the real Mesa device (ES 3.0, headless): each face's texels
// and each slice's texels read back through a framebuffer, and the GL textures gone once the
// textures are destroyed.
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include <cstring>
#include <vector>

#include "Runtime/GraphicsDevice/GLES/Tests/TextureReadbackTestSupport.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"
#include "Runtime/Textures/Tests/TextureGLESTestSupport.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Makes an object of class T, registering the class on first use. The caller owns the result and
// must end it with Object::DestroySingleObject.
template <class T>
T* ProduceRegistered()
{
    EnsureTexture2DRegistered();
    // Class records outlast a single test, so registration is done only when no record exists yet.
    if (Object::ClassIDToClassRecord(T::kClassID) == nullptr)
    {
        RegisterClassCallbacks(T::kClassID, &T::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallClassCleanupFunctions();
    }
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

using CubeAndVolumeOnGLES = GLES30DeviceTest;

TEST_F(CubeAndVolumeOnGLES, EachCubeFaceReachesItsFaceOfTheGLCube)
{
    Cubemap* cube = ProduceRegistered<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, Texture2D::kMipMapFlag));
    // Each face gets a colour of its own, so swapped faces show up: face 3 is 120, 165, 7, 255. Up
    // to face 5 (200, 105) the values fit in a byte.
    for (int face = 0; face < 6; ++face)
    {
        uint8_t* data = cube->GetFaceData(face);
        for (int texel = 0; texel < 64; ++texel)
        {
            const uint8_t rgba[4] = {static_cast<uint8_t>(40 * face), static_cast<uint8_t>(255 - 30 * face), 7, 255};
            std::memcpy(data + texel * 4, rgba, 4);
        }
    }
    cube->Apply(true, false);
    ASSERT_TRUE(cube->IsUploaded());
    // Looked up while the cube exists, because the name is needed after its destruction to ask GL
    // about it.
    const unsigned name = GLNameOf(cube->GetTextureID());
    ASSERT_NE(name, 0u);
    // The six face targets have consecutive values in GL, so adding the face number to the first
    // selects each in order.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 1, 1),
                  (std::vector<uint8_t>{static_cast<uint8_t>(40 * face), static_cast<uint8_t>(255 - 30 * face), 7, 255}))
            << "face " << face;
    Object::DestroySingleObject(cube);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(CubeAndVolumeOnGLES, EachVolumeSliceReachesItsLayerOfTheGL3DTexture)
{
    // Without the capability the upload below would be turned down.
    ASSERT_TRUE(gGraphicsCaps.textures3D) << "the ES 3.0 device has volume textures";
    Texture3D* volume = ProduceRegistered<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, false));
    for (int slice = 0; slice < 4; ++slice)
        for (int texel = 0; texel < 16; ++texel)
        {
            // Slice 2 is 120, 20, 198, 255. A slice has 16 texels, so its texel 3 starts at byte
            // (2 x 16 + 3) x 4 = 140.
            const uint8_t rgba[4] = {static_cast<uint8_t>(60 * slice), 20, static_cast<uint8_t>(200 - slice), 255};
            std::memcpy(volume->GetImageData() + (slice * 16 + texel) * 4, rgba, 4);
        }
    ASSERT_TRUE(volume->UploadTexture(false));
    const unsigned name = GLNameOf(volume->GetTextureID());
    ASSERT_NE(name, 0u);
    for (int slice = 0; slice < 4; ++slice)
        EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_3D, 0, 1, 1, slice),
                  (std::vector<uint8_t>{static_cast<uint8_t>(60 * slice), 20, static_cast<uint8_t>(200 - slice), 255}))
            << "slice " << slice;
    Object::DestroySingleObject(volume);
    EXPECT_FALSE(glIsTexture(name));
}
} // namespace
