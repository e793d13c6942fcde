// The shell's Application calls through the runtime: the table names internal calls of the engine
// module; OpenURL reaches the system query (headless: logged, never started), refuses what is no
// URL, and a null URL is reported without an exception; language and reachability are the
// system's answers.
#include "Classes/ApplicationBindings/ApplicationShellBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Classes/Device/SystemInfo.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
// Application.<method> with at most one string argument; the managed exception if any lands in
// *exception.
MonoObject* CallApplication(const char* method, int argumentCount, const char* text, MonoObject** exception)
{
    MonoClass* klass = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "Application"));
    MonoMethod* found = klass != nullptr ? mono_class_get_method_from_name(klass, method, argumentCount) : nullptr;
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    void* arguments[1] = {text != nullptr ? mono_string_new(mono_domain_get(), text) : nullptr};
    *exception = nullptr;
    return mono_runtime_invoke(found, nullptr, arguments, exception);
}

class ApplicationShellBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddInternalCallTable(GetApplicationShellInternalCalls().calls, GetApplicationShellInternalCalls().count);
        SetOpenURLUsesBrowser(false);
    }
};

TEST_F(ApplicationShellBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetApplicationShellInternalCalls());
}

TEST_F(ApplicationShellBindingsTest, OpenURLHandsTheTextToTheSystemAndRefusesWhatIsNoURL)
{
    struct Case
    {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"https://example.org/a b", "OpenURL: https://example.org/a b (headless: not opened)"},
        {"-o /tmp/x", "is no URL to open"},
        {"", "is no URL to open"},
        {nullptr, "Application.OpenURL: the URL is null"},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        MonoObject* exception = nullptr;
        CallApplication("OpenURL", 1, c.url, &exception);
        EXPECT_EQ(exception, nullptr) << (c.url != nullptr ? c.url : "null");
        EXPECT_TRUE(reports.Contains(c.expected)) << reports.Text();
    }
}

TEST_F(ApplicationShellBindingsTest, LanguageAndReachabilityAreTheSystemsAnswers)
{
    MonoObject* exception = nullptr;
    MonoObject* language = CallApplication("get_systemLanguage", 0, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(language)), GetSystemLanguage());
    MonoObject* reachability = CallApplication("get_internetReachability", 0, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(reachability, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(reachability)), GetInternetReachability());
}
} // namespace
