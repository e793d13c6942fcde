#pragma once
// User authorization: which capture devices scripts may use, and the request protocol. A script
// asks for modes and receives an AsyncOperation; while the request is pending the GUI shows the
// dialog script of a hidden game object, whose answer (ReplyToUserAuthorizationRequest) grants or
// refuses the modes and completes the operation. The audio system asks HasUserAuthorization for
// the microphone right before it opens one.
//
// Modes are a bit mask: kUserAuthorizationWebCam (0x1, the camera, on Linux a file-backed camera)
// and kUserAuthorizationMicrophone (0x2).
//
// Modes granted at start: the environment variable ORVEL_AUTHORIZED_MODES, a mask from 0 to 3
// (decimal, or hex with 0x), read once when the global manager is first used. Without it, 1: the
// camera is granted (it only replays a file) and the microphone must be asked for. A value that is
// not such a mask is reported and the default is used.
//
// The answer comes from the dialog script "UserAuthorizationDialog" when the script runtime has
// one; without it (and so on a player without that script) nobody could answer, so a request for
// modes the setting did not grant is refused at once and its operation is done from the start.
//
// Built as its own library (orvel_authorization): it needs asynchronous operations and game
// objects, which the core library below them cannot link.
//
// Main thread only (script calls and GUI event dispatch).

#include "Runtime/Serialization/AsyncOperation.h"

class Component;

enum UserAuthorizationMode : int
{
    kUserAuthorizationWebCam = 0x1,
    kUserAuthorizationMicrophone = 0x2,
};

inline constexpr const char* kAuthorizedModesVariable = "ORVEL_AUTHORIZED_MODES";
inline constexpr int kDefaultAuthorizedModes = kUserAuthorizationWebCam;
inline constexpr const char* kAuthorizationDialogScriptName = "UserAuthorizationDialog";

class UserAuthorizationManager
{
public:
    // The operation handed out for a request that waits for a reply: done once the reply came.
    class UserAuthorizationManagerOperation : public AsyncOperation
    {
    public:
        bool IsDone() override { return m_Done; }
        float GetProgress() override { return 0.0f; }

    private:
        friend class UserAuthorizationManager;
        bool m_Done = false;
    };

    // The operation handed out when there is nothing to wait for: done from the start.
    class UserAuthorizationManagerErrorOperation : public AsyncOperation
    {
    public:
        bool IsDone() override { return true; }
        float GetProgress() override { return 0.0f; }
    };

    explicit UserAuthorizationManager(int authorizedModes);
    // A request still pending is abandoned: its waiting coroutine is cleaned up, not resumed.
    ~UserAuthorizationManager();
    UserAuthorizationManager(const UserAuthorizationManager&) = delete;
    UserAuthorizationManager& operator=(const UserAuthorizationManager&) = delete;

    // An operation owned by the caller's reference. With a request pending, reports "A
    // RequestUserAuthorization is already pending." and answers a done operation, leaving the
    // pending request alone; when every bit is already granted answers a done operation; else the
    // modes become the pending request and the answer waits for the reply (or, without a dialog
    // script, is a refusal given at once).
    AsyncOperation* RequestUserAuthorization(int mode);
    // Whether every bit of the mode is granted.
    bool HasUserAuthorization(int mode) const { return (m_Authorized & mode) == mode; }
    // Grants the requested modes when granted, ends the request and completes its operation
    // (resuming the coroutine that waits on it). remember is not used.
    void ReplyToUserAuthorizationRequest(bool granted, bool remember);
    int GetUserAuthorizationRequestMode() const { return m_Requested; }
    int GetAuthorizedModes() const { return m_Authorized; }
    // The dialog's script component (class 114) while a request is pending, making the hidden
    // dialog game object ("Transform" and the script "UserAuthorizationDialog") on the first call;
    // null when there is none. With no request pending, destroys the dialog object and answers
    // null.
    Component* GetAuthorizationDialog();
    // The dialog game object's instance id, 0 when there is none.
    int GetDialogInstanceID() const { return m_Dialog; }

private:
    int m_Authorized;
    int m_Requested = 0;
    UserAuthorizationManagerOperation* m_PendingOperation = nullptr;
    int m_Dialog = 0;
};

// The process-wide manager, made on first use with the modes of ReadAuthorizedModesSetting.
UserAuthorizationManager& GetUserAuthorizationManager();

// Whether the script runtime knows the dialog script, so that a request can wait for its reply.
bool IsAuthorizationDialogAvailable();

// The modes that ORVEL_AUTHORIZED_MODES grants at start (see above).
int ReadAuthorizedModesSetting();
