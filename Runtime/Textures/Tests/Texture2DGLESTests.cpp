// Texture2D on the real Mesa device (ES 3.0, headless): the uploaded texels read back through a
// framebuffer for each uncompressed format the device can attach, the padded copy where the
// device is told it needs powers of two, and the GL textures gone once the texture is destroyed.
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include <vector>

#include "Runtime/GraphicsDevice/GLES/Tests/TextureReadbackTestSupport.h"
#include "Runtime/Textures/Tests/Texture2DTestSupport.h"
#include "Runtime/Textures/Tests/TextureGLESTestSupport.h"

namespace
{
using Texture2DOnGLES = GLES30DeviceTest;

TEST_F(Texture2DOnGLES, EachFormatsTexelsReachTheGPU)
{
    const std::vector<uint8_t> pattern = MakeTexelPattern(4, 2);
    const struct
    {
        int format;
        bool opaque;
    } cases[] = {{kTexFormatRGBA32, false}, {kTexFormatARGB32, false}, {kTexFormatRGB24, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        Texture2D* texture = ProduceTexture2D();
        ASSERT_TRUE(texture->InitTexture(4, 2, c.format, Texture2D::kMipMapFlag));
        ASSERT_TRUE(texture->SetPixels32(0, pattern.data(), 8));
        {
            CapturedReports quiet; // ARGB32 is converted by the device, with its warning
            texture->Apply(true, false);
        }
        const unsigned name = GLNameOf(texture->GetTextureID());
        ASSERT_NE(name, 0u);
        std::vector<uint8_t> expected = pattern;
        if (c.opaque)
            for (size_t at = 3; at < expected.size(); at += 4)
                expected[at] = 255;
        EXPECT_EQ(ReadTextureLevel(name, GL_TEXTURE_2D, 0, 4, 2), expected);
        Object::DestroySingleObject(texture);
        EXPECT_FALSE(glIsTexture(name));
    }
}

// The device told that it takes sizes other than powers of two only without mip maps: a 3 x 3
// mip-mapped texture lives as 4 x 4 stretched, with a padded unscaled copy beside it.
TEST_F(Texture2DOnGLES, APaddedCopyHoldsThePictureWithItsEdgesRepeated)
{
    gGraphicsCaps.npotTextures = 1;
    const std::vector<uint8_t> pattern = MakeTexelPattern(3, 3);
    Texture2D* texture = ProduceTexture2D();
    ASSERT_TRUE(texture->InitTexture(3, 3, kTexFormatRGBA32, Texture2D::kMipMapFlag));
    ASSERT_TRUE(texture->SetPixels32(0, pattern.data(), 9));
    texture->Apply(true, false);
    ASSERT_TRUE(texture->IsUnscaledUploaded());
    const unsigned main = GLNameOf(texture->GetTextureID());
    const unsigned unscaled = GLNameOf(texture->GetUnscaledTextureID());
    ASSERT_NE(main, 0u);
    ASSERT_NE(unscaled, 0u);
    ASSERT_NE(main, unscaled);
    const std::vector<uint8_t> padded = ReadTextureLevel(unscaled, GL_TEXTURE_2D, 0, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_EQ(padded[(y * 4 + x) * 4 + channel], pattern[(std::min(y, 2) * 3 + std::min(x, 2)) * 4 + channel])
                    << x << ", " << y << " channel " << channel;
    const std::vector<uint8_t> stretched = ReadTextureLevel(main, GL_TEXTURE_2D, 0, 4, 4);
    EXPECT_EQ(std::vector<uint8_t>(stretched.begin(), stretched.begin() + 4), std::vector<uint8_t>(pattern.begin(), pattern.begin() + 4));
    Object::DestroySingleObject(texture);
    EXPECT_FALSE(glIsTexture(main));
    EXPECT_FALSE(glIsTexture(unscaled));
}
} // namespace
