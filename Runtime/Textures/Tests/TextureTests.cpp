// The global anisotropy limits and how they clamp a texture's anisotropy.
#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Textures/Texture.h"

namespace
{
struct LimitsRestorer
{
    int min = 0, max = 0;
    LimitsRestorer() { Texture::GetAnisoLimits(min, max); }
    ~LimitsRestorer() { Texture::SetAnisoLimits(min, max); }
};

TEST(TextureAnisoLimits, OutOfRangeLimitsAreReportedAndClampedAndClampTheAppliedAniso)
{
    const LimitsRestorer restore;
    {
        CapturedReports reports;
        Texture::SetAnisoLimits(0, 20);
        EXPECT_TRUE(reports.Contains("gUserMinAniso < 1")) << reports.Text();
        EXPECT_TRUE(reports.Contains("gUserMaxAniso > 16")) << reports.Text();
    }
    int min = 0, max = 0;
    Texture::GetAnisoLimits(min, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 16);

    Texture::SetAnisoLimits(9, 16);
    GLTextureSettings settings;
    struct Case
    {
        int filter, aniso, applied;
    };
    for (const Case c : {Case{1, 4, 9}, Case{1, 12, 12}, Case{2, 0, 1}, Case{0, 12, 1}})
    {
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        EXPECT_EQ(settings.GetAppliedAniso(), c.applied) << c.filter << " " << c.aniso;
    }
    Texture::SetAnisoLimits(16, 4);
    Texture::GetAnisoLimits(min, max);
    EXPECT_EQ(min, 4) << "a minimum above the maximum is lowered to it";
}
} // namespace
