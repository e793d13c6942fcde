// The user list of a texture: the texture environments that show it, how they leave it, and the
// mip-map bias, UV scale and texel size that reach them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Tests/TextureTestSupport.h"

namespace
{
using Quillan::TexEnv;

class TextureUsers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Quillan::InitializeQuillanRuntime();
        InitBuiltinTextures(); // no device: registers the texture calls only
        m_Texture = TestTexture::Make();
        m_Other = TestTexture::Make();
    }
    void TearDown() override
    {
        DestroyTexture(m_Texture);
        DestroyTexture(m_Other);
        CleanupBuiltinTextures();
        Quillan::CleanupQuillanRuntime();
    }

    static void DestroyTexture(TestTexture*& texture)
    {
        if (texture != nullptr)
            Object::DestroySingleObject(texture);
        texture = nullptr;
    }
    static void Bind(TexEnv& env, Texture& texture) { env.SetTexture(texture.GetTextureID(), 2, &texture, nullptr); }

    // users[i] is at index i and points back at the texture.
    static void ExpectConsistent(const Texture& texture)
    {
        for (int i = 0; i < texture.GetTexEnvUserCount(); ++i)
        {
            EXPECT_EQ(texture.GetTexEnvUser(i)->GetTextureUserIndex(), i);
            EXPECT_EQ(texture.GetTexEnvUser(i)->GetTexture(), &texture);
        }
    }

    TestTexture* m_Texture = nullptr;
    TestTexture* m_Other = nullptr;
};

TEST_F(TextureUsers, LeavingFromTheMiddleMovesTheLastUserIntoTheSlotAndTellsItItsIndex)
{
    auto a = std::make_unique<TexEnv>();
    auto b = std::make_unique<TexEnv>();
    auto c = std::make_unique<TexEnv>();
    for (TexEnv* env : {a.get(), b.get(), c.get()})
        Bind(*env, *m_Texture);
    ASSERT_EQ(m_Texture->GetTexEnvUserCount(), 3);
    EXPECT_EQ(c->GetTextureUserIndex(), 2);
    Bind(*a, *m_Texture); // the same texture again: still one entry
    EXPECT_EQ(m_Texture->GetTexEnvUserCount(), 3);
    ExpectConsistent(*m_Texture);

    // b is now in the middle; its destructor leaves the list and the last user takes its slot.
    ASSERT_EQ(b->GetTextureUserIndex(), 1);
    TexEnv* last = m_Texture->GetTexEnvUser(2);
    b.reset();
    ASSERT_EQ(m_Texture->GetTexEnvUserCount(), 2);
    EXPECT_EQ(m_Texture->GetTexEnvUser(1), last);
    EXPECT_EQ(last->GetTextureUserIndex(), 1);
    ExpectConsistent(*m_Texture);

    Bind(*a, *m_Other); // moving to another texture leaves the first one's list
    ASSERT_EQ(m_Texture->GetTexEnvUserCount(), 1);
    EXPECT_EQ(m_Texture->GetTexEnvUser(0), c.get());
    EXPECT_EQ(m_Other->GetTexEnvUserCount(), 1);
    EXPECT_EQ(a->GetTexture(), m_Other);
    ExpectConsistent(*m_Texture);
    ExpectConsistent(*m_Other);

    // Removing the last user needs no move.
    m_Texture->RemoveTexEnvUser(0);
    EXPECT_EQ(m_Texture->GetTexEnvUserCount(), 0);
    EXPECT_EQ(c->GetTexture(), nullptr);
    EXPECT_EQ(c->GetTextureUserIndex(), -1);
}

TEST_F(TextureUsers, AnIndexOutsideTheListIsReportedAndRemovesNothing)
{
    TexEnv env;
    Bind(env, *m_Texture);
    for (const int index : {-1, 1, 7})
    {
        CapturedReports reports;
        m_Texture->RemoveTexEnvUser(index);
        EXPECT_TRUE(reports.Contains("no texture environment at user index " + std::to_string(index))) << reports.Text();
    }
    EXPECT_EQ(m_Texture->GetTexEnvUserCount(), 1);
    EXPECT_EQ(env.GetTexture(), m_Texture);
}

TEST_F(TextureUsers, MipBiasAndUVScaleReachEveryUserAndNewUsersTakeTheCurrentValues)
{
    TexEnv a, b;
    Bind(a, *m_Texture);
    Bind(b, *m_Texture);
    m_Texture->SetMipMapBias(-0.75f);
    m_Texture->SetUVScale(0.5f, 0.25f);
    for (const TexEnv* env : {&a, &b})
    {
        EXPECT_FLOAT_EQ(env->GetMipBias(), -0.75f);
        EXPECT_FLOAT_EQ(env->GetUVScale()[0], 0.5f);
        EXPECT_FLOAT_EQ(env->GetUVScale()[1], 0.25f);
    }
    TexEnv late;
    Bind(late, *m_Texture);
    EXPECT_FLOAT_EQ(late.GetMipBias(), -0.75f);
    EXPECT_FLOAT_EQ(late.GetUVScale()[0], 0.5f);
    EXPECT_FLOAT_EQ(late.GetUVScale()[1], 0.25f);

    // A user that left hears nothing more.
    Bind(b, *m_Other);
    m_Texture->SetMipMapBias(2.0f);
    EXPECT_FLOAT_EQ(a.GetMipBias(), 2.0f);
    EXPECT_FLOAT_EQ(b.GetMipBias(), 0.0f);
}

TEST_F(TextureUsers, AUVScaleChangeKeepsTheSheetsScaleOffsetCompanionInStep)
{
    const int id = FastPropertyName("_MainTex").index;
    Quillan::PropertySheet* sheet = new Quillan::PropertySheet();
    sheet->SetTexture(id, m_Texture);
    sheet->SetTextureScale(id, 2.0f, 2.0f);
    m_Texture->SetUVScale(0.5f, 1.0f);
    const float* st = sheet->GetTexEnvEntry(id)->st;
    ASSERT_NE(st, nullptr);
    EXPECT_FLOAT_EQ(st[0], 1.0f);
    EXPECT_FLOAT_EQ(st[1], 2.0f);
    sheet->Release();
}

TEST_F(TextureUsers, DescribeAnswersTheTexturesIdSizesAndTexelSize)
{
    m_Texture->SetSize(64, 32);
    m_Texture->SetUVScale(0.5f, 1.0f);
    m_Texture->SetMipMapBias(1.5f);
    const Quillan::TextureCalls* calls = Quillan::GetTextureCalls();
    ASSERT_NE(calls, nullptr);
    Quillan::TexEnvTextureInfo info;
    calls->describe(*m_Texture, info);
    EXPECT_EQ(info.textureID, m_Texture->GetTextureID());
    EXPECT_EQ(info.dimension, 2);
    EXPECT_FLOAT_EQ(info.texelSize[0], 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(info.texelSize[1], 1.0f / 32.0f);
    EXPECT_EQ(info.deviceWidth, 64);
    EXPECT_EQ(info.deviceHeight, 32);
    EXPECT_FLOAT_EQ(info.uvScale[0], 0.5f);
    EXPECT_FLOAT_EQ(info.mipBias, 1.5f);

    // A zero size keeps the last texel size rather than dividing by zero.
    m_Texture->SetSize(0, 16);
    EXPECT_FLOAT_EQ(m_Texture->GetTexelSizeX(), 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(m_Texture->GetTexelSizeY(), 1.0f / 32.0f);
}

TEST_F(TextureUsers, ADestroyedTextureLeavesNoUserPointingAtIt)
{
    auto env = std::make_unique<TexEnv>();
    Bind(*env, *m_Texture);
    const int id = FastPropertyName("_MainTex").index;
    Quillan::PropertySheet* sheet = new Quillan::PropertySheet();
    sheet->SetTexture(id, m_Texture);
    ASSERT_EQ(m_Texture->GetTexEnvUserCount(), 2);

    DestroyTexture(m_Texture);
    EXPECT_EQ(env->GetTexture(), nullptr);
    EXPECT_EQ(env->GetTextureUserIndex(), -1);
    EXPECT_EQ(sheet->GetTexEnv(id)->GetTexture(), nullptr);
    // Both go away after the texture without reaching back into it (the sanitizer build checks).
    env.reset();
    sheet->Release();
    // And an environment that lost its texture can take a new one.
    TexEnv again;
    Bind(again, *m_Other);
    EXPECT_EQ(m_Other->GetTexEnvUserCount(), 1);
}
} // namespace
