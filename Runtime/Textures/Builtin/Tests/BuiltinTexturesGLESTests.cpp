// The default textures on the real Mesa device (ES 3.0, headless): each dimension's texture holds
// its mid-grey texels on the GPU, and clean-up deletes them there.
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include <vector>

#include "Runtime/GraphicsDevice/GLES/Tests/TextureReadbackTestSupport.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

namespace
{
class BuiltinTexturesOnGLES : public GLES30DeviceTest
{
protected:
    void TearDown() override
    {
        // The clean-up runs before the base tear-down so that the deletions still reach the device
        // the textures were made on.
        CleanupBuiltinTextures();
        GLES30DeviceTest::TearDown();
    }
};

TEST_F(BuiltinTexturesOnGLES, EachDefaultTextureHoldsMidGreyOnTheGPUAndCleanUpDeletesIt)
{
    // Without volume textures dimension 3 would answer id 0 and its case below could not hold.
    ASSERT_TRUE(gGraphicsCaps.textures3D);
    {
        CapturedReports reports;
        InitBuiltinTextures();
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    const std::vector<uint8_t> grey = {128, 128, 128, 128};
    const struct
    {
        int dimension;
        GLenum target;
        // The layer picks a slice of the volume; the two targets without slices pass -1.
        int layer;
    } cases[] = {{2, GL_TEXTURE_2D, -1}, {3, GL_TEXTURE_3D, 0}, {4, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, -1}};
    std::vector<unsigned> names;
    for (const auto& c : cases)
    {
        const TextureID texture(GetDefaultTextureIDForDimension(c.dimension));
        // The GL names are fetched now and kept, because after the clean-up the default ids answer
        // 0.
        const unsigned name = static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
        ASSERT_NE(name, 0u) << "dimension " << c.dimension << " has no GL texture";
        // One texel is read back, four bytes, even from the 16 × 16 2D texture.
        EXPECT_EQ(ReadTextureLevel(name, c.target, 0, 1, 1, c.layer), grey) << "dimension " << c.dimension;
        names.push_back(name);
    }
    CleanupBuiltinTextures();
    // glIsTexture needs the context, so this is asked before the tear-down.
    for (const unsigned name : names)
        EXPECT_FALSE(glIsTexture(name)) << name;
}
} // namespace
