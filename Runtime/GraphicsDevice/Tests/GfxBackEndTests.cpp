// The back-end registration: what start-up, the display surface and GLSL ES program creation do
// without a back end and what they hand a registered one.
#include "Runtime/GraphicsDevice/GfxBackEnd.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"

#include <string>
#include <vector>

namespace
{
// What the stand-in back end was handed.
struct BackEndCalls
{
    std::vector<int> initializedVersions;
    int cleanups = 0;
    std::vector<std::string> programSources;
};
BackEndCalls s_Calls;

// Initialised by position, so the order must follow the members of GfxBackEnd: initialise, clean
// up, get the display surface, make a program.
const GfxBackEnd kStandInBackEnd = {
    [](const GfxDeviceOptions& options) {
        s_Calls.initializedVersions.push_back(options.glesVersion);
        return true;
    },
    []() { ++s_Calls.cleanups; },
    []() -> DisplaySurface* { return nullptr; },
    [](const std::string& source, GpuProgramCreation&) -> GpuProgram* {
        s_Calls.programSources.push_back(source);
        // No program is made and no error is added; the tests look only at the text that arrived.
        return nullptr;
    },
};

// The registration outlives a single test, so the fixture saves it, starts each test with none and
// an empty record, and puts it back afterwards.
class GfxBackEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetGfxBackEnd();
        SetGfxBackEnd(nullptr);
        s_Calls = BackEndCalls();
    }
    void TearDown() override { SetGfxBackEnd(m_Saved); }

    const GfxBackEnd* m_Saved = nullptr;
};
} // namespace

TEST_F(GfxBackEndTest, WithoutOneNothingIsMadeAndTheCallerHearsWhy)
{
    // Created before the call below, so that the report of the failed start-up is captured.
    CapturedReports reports;
    GfxDeviceOptions options;
    EXPECT_FALSE(InitializeGfxDevice(options));
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_TRUE(reports.Contains("No graphics back end is registered")) << reports.Text();
    EXPECT_EQ(GetGfxDisplaySurface(), nullptr);
    CleanupGfxDevice(); // nothing to clean; must not crash

    struct Case
    {
        const char* text;
        int renderer;
    } cases[] = {{"!!GLES3 void main(){}", kGfxRendererOpenGLES30}, {"!!GLES void main(){}", kGfxRendererOpenGLES20}};
    // Each prefix is paired with a renderer of its own version, which leaves the absent back end
    // as the reason for the failure.
    for (const Case& c : cases)
    {
        GpuProgramCreation creation;
        EXPECT_EQ(CreateGpuProgramFromSource(c.text, creation, c.renderer), nullptr) << c.text;
        // Must hold before the first error is read below.
        ASSERT_EQ(creation.GetErrors().size(), 1u) << c.text;
        EXPECT_EQ(creation.GetErrors()[0].message, "No graphics back end is registered to make GLSL ES programs");
    }
}

TEST_F(GfxBackEndTest, RegisteredOneGetsTheOptionsAndTheTextWithoutItsPrefix)
{
    SetGfxBackEnd(&kStandInBackEnd);
    EXPECT_EQ(GetGfxBackEnd(), &kStandInBackEnd);
    GfxDeviceOptions options;
    options.glesVersion = 2;
    EXPECT_TRUE(InitializeGfxDevice(options));
    CleanupGfxDevice();
    EXPECT_EQ(s_Calls.initializedVersions, std::vector<int>{2});
    EXPECT_EQ(s_Calls.cleanups, 1);

    GpuProgramCreation creation;
    CreateGpuProgramFromSource("!!GLES3 A", creation, kGfxRendererOpenGLES30);
    CreateGpuProgramFromSource("!!GLES B", creation, kGfxRendererOpenGLES20Desktop);
    // A text for the other version never reaches the back end.
    CreateGpuProgramFromSource("!!GLES C", creation, kGfxRendererOpenGLES30);
    // Only the prefix is cut off: "!!GLES3 A" arrives as " A", with its space. C is absent because
    // its prefix does not match the ES 3 renderer.
    EXPECT_EQ(s_Calls.programSources, (std::vector<std::string>{" A", " B"}));
    // Neither the null results nor the skipped text C leave an error in the creation object shared
    // by the three calls.
    EXPECT_TRUE(creation.GetErrors().empty());
}
