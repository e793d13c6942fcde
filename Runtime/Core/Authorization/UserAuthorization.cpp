#include "Runtime/Core/Authorization/UserAuthorization.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ScriptingBridge.h"

namespace
{
constexpr int kAllModes = kUserAuthorizationWebCam | kUserAuthorizationMicrophone;
constexpr int kHideInHierarchy = 1;
// A second request while one is pending is reported on a fixed line.
constexpr long kAlreadyPendingLine = 69;
} // namespace

UserAuthorizationManager::UserAuthorizationManager(int authorizedModes) : m_Authorized(authorizedModes & kAllModes) {}

UserAuthorizationManager::~UserAuthorizationManager()
{
    if (m_PendingOperation != nullptr)
    {
        m_PendingOperation->CleanupCoroutine();
        m_PendingOperation->Release();
        m_PendingOperation = nullptr;
    }
}

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int mode)
{
    if (m_Requested != 0)
    {
        ORVEL_ERROR_AT_LINE(kAlreadyPendingLine, "A RequestUserAuthorization is already pending.");
        return new UserAuthorizationManagerErrorOperation();
    }
    if (HasUserAuthorization(mode))
        return new UserAuthorizationManagerErrorOperation();

    m_Requested = mode;
    auto* operation = new UserAuthorizationManagerOperation();
    operation->Retain(); // the manager's own reference, dropped at the reply
    m_PendingOperation = operation;
    // Without a dialog script nobody could ever answer: the setting is the answer, so the modes it
    // did not grant are refused now and the operation is done when the caller gets it.
    if (!IsAuthorizationDialogAvailable())
        ReplyToUserAuthorizationRequest(false, false);
    return operation;
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool granted, bool /*remember*/)
{
    if (granted)
        m_Authorized |= m_Requested & kAllModes;
    m_Requested = 0;
    if (m_PendingOperation != nullptr)
    {
        // Done before the waiting coroutine resumes, and for good: an operation a script still
        // holds must not turn pending again when a later request starts.
        UserAuthorizationManagerOperation* operation = m_PendingOperation;
        m_PendingOperation = nullptr;
        operation->m_Done = true;
        operation->InvokeCoroutine();
        operation->Release();
    }
}

Component* UserAuthorizationManager::GetAuthorizationDialog()
{
    GameObject* dialog = m_Dialog != 0 ? PPtr<GameObject>(m_Dialog).Get() : nullptr;
    if (m_Requested == 0)
    {
        if (dialog != nullptr)
            DestroyObjectChecked(dialog);
        m_Dialog = 0;
        return nullptr;
    }
    if (dialog == nullptr)
    {
        // The dialog script class comes with the managed assemblies; where it is missing the add
        // is reported once per request and the dialog object stays without it (no dialog shown).
        dialog = CreateGameObjectWithComponents("", {"Transform", kAuthorizationDialogScriptName});
        m_Dialog = dialog != nullptr ? dialog->GetInstanceID() : 0;
        if (dialog == nullptr)
            return nullptr;
        dialog->SetHideFlags(kHideInHierarchy);
    }
    return dialog->GetComponentExactClassID(kMonoBehaviourClassID);
}

bool IsAuthorizationDialogAvailable()
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    return bridge != nullptr && bridge->findMonoScriptByClassName != nullptr &&
           bridge->findMonoScriptByClassName(kAuthorizationDialogScriptName) != nullptr;
}

int ReadAuthorizedModesSetting()
{
    const char* text = std::getenv(kAuthorizedModesVariable);
    if (text == nullptr || *text == '\0')
        return kDefaultAuthorizedModes;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 0);
    const bool valid = errno == 0 && end != text && *end == '\0' && text[0] != '-' && value <= static_cast<unsigned long>(kAllModes);
    if (!valid)
    {
        ORVEL_WARNING("%s=\"%s\" is not a mode mask from 0 to 3 (1 camera, 2 microphone); using %d",
                      kAuthorizedModesVariable, text, kDefaultAuthorizedModes);
        return kDefaultAuthorizedModes;
    }
    return static_cast<int>(value);
}

UserAuthorizationManager& GetUserAuthorizationManager()
{
    // Never destroyed: a request still pending at exit would otherwise release its operation
    // after the memory manager's clean-up has run.
    alignas(UserAuthorizationManager) static unsigned char s_Storage[sizeof(UserAuthorizationManager)];
    static UserAuthorizationManager* const s_Manager = new (s_Storage) UserAuthorizationManager(ReadAuthorizedModesSetting());
    return *s_Manager;
}
