// The program-binary cache: keys, the file reader, and programs stored and loaded on the real
// driver. Every test of this program writes its cache into the process's private temporary folder
// (the environment below), never into the user's cache folder, since device creation turns the
// cache on.
#include <gtest/gtest.h>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/GraphicsDevice/GLES/Tests/GlslTestSupport.h"

#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
class PrivateProgramBinaryCacheFolder : public ::testing::Environment
{
public:
    // Runs after the test main made the process's private temporary folder.
    void SetUp() override { SetProgramBinaryCacheFolderOverride(::testing::TempDir() + "OrvelShaderCache"); }
    void TearDown() override { ShutdownProgramBinaryCache(); }
};
::testing::Environment* const s_CacheFolder = ::testing::AddGlobalTestEnvironment(new PrivateProgramBinaryCacheFolder);

const char* kSource = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec4 _glesColor;\nvarying vec4 c;\n"
                      "void main() { gl_Position = _glesVertex; c = _glesColor; }\n#endif\n"
                      "#ifdef FRAGMENT\nuniform lowp vec4 _Tint;\nvarying vec4 c;\n"
                      "void main() { gl_FragColor = c * _Tint; }\n#endif\n";

GLint AttachedShaderCount(GLuint program)
{
    GLint count = -1;
    g_GL.GetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    return count;
}

std::set<std::string> CacheFiles()
{
    std::set<std::string> files;
    std::string folder = GetProgramBinaryCacheFolder();
    if (!folder.empty())
    {
        folder.pop_back();
        ListDirectory(folder, files);
    }
    return files;
}

// The cache turned on in a folder of its own for one test, emptied first.
class ProgramBinaryCacheTest : public GlslGLTest
{
protected:
    void SetUp() override
    {
        GlslGLTest::SetUp();
        const std::string folder = ::testing::TempDir() + "OrvelShaderCache";
        DeleteFileOrDirectory(folder);
        ASSERT_TRUE(InitProgramBinaryCache()) << "Mesa offers program binaries";
        ASSERT_EQ(GetProgramBinaryCacheFolder(), folder + "/");
        ASSERT_TRUE(DirectoryExists(folder));
    }
    void TearDown() override
    {
        ShutdownProgramBinaryCache();
        GlslGLTest::TearDown();
    }

    // The one cache file, or "" when there is not exactly one.
    std::string OnlyFile()
    {
        const std::set<std::string> files = CacheFiles();
        return files.size() == 1 ? *files.begin() : std::string();
    }
};
} // namespace

TEST(ProgramCacheKey, DigestsBothTextsAndTheDriver)
{
    const std::string key = ComputeProgramBinaryKey("v", "f", "renderer", "version");
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ComputeProgramBinaryKey("v", "f", "renderer", "version"), key);
    const std::string others[] = {
        ComputeProgramBinaryKey("v2", "f", "renderer", "version"),
        ComputeProgramBinaryKey("v", "f2", "renderer", "version"),
        ComputeProgramBinaryKey("vf", "", "renderer", "version"), // the split between the texts counts
        ComputeProgramBinaryKey("v", "f", "other renderer", "version"),
        ComputeProgramBinaryKey("v", "f", "renderer", "version 2"),
    };
    for (const std::string& other : others)
        EXPECT_NE(other, key);
}

TEST(ProgramCacheFile, ShortFilesAreRejected)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB};
    uint32_t format = 0;
    const uint8_t* binary = nullptr;
    size_t length = 0;
    for (size_t size : {size_t(0), size_t(3), size_t(4)})
        EXPECT_FALSE(ParseProgramBinaryFile(bytes, size, format, binary, length)) << size;
    EXPECT_FALSE(ParseProgramBinaryFile(nullptr, 6, format, binary, length));
    ASSERT_TRUE(ParseProgramBinaryFile(bytes, 6, format, binary, length));
    EXPECT_EQ(format, 0x04030201u);
    EXPECT_EQ(binary, bytes + 4);
    EXPECT_EQ(length, 2u);
}

TEST_F(ProgramBinaryCacheTest, SecondProgramIsLoadedFromTheStoredBinary)
{
    {
        GpuProgramCreation creation;
        GlslGpuProgramGLES first(kSource, creation);
        ASSERT_TRUE(first.IsSupported());
        EXPECT_EQ(AttachedShaderCount(first.GetGLProgram(0)), 2);
    }
    const std::string file = OnlyFile();
    ASSERT_FALSE(file.empty()) << "one binary stored, no temporary file left";
    EXPECT_EQ(file.substr(file.rfind('/') + 1).size(), 32u);
    EXPECT_GT(GetFileLength(file), 4);

    GpuProgramCreation creation;
    GlslGpuProgramGLES second(kSource, creation);
    ASSERT_TRUE(second.IsSupported());
    const GLuint program = second.GetGLProgram(0);
    EXPECT_EQ(AttachedShaderCount(program), 0); // linked from the binary, nothing compiled
    // Attributes, channels and uniforms are as good as after a compile.
    EXPECT_EQ(g_GL.GetAttribLocation(program, "_glesColor"), 1);
    EXPECT_EQ(creation.GetChannels().GetChannelOfInput(kVertexInputColor), kShaderChannelColor);
    int block = -1;
    EXPECT_NE(creation.GetParams().FindValueParam(FastPropertyName("_Tint").index, &block), nullptr);

    // A fog variant has texts of its own, so a key of its own.
    GpuProgramParameters fogParams;
    EXPECT_EQ(CreateFogVariant(second, 1, fogParams, nullptr), 1);
    EXPECT_EQ(CacheFiles().size(), 2u);
}

TEST_F(ProgramBinaryCacheTest, DamagedFilesAreIgnoredAndRebuilt)
{
    {
        GpuProgramCreation creation;
        GlslGpuProgramGLES first(kSource, creation);
        ASSERT_TRUE(first.IsSupported());
    }
    const std::string file = OnlyFile();
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> good;
    {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(ReadFileIntoArray(file, bytes));
        good.assign(bytes.data(), bytes.data() + bytes.size());
    }

    std::vector<uint8_t> garbage = good;
    for (size_t i = 4; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 37);
    const std::vector<std::vector<uint8_t>> damaged = {
        {0x01, 0x02},                                      // shorter than the format word
        {good.begin(), good.begin() + 4},                  // a format and no binary
        {good.begin(), good.begin() + good.size() / 2},    // cut in the middle
        garbage,                                           // the right format, a wrong binary
    };
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        ASSERT_TRUE(WriteBytesToFile(damaged[i].data(), damaged[i].size(), file));
        GpuProgramCreation creation;
        GlslGpuProgramGLES program(kSource, creation);
        EXPECT_TRUE(program.IsSupported()) << "case " << i;
        EXPECT_EQ(AttachedShaderCount(program.GetGLProgram(0)), 2) << "compiled again, case " << i;
        EXPECT_EQ(GetFileLength(file), int64_t(good.size())) << "stored again, case " << i;
    }
}

TEST_F(ProgramBinaryCacheTest, StaysOffWithoutTheEntryPoints)
{
    ShutdownProgramBinaryCache();
    GLESEntryPoints& entries = GetGLES3EntryPoints();
    const auto saved = entries.glProgramBinary;
    entries.glProgramBinary = nullptr;
    EXPECT_FALSE(InitProgramBinaryCache());
    EXPECT_FALSE(IsProgramBinaryCacheEnabled());
    entries.glProgramBinary = saved;

    GpuProgramCreation creation;
    GlslGpuProgramGLES program(kSource, creation);
    EXPECT_TRUE(program.IsSupported());
    EXPECT_TRUE(CacheFiles().empty());
}

// A program binary is stored through the atomic writer: a link at the key's name, or at the name
// of the temporary file that the store once used ("<key>.<pid>.part"), is never written through;
// the user's files they point at keep their bytes.
TEST_F(ProgramBinaryCacheTest, AStoreNeverWritesThroughALink)
{
    {
        GpuProgramCreation creation;
        GlslGpuProgramGLES first(kSource, creation);
        ASSERT_TRUE(first.IsSupported());
    }
    const std::string file = OnlyFile();
    ASSERT_FALSE(file.empty());
    const std::string finalTarget = ::testing::TempDir() + "program-cache-user-a.txt";
    const std::string partTarget = ::testing::TempDir() + "program-cache-user-b.txt";
    ASSERT_TRUE(WriteBytesToFile("photo a", 7, finalTarget));
    ASSERT_TRUE(WriteBytesToFile("photo b", 7, partTarget));
    const std::string part = file + "." + std::to_string(getpid()) + ".part";
    ASSERT_TRUE(DeleteFileOrDirectory(file));
    ASSERT_EQ(symlink(finalTarget.c_str(), file.c_str()), 0);
    ASSERT_EQ(symlink(partTarget.c_str(), part.c_str()), 0);

    GpuProgramCreation creation;
    GlslGpuProgramGLES second(kSource, creation);
    ASSERT_TRUE(second.IsSupported());
    std::string text;
    ASSERT_TRUE(ReadTextFile(finalTarget, text));
    EXPECT_EQ(text, "photo a");
    ASSERT_TRUE(ReadTextFile(partTarget, text));
    EXPECT_EQ(text, "photo b");
    struct stat info;
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the binary replaced the link";
    EXPECT_GT(info.st_size, 4);
    DeleteFileOrDirectory(part);
}

// A cache folder that is a symbolic link is refused, once per path with a warning naming it, as
// the bundle cache refuses its root: the cache stays off and nothing lands in the link's target.
TEST_F(ProgramBinaryCacheTest, ALinkedCacheFolderIsRefused)
{
    ShutdownProgramBinaryCache();
    const std::string target = ::testing::TempDir() + "program-cache-target";
    const std::string link = ::testing::TempDir() + "program-cache-link";
    DeleteFileOrDirectory(target);
    DeleteFileOrDirectory(link);
    ASSERT_TRUE(CreateDirectoryRecursive(target));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    SetProgramBinaryCacheFolderOverride(link);
    {
        CapturedReports reports;
        EXPECT_FALSE(InitProgramBinaryCache());
        EXPECT_FALSE(InitProgramBinaryCache());
        EXPECT_EQ(reports.Console().size(), 1u) << reports.Text();
        EXPECT_TRUE(reports.Contains("Program-binary cache: " + link + " is a symbolic link")) << reports.Text();
    }
    EXPECT_FALSE(IsProgramBinaryCacheEnabled());
    {
        GpuProgramCreation creation;
        GlslGpuProgramGLES program(kSource, creation);
        EXPECT_TRUE(program.IsSupported());
    }
    std::set<std::string> stored;
    ListDirectory(target, stored);
    EXPECT_TRUE(stored.empty());
    SetProgramBinaryCacheFolderOverride(::testing::TempDir() + "OrvelShaderCache");
    DeleteFileOrDirectory(link);
    DeleteFileOrDirectory(target);
}
