// Render textures on the real Mesa devices (ES 3.0 and ES 2.0, headless): a colour target cleared
// and read back, a cube face as the target, a depth texture written by a clear and sampled (plain
// and with comparison), and a grab of the back buffer.
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

namespace
{
// Reads texel (0, 0) of mip 0 through a temporary framebuffer, independently of the device's own
// read path. The target is GL_TEXTURE_2D or a single cube face. The previous framebuffer binding
// is put back, so the caller's target is unchanged.
std::vector<uint8_t> ReadAttachedTexel(GLenum target, unsigned glName)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, glName, 0);
    // The filler value keeps a read that wrote nothing from looking like a black or cleared texel.
    std::vector<uint8_t> texel(4, 0xCD);
    // An expectation rather than an assertion, so the binding is still restored and the
    // framebuffer deleted when the check fails.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return texel;
}

// A compile error becomes a test failure that shows the log and the source, but the shader is
// returned all the same so that the caller's attach and delete calls run as usual.
GLuint Compile(GLenum kind, const std::string& text)
{
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        ADD_FAILURE() << log << "\n" << text;
    }
    return shader;
}

// Draws a full-target triangle pair with a program sampling the texture at the centre and reads
// the red channel of the result (0..255). ref is the comparison value for a shadow sampler.
int SampleRed(unsigned glName, bool es3, bool shadow, float ref)
{
    std::string vs, fs;
    if (es3)
    {
        // GLSL ES 3.00 needs the version directive on the very first line, so nothing may be put
        // in front of it. Its shadow sampler type has no default precision, which is why the
        // uniform declares highp itself.
        vs = "#version 300 es\nin vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        fs = shadow ? "#version 300 es\nprecision highp float; uniform highp sampler2DShadow t; uniform float r; out vec4 c;\n"
                      "void main() { c = vec4(texture(t, vec3(0.5, 0.5, r)), 0.0, 0.0, 1.0); }\n"
                    : "#version 300 es\nprecision highp float; uniform highp sampler2D t; out vec4 c;\n"
                      "void main() { c = vec4(texture(t, vec2(0.5)).r, 0.0, 0.0, 1.0); }\n";
    }
    else
    {
        vs = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        // ES 2.0 has shadow lookups only through the extension, with its own function name, and
        // the directive has to come before any other code. In both dialects the third coordinate
        // is the reference value and the result is a single number.
        fs = shadow ? "#extension GL_EXT_shadow_samplers : require\nprecision highp float; uniform sampler2DShadow t; uniform float r;\n"
                      "void main() { gl_FragColor = vec4(shadow2DEXT(t, vec3(0.5, 0.5, r)), 0.0, 0.0, 1.0); }\n"
                    : "precision highp float; uniform sampler2D t;\n"
                      "void main() { gl_FragColor = vec4(texture2D(t, vec2(0.5)).r, 0.0, 0.0, 1.0); }\n";
    }
    const GLuint program = glCreateProgram();
    const GLuint v = Compile(GL_VERTEX_SHADER, vs);
    const GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(program, v);
    glAttachShader(program, f);
    // Attribute locations take effect at link time, so this has to come before glLinkProgram; the
    // draw below relies on location 0.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);

    // The result goes to a small RGBA8 target of its own, so a sampled depth can be read back as a
    // byte even though the source holds no colour.
    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, 4, 4);
    // The device and its clears may have left any state behind. A depth test, blending, culling, a
    // scissor or a colour mask could drop or alter the written value.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, glName);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    if (shadow)
        glUniform1f(glGetUniformLocation(program, "r"), ref);
    // The vertices come from client memory. That works only with no array buffer bound and, in ES
    // 3.0, only with the default vertex array object.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (es3)
        glBindVertexArray(0);
    // Four corners in strip order cover the whole target, so the pixel read below is always inside
    // the drawn area.
    static const float kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    uint8_t pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);

    // A program in use is only marked for deletion, so it is unbound before glDeleteProgram.
    glUseProgram(0);
    // Leaves framebuffer 0 bound and several states changed without the device knowing. Tests that
    // call this finish with InvalidateState.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    return pixel[0];
}

// Adds render-texture setup to whichever device fixture is the base. Because the base depends on
// the template parameter, its members have to be reached through this->.
template <class Base>
class RenderTextureOnGLES : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        // A fatal assertion inside Base::SetUp only leaves that function, so it is checked here
        // before anything relies on the device.
        if (::testing::Test::HasFatalFailure())
            return;
        EnsureRenderTextureClassRegistered();
        RenderTextureCalls calls;
        // A 64x64 back buffer differs from every texture size used here (16 and 32), so a viewport
        // of 64 proves that the back buffer is the target again.
        calls.getWindowRect = [](int rect[4]) {
            rect[0] = rect[1] = 0;
            rect[2] = rect[3] = 64;
            return true;
        };
        SetRenderTextureCalls(&calls);
    }
    void TearDown() override
    {
        // The device is null when the base setup failed, and then there is nothing to unbind or
        // destroy.
        if (this->m_Device != nullptr)
        {
            // The back buffer becomes the target first, so no texture is destroyed while it is
            // being rendered to. The base TearDown comes last because destroying textures needs
            // the device.
            RenderTexture::SetActive(nullptr);
            for (RenderTexture* texture : m_Textures)
                Object::DestroySingleObject(texture);
            m_Textures.clear();
        }
        SetRenderTextureCalls(nullptr);
        Base::TearDown();
    }

    // Makes a square texture that TearDown destroys. The description is complete before
    // AwakeAfterLoad runs; the GL storage comes later, from Create, SetActive or a grab.
    RenderTexture* Make(int size, int colorFormat, int depthFormat, int dimension = 2)
    {
        auto* texture =
            static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetColorFormat(colorFormat);
        texture->SetDepthFormat(depthFormat);
        texture->SetDimension(dimension);
        texture->AwakeAfterLoad(kAwakeMadeFromCode);
        m_Textures.push_back(texture);
        return texture;
    }

    // Turns the engine's texture ID into the GL name that the raw GL calls need; the tests take 0
    // to mean that there is no texture.
    static unsigned NameOf(int textureID) { return static_cast<unsigned>(TextureIdMap::QueryNativeTexture(TextureID(textureID))); }
    bool IsES3() { return this->Device().GetRenderer() == kGfxRendererOpenGLES30; }

    // Alpha is fixed at 1, which is why the expected texels in these tests end in 255.
    void ClearTo(float r, float g, float b, float depth, uint32_t flags = kGfxClearAll)
    {
        const float color[4] = {r, g, b, 1.0f};
        ClearActiveRenderTarget(flags, color, depth, 0);
    }

    std::vector<RenderTexture*> m_Textures;
};

using Devices = ::testing::Types<GLES30DeviceTest, GLES20DeviceTest>;
TYPED_TEST_SUITE(RenderTextureOnGLES, Devices);

TYPED_TEST(RenderTextureOnGLES, AColourTargetClearedToAColourHoldsItInItsTexture)
{
    for (int format : {int(kRTFormatDefault), int(kRTFormatDefaultHDR)})
    {
        SCOPED_TRACE(format);
        // The HDR default is a request and not a storable format, so the device is asked which
        // format stands for it.
        RenderTexture* texture = this->Make(32, format == kRTFormatDefault ? kRTFormatDefault : this->Device().GetDefaultHDRRenderTextureFormat(), 2);
        CapturedReports reports;
        ASSERT_TRUE(RenderTexture::SetActive(texture));
        EXPECT_EQ(RenderTexture::GetActive(), texture);
        int viewport[4];
        this->Device().GetViewport(viewport);
        EXPECT_EQ(viewport[2], 32);
        this->ClearTo(1.0f, 0.0f, 0.0f, 1.0f);
        uint8_t pixel[4] = {};
        // The byte comparisons apply to ARGB32 only. Any other format still goes through the
        // switch, the clear and the checks for messages and GL errors.
        if (texture->GetColorFormat() == kRTFormatARGB32)
        {
            ASSERT_TRUE(this->Device().ReadPixels(3, 3, 1, 1, pixel));
            EXPECT_EQ(pixel[0], 255);
            EXPECT_EQ(pixel[1], 0);
        }
        RenderTexture::SetActive(nullptr);
        this->Device().GetViewport(viewport);
        EXPECT_EQ(viewport[2], 64) << "the back buffer's window rect";
        if (texture->GetColorFormat() == kRTFormatARGB32)
        {
            // Read after the target has switched away and through another framebuffer, so it shows
            // that the clear reached the texture itself.
            const std::vector<uint8_t> texel = ReadAttachedTexel(GL_TEXTURE_2D, this->NameOf(texture->GetTextureID()));
            EXPECT_EQ(texel, (std::vector<uint8_t>{255, 0, 0, 255}));
        }
        EXPECT_TRUE(reports.Console().empty()) << reports.Text();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TYPED_TEST(RenderTextureOnGLES, ACubeFaceIsTheTargetItsFaceNumberNames)
{
    RenderTexture* cube = this->Make(16, kRTFormatARGB32, 2, 4);
    // Face 3 is cleared to green and the others to red. Checking faces 3 and 2 afterwards catches
    // both a wrong face and a clear that spills over to a neighbour.
    for (int face = 0; face < 6; ++face)
    {
        // Only the first face switches surfaces; the others change the face of the same ones.
        EXPECT_EQ(RenderTexture::SetActive(cube, 0, face), face == 0) << face;
        this->ClearTo(face == 3 ? 0.0f : 1.0f, face == 3 ? 1.0f : 0.0f, 0.0f, 1.0f);
    }
    RenderTexture::SetActive(nullptr);
    const unsigned name = this->NameOf(cube->GetTextureID());
    ASSERT_NE(name, 0u);
    // GL numbers the six face targets consecutively from POSITIVE_X, so adding the face index
    // selects the matching one.
    EXPECT_EQ(ReadAttachedTexel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, name), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(ReadAttachedTexel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, name), (std::vector<uint8_t>{255, 0, 0, 255}));
    // The raw GL calls changed bindings behind the device's back, so its cached state must be
    // dropped.
    this->Device().InvalidateState();
}

TYPED_TEST(RenderTextureOnGLES, ADepthTextureWrittenByAClearIsSampledPlainAndWithComparison)
{
    ASSERT_TRUE(gGraphicsCaps.depthTextures);
    // Mesa's ES 2.0 shader compiler has no EXT_shadow_samplers: that device makes no shadow maps
    // (format 3) and shadows fall back to plain depth textures there.
    const bool shadowMaps = gGraphicsCaps.shadowSamplers;
    EXPECT_EQ(shadowMaps, this->IsES3());
    RenderTexture* depth = this->Make(16, kRTFormatDepth, 2);
    RenderTexture* shadow = this->Make(16, kRTFormatShadowMap, 2);
    {
        CapturedReports reports;
        for (RenderTexture* texture : {depth, shadow})
        {
            if (texture == shadow && !shadowMaps)
            {
                // Without shadow samplers, creation has to fail with a message. That message stays
                // in the shared reports, so the check for an empty console below is limited to
                // devices with shadow maps.
                EXPECT_FALSE(texture->Create());
                EXPECT_TRUE(reports.Contains("RenderTexture.Create failed: format unsupported.")) << reports.Text();
                continue;
            }
            ASSERT_TRUE(RenderTexture::SetActive(texture));
            // A depth format has no separate depth buffer: the depth surface carries the texture's
            // own ID, so what the clear writes is what a shader samples.
            EXPECT_EQ(texture->GetDepthSurfaceHandle()->textureID.m_ID, texture->GetTextureID()) << "the depth is the texture";
            this->ClearTo(0.0f, 0.0f, 0.0f, 0.25f, kGfxClearDepth);
        }
        // Sampling a texture that is still attached to the current framebuffer is undefined in GL,
        // so the target is switched before the reads.
        RenderTexture::SetActive(nullptr);
        if (shadowMaps)
            EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    }

    const unsigned depthName = this->NameOf(depth->GetTextureID());
    ASSERT_NE(depthName, 0u);
    // 0.25 * 255 = 63.75, which rounds to 64; the tolerance of 2 allows for depth and colour
    // rounding.
    EXPECT_NEAR(SampleRed(depthName, this->IsES3(), false, 0.0f), 64, 2) << "depth 0.25 read as .r";
    if (shadowMaps)
    {
        const unsigned shadowName = this->NameOf(shadow->GetTextureID());
        ASSERT_NE(shadowName, 0u);
        GLint mode = 0, func = 0;
        glBindTexture(GL_TEXTURE_2D, shadowName);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &func);
        EXPECT_EQ(mode, GL_COMPARE_REF_TO_TEXTURE);
        EXPECT_EQ(func, GL_LEQUAL);
        // The comparison is ref <= stored depth. 0.2 <= 0.25 passes and gives 1.0, read as 255;
        // 0.3 <= 0.25 fails and gives 0.
        EXPECT_EQ(SampleRed(shadowName, this->IsES3(), true, 0.2f), 255) << "in front of the stored depth: lit";
        EXPECT_EQ(SampleRed(shadowName, this->IsES3(), true, 0.3f), 0) << "behind the stored depth: shadowed";
    }
    this->Device().InvalidateState();
}

TYPED_TEST(RenderTextureOnGLES, GrabPixelsCopiesTheBackBufferIntoTheTexture)
{
    RenderTexture::SetActive(nullptr);
    this->ClearTo(0.0f, 0.0f, 1.0f, 1.0f);
    RenderTexture* texture = this->Make(16, kRTFormatARGB32, 0);
    // The rectangle starts four pixels left of the back buffer and is 32 wide, twice the texture's
    // width; the first texel must still come out blue. The texture was not created beforehand, so
    // the grab has to see to its storage.
    texture->GrabPixels(-4, 0, 32, 16);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(ReadAttachedTexel(GL_TEXTURE_2D, this->NameOf(texture->GetTextureID())), (std::vector<uint8_t>{0, 0, 255, 255}));
    this->Device().InvalidateState();
}

TYPED_TEST(RenderTextureOnGLES, ReleaseAllGivesEveryStorageBackAndTheBackBufferStaysTheTarget)
{
    RenderTexture* texture = this->Make(16, kRTFormatARGB32, 2);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    // The name is taken before ReleaseAll, because afterwards it is needed to ask GL whether the
    // texture object is really gone.
    const unsigned name = this->NameOf(texture->GetTextureID());
    ASSERT_TRUE(glIsTexture(name));
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_FALSE(glIsTexture(name));
}
// The depth of the current target copied into a depth texture (the ES 3.0 device blits it).
class RenderTextureDepthResolveOnGLES30 : public RenderTextureOnGLES<GLES30DeviceTest>
{
};

TEST_F(RenderTextureDepthResolveOnGLES30, ResolveDepthIntoTextureCopiesTheTargetsDepth)
{
    RenderTexture* source = Make(16, kRTFormatARGB32, 2);
    RenderTexture* depth = Make(16, kRTFormatDepth, 2);
    // The destination never becomes the active target, so its surfaces have to be created
    // explicitly before their handles are passed on.
    ASSERT_TRUE(depth->Create());
    ASSERT_TRUE(RenderTexture::SetActive(source));
    ClearTo(0.0f, 0.0f, 0.0f, 0.5f);
    CapturedReports reports;
    // The copy reads the depth of the current target, so the source must still be active here; it
    // is switched away only afterwards.
    Device().ResolveDepthIntoTexture(depth->GetColorSurfaceHandle(), depth->GetDepthSurfaceHandle());
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The cleared depth 0.5 * 255 = 127.5 reads as about 128.
    EXPECT_NEAR(SampleRed(NameOf(depth->GetTextureID()), true, false, 0.0f), 128, 2);
    Device().InvalidateState();
}
} // namespace
