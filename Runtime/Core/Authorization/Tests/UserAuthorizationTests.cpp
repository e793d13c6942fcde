#include "Runtime/Core/Authorization/UserAuthorization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"

namespace
{
// A stand-in for the dialog script: a component class registered under the script-behaviour id
// with the dialog's class name, so that adding "UserAuthorizationDialog" by name finds it. This
// program registers nothing else under 114; the tests without it come first in the file (each
// test runs in a process of its own under ctest).
using DialogStandIn = TestPlainComponent<kMonoBehaviourClassID>;
bool s_DialogClassRegistered = false;

// The waiting coroutine's callbacks: counts, and whether the operation was already done when the
// coroutine resumed.
struct Waiter
{
    int resumes = 0;
    int cleanups = 0;
    bool doneAtResume = false;
    AsyncOperation* operation = nullptr;

    static void Resume(Object*, void* self)
    {
        auto* waiter = static_cast<Waiter*>(self);
        ++waiter->resumes;
        waiter->doneAtResume = waiter->operation->IsDone();
    }
    static void Cleanup(void* self) { ++static_cast<Waiter*>(self)->cleanups; }
};

// Sets or clears the variable for one scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};
} // namespace

// A script runtime that knows the dialog script, so that requests wait for the dialog's reply.
// The script asset stands in as a plain named object: it has no script class, so a dialog made
// from it is refused as a script that has not finished compiling.
Object* s_DialogScript = nullptr;
Object* FindDialogScript(const char* className)
{
    return std::string(className) == kAuthorizationDialogScriptName ? s_DialogScript : nullptr;
}

class UserAuthorizationTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        s_DialogScript = CreateGameObjectNoComponents(kAuthorizationDialogScriptName);
        ScriptingBridge bridge;
        bridge.findMonoScriptByClassName = &FindDialogScript;
        SetScriptingBridge(&bridge);
    }
    void TearDown() override
    {
        SetScriptingBridge(nullptr);
        DestroyObjectChecked(s_DialogScript);
        s_DialogScript = nullptr;
        SceneTest::TearDown();
    }

    static GameObject* DialogObject(const UserAuthorizationManager& manager)
    {
        return PPtr<GameObject>(manager.GetDialogInstanceID()).Get();
    }
};

// The same with the dialog's stand-in class registered (see DialogStandIn).
class UserAuthorizationDialogTest : public UserAuthorizationTest
{
protected:
    static void SetUpTestSuite()
    {
        SceneTest::SetUpTestSuite();
        if (!s_DialogClassRegistered)
        {
            s_DialogClassRegistered = true;
            RegisterClassCallbacks(114, [] { DialogStandIn::RegisterClass("UserAuthorizationDialog"); }, nullptr, nullptr,
                                   nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
    }
};

TEST_F(UserAuthorizationTest, GrantedModesAtStartComeFromTheSetting)
{
    struct Case
    {
        const char* value;
        int modes;
        bool reported;
    };
    const Case cases[] = {
        {nullptr, 1, false}, {"", 1, false},    {"0", 0, false},   {"3", 3, false},  {"0x2", 2, false},
        {"4", 1, true},      {"camera", 1, true}, {"-1", 1, true}, {"2 ", 1, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.value != nullptr ? test.value : "(unset)");
        ScopedEnvironment environment(kAuthorizedModesVariable, test.value);
        CapturedReports reports;
        EXPECT_EQ(ReadAuthorizedModesSetting(), test.modes);
        EXPECT_EQ(reports.Contains(kAuthorizedModesVariable), test.reported) << reports.Text();
    }

    // By default the camera is granted and the microphone must be asked for.
    UserAuthorizationManager manager(kDefaultAuthorizedModes);
    EXPECT_TRUE(manager.HasUserAuthorization(kUserAuthorizationWebCam));
    EXPECT_FALSE(manager.HasUserAuthorization(kUserAuthorizationMicrophone));
    EXPECT_FALSE(manager.HasUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));
}

TEST_F(UserAuthorizationTest, RequestForGrantedModesIsDoneAtOnce)
{
    UserAuthorizationManager manager(3);
    for (int mode : {1, 2, 3})
        EXPECT_TRUE(manager.HasUserAuthorization(mode));
    AsyncOperation* operation = manager.RequestUserAuthorization(1);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    EXPECT_EQ(operation->GetRetainCount(), 1); // the caller's only
    EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), 0);
    operation->Release();
}

TEST_F(UserAuthorizationTest, ReplyCompletesThePendingRequest)
{
    for (bool granted : {true, false})
    {
        SCOPED_TRACE(granted ? "granted" : "refused");
        UserAuthorizationManager manager(0);
        AsyncOperation* operation = manager.RequestUserAuthorization(kUserAuthorizationMicrophone);
        EXPECT_FALSE(operation->IsDone());
        EXPECT_EQ(operation->GetRetainCount(), 2); // the caller's and the manager's
        EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), kUserAuthorizationMicrophone);

        GameObject* behaviour = CreateGameObjectNoComponents("waiter");
        Waiter waiter;
        waiter.operation = operation;
        operation->SetCoroutineCallback(&Waiter::Resume, behaviour, &waiter, &Waiter::Cleanup);

        manager.ReplyToUserAuthorizationRequest(granted, false);
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(waiter.resumes, 1);
        EXPECT_TRUE(waiter.doneAtResume);
        EXPECT_EQ(waiter.cleanups, 1);
        EXPECT_EQ(operation->GetRetainCount(), 1);
        EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), 0);
        EXPECT_EQ(manager.HasUserAuthorization(kUserAuthorizationMicrophone), granted);
        EXPECT_EQ(manager.GetAuthorizedModes(), granted ? kUserAuthorizationMicrophone : 0);

        // A later request does not make the finished operation pending again.
        AsyncOperation* next = manager.RequestUserAuthorization(kUserAuthorizationWebCam);
        EXPECT_FALSE(next->IsDone());
        EXPECT_TRUE(operation->IsDone());
        manager.ReplyToUserAuthorizationRequest(true, false);
        EXPECT_EQ(manager.GetAuthorizedModes(), granted ? 3 : kUserAuthorizationWebCam);

        next->Release();
        operation->Release();
        DestroyObjectChecked(behaviour);
    }
}

TEST_F(UserAuthorizationTest, SecondRequestWhilePendingIsReportedAndLeavesThePendingOne)
{
    UserAuthorizationManager manager(0);
    AsyncOperation* pending = manager.RequestUserAuthorization(kUserAuthorizationMicrophone);
    CapturedReports reports;
    AsyncOperation* second = manager.RequestUserAuthorization(kUserAuthorizationWebCam);
    EXPECT_TRUE(reports.Contains("A RequestUserAuthorization is already pending."));
    EXPECT_TRUE(second->IsDone());
    EXPECT_FALSE(pending->IsDone());
    EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), kUserAuthorizationMicrophone);
    second->Release();

    manager.ReplyToUserAuthorizationRequest(true, false);
    EXPECT_TRUE(pending->IsDone());
    EXPECT_FALSE(manager.HasUserAuthorization(kUserAuthorizationWebCam));
    pending->Release();
}

TEST_F(UserAuthorizationTest, ManagerGoingAwayAbandonsThePendingRequest)
{
    Waiter waiter;
    AsyncOperation* operation = nullptr;
    GameObject* behaviour = CreateGameObjectNoComponents("waiter");
    {
        UserAuthorizationManager manager(0);
        operation = manager.RequestUserAuthorization(kUserAuthorizationMicrophone);
        waiter.operation = operation;
        operation->SetCoroutineCallback(&Waiter::Resume, behaviour, &waiter, &Waiter::Cleanup);
    }
    EXPECT_EQ(waiter.resumes, 0);
    EXPECT_EQ(waiter.cleanups, 1);
    EXPECT_EQ(operation->GetRetainCount(), 1);
    operation->Release();
    DestroyObjectChecked(behaviour);
}

TEST_F(UserAuthorizationTest, WithoutADialogScriptTheSettingIsTheAnswer)
{
    SetScriptingBridge(nullptr); // no script runtime: nobody could reply
    UserAuthorizationManager manager(kUserAuthorizationWebCam);
    Waiter waiter;
    AsyncOperation* operation = manager.RequestUserAuthorization(kUserAuthorizationMicrophone);
    waiter.operation = operation;
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), 0);
    EXPECT_FALSE(manager.HasUserAuthorization(kUserAuthorizationMicrophone));
    EXPECT_TRUE(manager.HasUserAuthorization(kUserAuthorizationWebCam));
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr);
    EXPECT_EQ(manager.GetDialogInstanceID(), 0);
    // The next request is not refused as "already pending".
    CapturedReports reports;
    AsyncOperation* again = manager.RequestUserAuthorization(kUserAuthorizationMicrophone);
    EXPECT_TRUE(again->IsDone());
    EXPECT_FALSE(reports.Contains("already pending")) << reports.Text();
    again->Release();
    operation->Release();
}

TEST_F(UserAuthorizationTest, WithoutTheDialogScriptTheDialogObjectStaysEmpty)
{
    if (s_DialogClassRegistered)
        GTEST_SKIP() << "the dialog stand-in is registered in this process";
    UserAuthorizationManager manager(0);
    AsyncOperation* operation = manager.RequestUserAuthorization(kUserAuthorizationMicrophone);
    CapturedReports reports;
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr);
    EXPECT_TRUE(reports.Contains("UserAuthorizationDialog")) << reports.Text();
    GameObject* dialogObject = DialogObject(manager);
    ASSERT_NE(dialogObject, nullptr);
    EXPECT_EQ(dialogObject->GetHideFlags(), 1);
    EXPECT_EQ(dialogObject->GetComponentCount(), 1); // the Transform
    // Asked again, the same object answers and nothing more is reported.
    const std::string reportedOnce = reports.Text();
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr);
    EXPECT_EQ(DialogObject(manager), dialogObject);
    EXPECT_EQ(reports.Text(), reportedOnce);

    manager.ReplyToUserAuthorizationRequest(false, false);
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr);
    EXPECT_EQ(manager.GetDialogInstanceID(), 0);
    operation->Release();
}

TEST_F(UserAuthorizationDialogTest, DialogObjectLivesWhileARequestIsPending)
{
    UserAuthorizationManager manager(0);
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr); // idle: no dialog is made
    EXPECT_EQ(manager.GetDialogInstanceID(), 0);

    AsyncOperation* operation = manager.RequestUserAuthorization(kUserAuthorizationMicrophone);
    Component* dialog = manager.GetAuthorizationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetClassID(), 114);
    GameObject* dialogObject = DialogObject(manager);
    ASSERT_NE(dialogObject, nullptr);
    EXPECT_EQ(dialog->GetGameObjectPtr(), dialogObject);
    EXPECT_STREQ(dialogObject->GetName(), "");
    EXPECT_EQ(dialogObject->GetHideFlags(), 1);
    EXPECT_NE(dialogObject->GetTransformPtr(), nullptr);
    // Every GUI event asks again; the same dialog answers.
    EXPECT_EQ(manager.GetAuthorizationDialog(), dialog);

    // A dialog object destroyed from elsewhere is made again while the request is pending.
    DestroyObjectChecked(dialogObject);
    Component* again = manager.GetAuthorizationDialog();
    ASSERT_NE(again, nullptr);
    const int againID = manager.GetDialogInstanceID();

    manager.ReplyToUserAuthorizationRequest(true, false);
    EXPECT_NE(PPtr<GameObject>(againID).Get(), nullptr); // until the GUI asks next
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr);
    EXPECT_EQ(PPtr<GameObject>(againID).Get(), nullptr);
    EXPECT_EQ(manager.GetDialogInstanceID(), 0);
    operation->Release();
}
