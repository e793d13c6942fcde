// The managed GL class as scripts use it, on a device that records the immediate-mode calls: the
// script modes and what they become, the overlay line of a camera script (its colour, vertices and
// 0..1 projection, the matrices restored afterwards), and the matrix stacks' limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/Tests/GfxTestDevice.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Rendering/Bindings/GLBindings.h"
#include "Runtime/Textures/MatrixStack.h"

namespace
{
// The null device, keeping what immediate mode was given: each primitive's kind, vertices (with
// the colour current at each) and the projection it was drawn with.
class ImmediateRecordingDevice : public GfxTestDevice
{
public:
    // Each vertex carries its own copy of the colour, so a colour change between two vertices of
    // one primitive stays visible to a test.
    struct Vertex
    {
        float x, y, z;
        float color[4];
    };
    struct Primitive
    {
        int kind = -1;
        std::vector<Vertex> vertices;
        // Filled in by ImmediateEnd, not ImmediateBegin, so it says nothing useful while ended is
        // still false.
        Matrix4x4f projection;
        bool ended = false;
    };

    std::vector<Primitive> primitives;

    // Appends instead of overwriting, so the length and order of the list show how many primitives
    // a script started and in which sequence.
    void ImmediateBegin(int kind) override
    {
        primitives.emplace_back();
        primitives.back().kind = kind;
    }
    // The colour is device state, not part of a primitive: it stays current across Begin and End
    // until the next call, and each vertex takes a snapshot of it.
    void ImmediateColor(float r, float g, float b, float a) override
    {
        m_Color[0] = r;
        m_Color[1] = g;
        m_Color[2] = b;
        m_Color[3] = a;
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        // A vertex that arrives before the first Begin has no primitive to join and is dropped,
        // since back() on an empty vector is undefined.
        if (!primitives.empty())
            primitives.back().vertices.push_back({x, y, z, {m_Color[0], m_Color[1], m_Color[2], m_Color[3]}});
    }
    void ImmediateEnd() override
    {
        if (primitives.empty())
            return;
        // The matrix is copied because the script restores its matrices after drawing; reading the
        // device once the call has returned would give the restored projection instead of the one
        // used for the primitive.
        for (int i = 0; i < 16; ++i)
            primitives.back().projection.m_Data[i] = GetProjectionMatrix()[i];
        primitives.back().ended = true;
    }

private:
    float m_Color[4] = {1, 1, 1, 1};
};

// Get takes row, then column, so the offset goes into the last column. The tests use these
// matrices as markers: the offset tells which state is loaded.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix = Matrix4x4f::identity();
    matrix.Get(0, 3) = x;
    matrix.Get(1, 3) = y;
    matrix.Get(2, 3) = z;
    return matrix;
}

// Compares exactly, with no tolerance: a matrix that was saved and restored must come back bit for
// bit, not merely close.
bool SameMatrix(const float* a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a[i] != b.m_Data[i])
            return false;
    return true;
}

// Counts matches that do not overlap, since each search resumes behind the last match. The piece
// must not be empty, or the search would never advance. The stack tests use it to tell one report
// from three.
size_t Occurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

class GLScripting : public ::testing::Test
{
protected:
    // Runs once for the suite: the call table is registered and the engine module loaded before
    // the test assembly, whose image all tests then share through s_Image.
    static void SetUpTestSuite()
    {
        AddInternalCallTable(GetGLInternalCalls().calls, GetGLInternalCalls().count);
        ASSERT_NE(LoadEngineModuleForTests(), nullptr);
        s_Image = LoadTestModule("OrvelGLTests.dll");
        ASSERT_NE(s_Image, nullptr);
    }
    void SetUp() override { m_Device.SetViewport(0, 0, 128, 128); }
    // The three stacks are reached through global getters and outlive the fixture. Without the
    // reset, states pushed by one test would still be there in the next, and the tests that count
    // pushes or start from an empty stack would depend on the order of running.
    void TearDown() override
    {
        GetGLWorldMatrixStack().Reset();
        GetGLViewMatrixStack().Reset();
        GetGLProjectionMatrixStack().Reset();
    }
    // Runs a method of the script class GLProbe, which answers with a string. A null result
    // becomes a text that no test expects, so a call without an answer shows up as a failed
    // comparison and not as a null access.
    static std::string Call(const char* method)
    {
        ScriptingObjectPtr result = ScriptingCallMethodByName(GetTestClass(s_Image, "OrvelGLTests", "GLProbe"), method, nullptr);
        return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string("(no answer)");
    }

    static inline ScriptingImagePtr s_Image = nullptr;
    // Must be declared before m_Scope, which is built from it. Members are destroyed in reverse
    // order, so the scope ends while the device still exists.
    ImmediateRecordingDevice m_Device;
    ScopedGfxDevice m_Scope{m_Device};
};

TEST_F(GLScripting, EveryCallOfTheTableIsAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetGLInternalCalls()); }

// The script modes 1, 4, 5 and 7 start lines, triangles, a triangle strip and quads; every other
// mode is refused before anything starts.
TEST_F(GLScripting, BeginTakesTheFourScriptModesAndRefusesEveryOther)
{
    const std::string refused = "Invalid mode for GL.Begin";
    // The probe tries modes 0 to 8 in one call and joins the outcomes, so a single comparison
    // covers the accepted modes and the refused ones between and around them.
    EXPECT_EQ(Call("ModeTable"), "0:" + refused + " 1:ok 2:" + refused + " 3:" + refused + " 4:ok 5:ok 6:" + refused + " 7:ok 8:" +
                                     refused);
    // In the order in which the probe reaches them: modes 1, 4, 5 and 7.
    const int expected[] = {kPrimitiveLines, kPrimitiveTriangles, kPrimitiveTriangleStrip, kPrimitiveQuads};
    // Has to be an ASSERT, because the loop below indexes four entries.
    ASSERT_EQ(m_Device.primitives.size(), 4u) << "a refused mode starts nothing";
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_Device.primitives[i].kind, expected[i]) << i;
        EXPECT_TRUE(m_Device.primitives[i].ended) << i;
    }
}

TEST_F(GLScripting, AnOverlayLineIsDrawnInTheUnitSquareAndTheMatricesComeBack)
{
    // World, view and projection are all different, so a matrix that is restored into the wrong
    // place cannot pass for the right one.
    const Matrix4x4f world = Translation(1, 2, 3);
    const Matrix4x4f view = Translation(-4, 5, -6);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    // The world goes in last because setting the view resets it; in the other order the world
    // translation would be gone before the script ran.
    m_Device.SetProjectionMatrix(projection.GetPtr());
    m_Device.SetViewMatrix(view.GetPtr());
    m_Device.SetWorldMatrix(world.GetPtr());

    ASSERT_EQ(Call("OverlayLine"), "drawn");
    ASSERT_EQ(m_Device.primitives.size(), 1u);
    const ImmediateRecordingDevice::Primitive& line = m_Device.primitives[0];
    EXPECT_EQ(line.kind, kPrimitiveLines);
    ASSERT_EQ(line.vertices.size(), 2u);
    // The device records positions as the script passed them, before any projection, so these are
    // still 0..1 coordinates.
    EXPECT_FLOAT_EQ(line.vertices[0].x, 0.1f);
    EXPECT_FLOAT_EQ(line.vertices[0].y, 0.2f);
    EXPECT_FLOAT_EQ(line.vertices[1].x, 0.9f);
    EXPECT_FLOAT_EQ(line.vertices[1].y, 0.8f);
    for (const auto& vertex : line.vertices)
    {
        EXPECT_FLOAT_EQ(vertex.color[0], 1.0f);
        EXPECT_FLOAT_EQ(vertex.color[1], 0.5f);
        EXPECT_FLOAT_EQ(vertex.color[2], 0.0f);
    }
    // 0..1 onto -1..1 (no half-texel offset on this device), near -1 and far 100.
    Matrix4x4f ortho;
    // The x scale is 2 / (1 - 0) = 2 and the offset is -1, so the line's start at x 0.1 lands at
    // 0.1 * 2 - 1 = -0.8.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    EXPECT_TRUE(SameMatrix(line.projection.m_Data, ortho));
    // Checked against plain numbers as well, so that the result does not rest on SetOrtho alone,
    // which produced the expected matrix above.
    EXPECT_FLOAT_EQ(line.projection.Get(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(line.projection.Get(1, 3), -1.0f);

    EXPECT_TRUE(SameMatrix(m_Device.GetProjectionMatrix(), projection));
    EXPECT_TRUE(SameMatrix(m_Device.GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(m_Device.GetWorldMatrix(), world)) << "setting the view resets the world: it is restored last";
}

TEST_F(GLScripting, APixelMatrixWithRowsFromTheTopMapsGUIPixelsOntoTheScreen)
{
    ASSERT_EQ(Call("GUIPixels"), "drawn");
    ASSERT_EQ(m_Device.primitives.size(), 1u);
    const Matrix4x4f& projection = m_Device.primitives[0].projection;
    // GUI pixel (10, 10) lies near the top left: clip x -0.9, y +0.8.
    const Vector3f corner = projection.MultiplyPoint3(Vector3f(10, 10, 0));
    // The numbers fit an area 200 wide and 100 high: 10 * 2 / 200 - 1 = -0.9, and 1 - 10 * 2 / 100
    // = 0.8 with y counted from the top. The 128 by 128 viewport would give x -0.84 instead, so
    // the script's own size is what counts.
    EXPECT_FLOAT_EQ(corner.x, -0.9f);
    EXPECT_FLOAT_EQ(corner.y, 0.8f);
}

// Fifteen pushes are saved, the sixteenth is refused on each stack; fifteen pops restore the saved
// states newest first, and a pop with nothing saved restores the outermost push again.
TEST_F(GLScripting, TheMatrixStacksHoldFifteenStatesAndReportBothEnds)
{
    for (int i = 0; i < 15; ++i)
    {
        // Each stack gets its offset on an axis of its own, view on y, world on x and projection
        // on z, so states that were mixed up between stacks would show. The view is set before the
        // world, which it resets.
        m_Device.SetViewMatrix(Translation(0, float(i), 0).GetPtr());
        m_Device.SetWorldMatrix(Translation(float(i), 0, 0).GetPtr());
        m_Device.SetProjectionMatrix(Translation(0, 0, float(i)).GetPtr());
        ASSERT_EQ(Call("Push"), "pushed");
    }
    {
        CapturedReports reports;
        // 99 marks the state that the refused push must not save: the first pop below has to give
        // 14.
        m_Device.SetWorldMatrix(Translation(99, 0, 0).GetPtr());
        Call("Push");
        // One Push call covers world, view and projection, so three full stacks give three
        // reports.
        EXPECT_EQ(Occurrences(reports.Text(), "Matrix stack full depth reached"), 3u) << reports.Text();
    }
    for (int i = 14; i >= 0; --i)
    {
        // A fresh capture for each round, so a report is tied to the pop that caused it. The
        // shorter text "Matrix stack" matches both the full and the empty message.
        CapturedReports reports;
        ASSERT_EQ(Call("Pop"), "popped");
        EXPECT_FALSE(reports.Contains("Matrix stack")) << i << reports.Text();
        EXPECT_TRUE(SameMatrix(m_Device.GetWorldMatrix(), Translation(float(i), 0, 0))) << i;
        EXPECT_TRUE(SameMatrix(m_Device.GetViewMatrix(), Translation(0, float(i), 0))) << i;
        EXPECT_TRUE(SameMatrix(m_Device.GetProjectionMatrix(), Translation(0, 0, float(i)))) << i;
    }
    CapturedReports reports;
    // The last pop left the world at offset 0, so it is moved to 42 first; otherwise a pop that
    // did nothing would look the same as one that restored the state.
    m_Device.SetWorldMatrix(Translation(42, 0, 0).GetPtr());
    Call("Pop");
    EXPECT_EQ(Occurrences(reports.Text(), "Matrix stack empty"), 3u) << reports.Text();
    EXPECT_TRUE(SameMatrix(m_Device.GetWorldMatrix(), Translation(0, 0, 0))) << "the outermost push's world matrix";
}

TEST_F(GLScripting, APopWithNothingPushedRestoresTheIdentity)
{
    // An offset of 7 makes the projection differ from the identity, so the check below can only
    // pass if the pop really wrote a matrix.
    m_Device.SetProjectionMatrix(Translation(0, 0, 7).GetPtr());
    CapturedReports reports;
    Call("Pop");
    EXPECT_EQ(Occurrences(reports.Text(), "Matrix stack empty"), 3u) << reports.Text();
    EXPECT_TRUE(SameMatrix(m_Device.GetProjectionMatrix(), Matrix4x4f::identity()));
}
} // namespace
