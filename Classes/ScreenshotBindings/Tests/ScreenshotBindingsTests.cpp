// The screenshot call of the managed API: the table names an internal call that the engine module
// declares, and both managed overloads reach the pending request, with the file inside the
// documents folder.
#include "Classes/ScreenshotBindings/ScreenshotBindings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Screenshot/Screenshot.h"
#include "Runtime/Core/TestSupport/PrivateHomeFolders.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
MonoClass* EngineClass(const char* className)
{
    ScriptingImagePtr image = LoadEngineModuleForTests();
    return image != nullptr ? ToMonoClass(GetTestClass(image, "OrvelEngine", className)) : nullptr;
}

// The method of that name and argument count, or null.
MonoMethod* FindMethod(MonoClass* klass, const char* name, int argumentCount)
{
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (std::string(mono_method_get_name(method)) != name)
            continue;
        if (argumentCount < 0 || static_cast<int>(mono_signature_get_param_count(mono_method_signature(method))) == argumentCount)
            return method;
    }
    return nullptr;
}

TEST(ScreenshotBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetScreenshotInternalCalls());
}

class ScreenshotScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddInternalCallTable(GetScreenshotInternalCalls().calls, GetScreenshotInternalCalls().count);
        // The documents folder of this test only; the variables go back afterwards.
        ASSERT_TRUE(m_Home.IsMade());
        m_Documents = m_Home.Data().string();
        m_Application = EngineClass("Application");
        ASSERT_NE(m_Application, nullptr);
        CancelScreenshotRequest();
    }
    // A request a test left pending must not reach the next one.
    void TearDown() override
    {
        CancelScreenshotRequest();
    }

    // Application.CaptureScreenshot(name) or (name, superSize); the managed exception if any.
    MonoObject* Capture(const char* name, const int* superSize)
    {
        MonoMethod* method = FindMethod(m_Application, "CaptureScreenshot", superSize != nullptr ? 2 : 1);
        EXPECT_NE(method, nullptr);
        if (method == nullptr)
            return nullptr;
        int size = superSize != nullptr ? *superSize : 0;
        void* arguments[2] = {name != nullptr ? mono_string_new(mono_domain_get(), name) : nullptr, &size};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        return exception;
    }

    PrivateHomeFolders m_Home;
    std::string m_Documents;
    MonoClass* m_Application = nullptr;
};

TEST_F(ScreenshotScriptTest, BothOverloadsRequestAFileInTheDocumentsFolder)
{
    EXPECT_EQ(Capture("plain.png", nullptr), nullptr);
    EXPECT_TRUE(IsScreenshotPending());
    EXPECT_EQ(GetPendingScreenshotPath(), m_Documents + "/orvel/plain.png");
    EXPECT_EQ(GetPendingScreenshotSuperSize(), 0);

    const int twenty = 20;
    EXPECT_EQ(Capture("shots/big.png", &twenty), nullptr);
    EXPECT_EQ(GetPendingScreenshotPath(), m_Documents + "/orvel/shots/big.png");
    EXPECT_EQ(GetPendingScreenshotSuperSize(), kMaxScreenshotSuperSize);
}

TEST_F(ScreenshotScriptTest, NamesOutsideTheDocumentsFolderAreRefused)
{
    const int two = 2;
    for (const char* name : {"/tmp/elsewhere.png", "../escape.png", "shots/../../escape.png", ""})
    {
        CapturedReports reports;
        EXPECT_EQ(Capture(name, &two), nullptr) << name;
        EXPECT_FALSE(IsScreenshotPending()) << name;
        EXPECT_TRUE(reports.Contains("CaptureScreenshot")) << name << ": " << reports.Text();
    }
    CapturedReports reports;
    EXPECT_EQ(Capture(nullptr, &two), nullptr);
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_TRUE(reports.Contains("null")) << reports.Text();
    // A folder on the way that is a link would carry the file out of the documents folder.
    std::filesystem::create_directories(m_Documents + "/orvel");
    std::filesystem::create_directories(m_Documents + "/elsewhere");
    std::filesystem::remove(m_Documents + "/orvel/linked");
    std::filesystem::create_directory_symlink(m_Documents + "/elsewhere", m_Documents + "/orvel/linked");
    {
        CapturedReports linkReports;
        EXPECT_EQ(Capture("linked/shot.png", &two), nullptr);
        EXPECT_FALSE(IsScreenshotPending());
        EXPECT_TRUE(linkReports.Contains("goes through the symbolic link '" + m_Documents + "/orvel/linked'"))
            << linkReports.Text();
    }
    // A name with dots that is no parent step is fine.
    EXPECT_EQ(Capture("a..b/..c.png", &two), nullptr);
    EXPECT_TRUE(IsScreenshotPending());
}
} // namespace
