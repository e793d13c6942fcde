// Looking entry points up under their several names, and the GL call counting seam.
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"

#include <gtest/gtest.h>

#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/Tests/GfxTestSupport.h"

#include <set>
#include <string>

namespace
{
// A driver that exports only the names in s_Exported; each resolves to a distinct fake address.
std::set<std::string> s_Exported;
std::set<std::string> s_Asked;
void* FakeLookup(const char* name)
{
    s_Asked.insert(name);
    auto it = s_Exported.find(name);
    return it != s_Exported.end() ? const_cast<std::string*>(&*it) : nullptr;
}
void* Address(const char* name) { return const_cast<std::string*>(&*s_Exported.find(name)); }

class FakeDriver
{
public:
    explicit FakeDriver(std::set<std::string> exported)
    {
        s_Exported = std::move(exported);
        s_Asked.clear();
        m_Previous = SetGLProcLookupFunction(FakeLookup);
    }
    ~FakeDriver()
    {
        SetGLProcLookupFunction(m_Previous);
        // The fake addresses must not outlive the test: leave empty tables behind.
        GetGLES2EntryPoints() = GLESEntryPoints();
        g_glDiscardFramebufferEXT = nullptr;
        g_glMapBufferOES = nullptr;
        g_glDrawBuffersNV = nullptr;
    }

private:
    GLProcLookupFunction m_Previous;
};
} // namespace

TEST(GLESEntryPoints, SuffixedNamesAreFoundInOrder)
{
    FakeDriver driver({"glMapBufferRangeEXT", "glGenQueriesEXT", "glGenQueriesNV", "glUnmapBufferOES", "glDebugMessageControl",
                       "glDebugMessageCallback", "glQueryCounterNV", "glDiscardFramebufferEXT", "glGetProgramBinaryOES",
                       "glGetActiveUniformBlockiv", "glAlphaFuncQCOM"});
    LoadGLES2EntryPoints();
    const GLESEntryPoints& table = GLESEntries();
    EXPECT_EQ(&table, &GetGLES2EntryPoints());
    EXPECT_EQ(reinterpret_cast<void*>(table.glMapBufferRange), Address("glMapBufferRangeEXT"));
    EXPECT_EQ(reinterpret_cast<void*>(table.glGenQueries), Address("glGenQueriesEXT")); // EXT before NV
    EXPECT_EQ(reinterpret_cast<void*>(table.glUnmapBuffer), Address("glUnmapBufferOES"));
    EXPECT_EQ(table.glFlushMappedBufferRange, nullptr);
    // Neither KHR debug entry resolves, so the plain names are taken.
    EXPECT_EQ(reinterpret_cast<void*>(table.glDebugMessageControl), Address("glDebugMessageControl"));
    EXPECT_EQ(reinterpret_cast<void*>(table.glQueryCounter), Address("glQueryCounterNV"));
    EXPECT_EQ(reinterpret_cast<void*>(table.glAlphaFunc), Address("glAlphaFuncQCOM"));
    EXPECT_EQ(reinterpret_cast<void*>(table.glGetProgramBinary), Address("glGetProgramBinaryOES"));
    EXPECT_EQ(reinterpret_cast<void*>(g_glDiscardFramebufferEXT), Address("glDiscardFramebufferEXT"));
    // ES 3.0-only entries stay null on ES 2.0 even when the driver has them.
    EXPECT_EQ(table.glGetActiveUniformBlockiv, nullptr);
    EXPECT_EQ(table.glBindBufferBase, nullptr);
    EXPECT_EQ(table.glRenderbufferStorageMultisample, nullptr);
    // The program-binary entries are looked up under their OES names only.
    EXPECT_EQ(s_Asked.count("glProgramBinary"), 0u);
    EXPECT_EQ(table.glProgramBinary, nullptr);
}

TEST(GLESEntryPoints, KHRDebugEntriesWinOverPlainOnes)
{
    FakeDriver driver({"glDebugMessageControlKHR", "glDebugMessageControl", "glDebugMessageCallback", "glMapBufferRange",
                       "glMapBufferRangeEXT"});
    LoadGLES2EntryPoints();
    const GLESEntryPoints& table = GLESEntries();
    EXPECT_EQ(reinterpret_cast<void*>(table.glDebugMessageControl), Address("glDebugMessageControlKHR"));
    // One KHR entry resolved, so the plain pair is not consulted: the callback stays null.
    EXPECT_EQ(table.glDebugMessageCallback, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(table.glMapBufferRange), Address("glMapBufferRange"));
}

TEST_F(GfxGLTest, ES3TableTakesTheCoreFunctions)
{
    LoadGLES3EntryPoints();
    const GLESEntryPoints& table = GLESEntries();
    EXPECT_EQ(&table, &GetGLES3EntryPoints());
    EXPECT_NE(table.glMapBufferRange, nullptr);
    EXPECT_NE(table.glBindBufferBase, nullptr);
    EXPECT_NE(table.glProgramBinary, nullptr);
    EXPECT_NE(table.glRenderbufferStorageMultisample, nullptr);
    // A query object through the table works on the real driver.
    GLuint query = 0;
    table.glGenQueries(1, &query);
    EXPECT_NE(query, 0u);
    table.glDeleteQueries(1, &query);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxGLES2Test, ES2TableResolvesOnTheRealDriver)
{
    LoadGLES2EntryPoints();
    // Mesa exports the ES 3 names, which the plain-name step finds first.
    EXPECT_NE(GLESEntries().glMapBufferRange, nullptr);
    EXPECT_NE(LookupGLProc("glGetString"), nullptr);
    EXPECT_EQ(LookupGLProc(nullptr), nullptr);
}

TEST_F(GfxGLTest, CallCounterSeesCallsThroughTheTableOnly)
{
    GLESCallCounter outer;
    g_GL.GetError();
    {
        GLESCallCounter inner;
        g_GL.Enable(GL_BLEND);
        g_GL.Disable(GL_BLEND);
        EXPECT_EQ(inner.GetCount(), 2u);
    }
    glGetError(); // a direct call: not counted
    EXPECT_EQ(outer.GetCount(), 3u);
    outer.Stop();
    EXPECT_EQ(g_GL.Enable, GetRealGLESFunctions().Enable);
    g_GL.GetError();
    EXPECT_EQ(outer.GetCount(), 3u);
    outer.Reset();
    EXPECT_EQ(outer.GetCount(), 0u);

    GLESCallCounter later(false);
    EXPECT_FALSE(later.IsCounting());
    later.Start();
    // A counted call still does its work.
    GLboolean blend = g_GL.IsEnabled(GL_BLEND);
    EXPECT_EQ(blend, GL_FALSE);
    EXPECT_EQ(later.GetCount(), 1u);
}
