// The global anisotropy limits and mode, how they limit the anisotropy a texture is sent, and the
// settings' consistency clamps.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/Tests/TextureTestSupport.h"

namespace
{
// Notes the texture id and anisotropy of each SetTextureParams call, so a test can check what was
// sent after the limits were applied.
class ParamsRecordingDevice : public GfxNullDevice
{
public:
    void SetTextureParams(TextureID texture, int, int, int, int anisoLevel, bool, int) override
    {
        sent.push_back({texture.m_ID, anisoLevel});
    }
    struct Sent
    {
        int texture, aniso;
    };
    std::vector<Sent> sent;
};

// The limits and the mode are process-wide, so each test's changes are undone from the values
// saved here.
class TextureAniso : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Texture::GetAnisoLimits(m_SavedMin, m_SavedMax);
        m_SavedMode = Texture::GetAnisotropicMode();
    }
    void TearDown() override
    {
        // The mode goes back first, because forcing it overwrites the limits with the mode's own
        // pair; the saved limits are then stored over that.
        Texture::SetAnisotropicMode(m_SavedMode, true);
        Texture::SetAnisoLimits(m_SavedMin, m_SavedMax);
    }
    int m_SavedMin = 0, m_SavedMax = 0, m_SavedMode = 0;
};

TEST_F(TextureAniso, OutOfRangeLimitsAreReportedAndKeptAndLimitTheAppliedAniso)
{
    {
        CapturedReports reports;
        // Breaks both bounds in one call: the two checks are independent, so both reports must
        // appear.
        Texture::SetAnisoLimits(0, 20);
        EXPECT_TRUE(reports.Contains("gUserMinAniso < 1")) << reports.Text();
        EXPECT_TRUE(reports.Contains("gUserMaxAniso > 16")) << reports.Text();
    }
    int min = 0, max = 0;
    Texture::GetAnisoLimits(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 20) << "kept as given, so a saved pair comes back unchanged";
    {
        CapturedReports reports;
        Texture::SetAnisoLimits(1, 16);
        EXPECT_EQ(reports.Text(), "");
    }

    struct Case
    {
        int minAniso, maxAniso, filter, aniso, applied;
    };
    // A row reads minimum, maximum, filter, anisotropy, expected result. Filter 0 or anisotropy 0
    // gives 1 even under a minimum of 9. With 16..4, 2 is below 16 and becomes 16, while 20 is not
    // below 16 but above 4 and becomes 4.
    const Case cases[] = {
        {9, 16, 1, 4, 9},   {9, 16, 1, 12, 12}, {9, 16, 2, 0, 1},  {9, 16, 0, 12, 1},
        {9, 16, 1, 20, 16}, {1, 4, 2, 8, 4},    {16, 4, 1, 2, 16}, {16, 4, 1, 20, 4}, // min above max: raised first, else lowered
    };
    GLTextureSettings settings;
    for (const Case& c : cases)
    {
        Texture::SetAnisoLimits(c.minAniso, c.maxAniso);
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        EXPECT_EQ(settings.GetAppliedAniso(), c.applied) << c.minAniso << ".." << c.maxAniso << " filter " << c.filter << " aniso " << c.aniso;
    }
}

TEST_F(TextureAniso, TheModeSetsItsLimitsAndReappliesEveryTextureOnlyOnAChange)
{
    ParamsRecordingDevice device;
    // The device must be current before the texture is made, because the constructor takes the
    // texture's id from it.
    SetGfxDevice(&device);
    TestTexture* texture = TestTexture::Make();
    texture->GetSettings().m_Aniso = 1; // bilinear by default
    const int id = texture->GetTextureID();
    // Returns the anisotropies sent to this texture since the last call and empties the record, so
    // each check sees only its own step. The id filter leaves out other textures that are alive.
    auto sentToTexture = [&] {
        std::vector<int> anisos;
        for (const ParamsRecordingDevice::Sent& s : device.sent)
            if (s.texture == id)
                anisos.push_back(s.aniso);
        device.sent.clear();
        return anisos;
    };

    Texture::SetAnisotropicMode(2);
    int min = 0, max = 0;
    Texture::GetAnisoLimits(min, max);
    EXPECT_EQ(min, 9);
    EXPECT_EQ(max, 16);
    EXPECT_EQ(sentToTexture(), std::vector<int>{9}) << "forced mode raises aniso 1 to 9";

    // A pair unlike the mode's own 9..16 shows whether the next call touched the limits: the 3 has
    // to survive it.
    Texture::SetAnisoLimits(3, 5);
    Texture::SetAnisotropicMode(2);
    EXPECT_TRUE(sentToTexture().empty()) << "the same mode does nothing";
    Texture::GetAnisoLimits(min, max);
    EXPECT_EQ(min, 3);
    // Forcing sets 9..16 again before the texture is applied, so its anisotropy of 1 goes out as 9
    // and not as 3.
    Texture::SetAnisotropicMode(2, true);
    EXPECT_EQ(sentToTexture(), std::vector<int>{9}) << "unless forced";

    texture->GetSettings().m_Aniso = 8;
    // Limits 1..1 send the stored 8 as 1; mode 1 then sends 8 again, as the setting itself was
    // never altered.
    Texture::SetAnisotropicMode(0);
    EXPECT_EQ(sentToTexture(), std::vector<int>{1});
    Texture::SetAnisotropicMode(1);
    EXPECT_EQ(sentToTexture(), std::vector<int>{8});

    // The texture is destroyed while its device is still current, so that its id can be given
    // back.
    Object::DestroySingleObject(texture);
    SetGfxDevice(nullptr);
}

TEST_F(TextureAniso, TheQualityLevelReachesTexturesThroughItsHooks)
{
    const QualitySettingsHooks* before = GetQualitySettingsHooks();
    // Keeps the hooks by value for the restore at the end; having had none is kept as nullopt and
    // restored as null.
    const std::optional<QualitySettingsHooks> saved = before != nullptr ? std::optional(*before) : std::nullopt;
    Texture::InstallQualitySettingsHooks();
    const QualitySettingsHooks* hooks = GetQualitySettingsHooks();
    ASSERT_NE(hooks, nullptr);
    ASSERT_NE(hooks->setAnisoMode, nullptr);
    ASSERT_NE(hooks->setMasterTextureLimit, nullptr);
    hooks->setAnisoMode(2);
    EXPECT_EQ(Texture::GetAnisotropicMode(), 2);
    hooks->setMasterTextureLimit(3, false);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 3);
    // The fixture does not cover the texture limit, so it is put back to its start value here.
    Texture::SetMasterTextureLimit(0, false);
    Texture::RemoveQualitySettingsHooks();
    EXPECT_EQ(GetQualitySettingsHooks()->setAnisoMode, nullptr);
    SetQualitySettingsHooks(saved ? &*saved : nullptr);
}

TEST(TextureSettings, ConsistencyClampsFilterAndWrapOnly)
{
    GLTextureSettings settings;
    settings.m_FilterMode = 7;
    settings.m_WrapMode = -3;
    settings.m_Aniso = 40;
    settings.m_MipBias = -9.0f;
    settings.CheckConsistency();
    EXPECT_EQ(settings.m_FilterMode, 2);
    EXPECT_EQ(settings.m_WrapMode, 0);
    EXPECT_EQ(settings.m_Aniso, 40);
    EXPECT_EQ(settings.m_MipBias, -9.0f);
}
} // namespace
