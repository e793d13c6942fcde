#pragma once
// MasterServerInterface (class id 155, base GlobalGameManager, global-manager slot 14): the
// engine's master-server client (Platform/Net/MasterServerClient.h) as a global manager. The
// player loop's network step calls NetworkUpdate after the network manager's; the quit sequence
// calls NetworkOnQuit, which shuts the client's own peer down and resets it. The client's outcomes
// reach every active game object as "OnFailedToConnectToMasterServer",
// "OnDisconnectedFromMasterServer" and "OnMasterServerEvent" with their value; its lines go
// through the engine's log reporter (errors as errors).
//
// This build has no network manager and no script API that starts a registration or a query, so
// the client stays idle unless engine code gives it a network manager and asks.
//
// Stored form: the GlobalGameManager part alone.
//
// Main thread only.

#include <memory>

#include "Runtime/Objects/Scene/GameManager.h"

class MasterServerClient;

// The class id of the global manager (the engine's class-id vocabulary gives 155 to it).
inline constexpr int kMasterServerInterfaceClassID = 155;

class MasterServerInterface : public GlobalGameManager
{
public:
    DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager)

    MasterServerInterface(MemoryLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    DECLARE_OBJECT_SERIALIZE()

    void NetworkUpdate() override;
    void NetworkOnQuit() override;

    MasterServerClient& GetClient() { return *m_Client; }

private:
    std::unique_ptr<MasterServerClient> m_Client;
};

// The manager in slot 14, null when there is none.
MasterServerInterface* GetMasterServerInterfacePtr();
