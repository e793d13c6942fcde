// Blit on the real Mesa devices: the built-in copy ("Hidden/BlitCopy", found through the script
// mapper) copies a render texture cleared to a colour into another render texture, read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
// Runs the built-in blit from start to finish on a real GLES device, with the template argument
// choosing the GLES version. SetUp brings up the device, then the shader runtime and built-in
// textures, then a shader parsed from the built-in source, which a script mapper in the manager
// context offers under the name the blit looks for. CheckTheCopy clears two render textures to
// different colours, blits one into the other and compares the pixels. TearDown releases these
// objects while the device still exists, and afterwards puts the earlier back end back.
template <int Version>
class BlitDeviceTest : public GLESDeviceTest<Version>
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        // Both versions of the fixture run this in one process, and another suite may have
        // registered the class first, so registration happens only while the class record is
        // missing. InitializeAllClasses comes last to take in the classes added here.
        if (Object::ClassIDToClassRecord(Material::kClassID) == nullptr)
            RegisterClassCallbacks(Material::kClassID, &Material::RegisterClass, nullptr, nullptr, nullptr);
        if (Object::ClassIDToClassRecord(ScriptMapper::kClassID) == nullptr)
            ScriptMapper::RegisterClassID();
        Object::InitializeAllClasses();
    }
    void SetUp() override
    {
        m_SavedBackEnd = GetGfxBackEnd();
        RegisterGfxBackEndGLES();
        GLESDeviceTest<Version>::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here; going on would make graphics calls without a device.
        if (::testing::Test::HasFatalFailure())
            return;
        // The shader runtime and the textures' calls into it, as the player's graphics start-up makes
        // them.
        Quillan::InitializeQuillanRuntime();
        InitBuiltinTextures();
        Shader::InstallRuntimeCalls();
        m_Shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Shader->Reset();
        for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
            if (std::strcmp(source.fileName, "Internal-BlitCopy.shader") == 0)
                m_Shader->SetScript(std::string(source.text, source.length), false);
        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Mapper->AddShader(m_Shader, "Hidden/BlitCopy");
        m_SavedMapper = GetManagerFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // A null device means SetUp returned early and nothing below was made. The "this->" is
        // required because the member belongs to a base class that depends on the template
        // argument.
        if (this->m_Device != nullptr)
        {
            RenderTexture::SetActive(nullptr);
            for (RenderTexture* texture : m_Textures)
                Object::DestroySingleObject(texture);
            // The blit material goes with the shader it was made from; the next blit makes another.
            Object::DestroySingleObject(GetBlitMaterial());
            // The saved mapper goes back first, so the manager context never points at a destroyed
            // one.
            SetManagerInContext(ManagerContext::kScriptMapper, m_SavedMapper);
            Object::DestroySingleObject(m_Mapper);
            Object::DestroySingleObject(m_Shader);
            std::vector<Shader*> shaders;
            Shader::UnloadAllParsedShaders(shaders);
            Shader::CleanupErrorShader();
            CleanupBuiltinTextures();
            Quillan::CleanupQuillanRuntime();
        }
        GLESDeviceTest<Version>::TearDown();
        SetGfxBackEnd(m_SavedBackEnd);
    }

    RenderTexture* NewTarget(int size)
    {
        auto* texture =
            static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDepthFormat(0);
        // Recorded before Create, so TearDown destroys the texture even when creation fails. The
        // check below is an EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    // Clears one texture to a colour, copies it into another and reads the copy back.
    void CheckTheCopy()
    {
        ASSERT_TRUE(RenderTexture::IsEnabled());
        ASSERT_NE(GetBlitMaterial()->GetShader(), nullptr);
        EXPECT_EQ(GetBlitMaterial()->GetShader(), m_Shader) << "the copy shader found by name";
        constexpr int kSize = 16;
        RenderTexture* source = NewTarget(kSize);
        RenderTexture* destination = NewTarget(kSize);
        // The destination starts black, so a blit that draws nothing is caught: its red byte would
        // read 0 instead of 64.
        RenderTexture::SetActive(destination);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        ClearActiveRenderTarget(kGfxClearColor, black, 1.0f, 0);
        RenderTexture::SetActive(source);
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        ClearActiveRenderTarget(kGfxClearColor, color, 1.0f, 0);

        CapturedReports reports;
        Blit(source, destination);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        EXPECT_EQ(RenderTexture::GetActive(), destination);
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0);
        ASSERT_TRUE(this->Device().ReadPixels(0, 0, kSize, kSize, pixels.data()));
        // The source colour times 255, rounded: 0.25 gives 63.75 and so 64, 0.5 gives 127.5 and so
        // 128, 0.75 gives 191.25 and so 191. The tolerance of 1 below allows a device to round the
        // other way.
        const int expected[4] = {64, 128, 191, 255};
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_NEAR(pixels[i], expected[i % 4], 1) << "byte " << i;
    }

    const GfxBackEnd* m_SavedBackEnd = nullptr;
    Shader* m_Shader = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    GameManager* m_SavedMapper = nullptr;
    std::vector<RenderTexture*> m_Textures;
};

using BlitDeviceES3 = BlitDeviceTest<3>;
using BlitDeviceES2 = BlitDeviceTest<2>;

TEST_F(BlitDeviceES3, TheBuiltinCopyCopiesATextureIntoARenderTexture) { CheckTheCopy(); }
TEST_F(BlitDeviceES2, TheBuiltinCopyCopiesATextureIntoARenderTexture) { CheckTheCopy(); }
} // namespace
