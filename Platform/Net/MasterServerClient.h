#pragma once
// MasterServerClient: the client of a host registry (a master server). A game that hosts a
// networked game registers itself under a game type and keeps its entry current; other games ask
// for the hosts of a game type. The registry is a lightweight-database service on a remote peer
// (LightweightDatabase.h): each game type is a table, each host a row of eight cells, written with
// update-row requests (message 76) and read with query-table requests (75). The client follows
// the registry's redirects and reports outcomes through three messages to the game's objects:
// "OnFailedToConnectToMasterServer", "OnDisconnectedFromMasterServer", "OnMasterServerEvent".
//
// Registering needs the game's network manager (MasterServerNetworkManager): its peer carries the
// registration, and it gives the hosted game's values. Queries go through the client's own peer,
// started on demand and shut down after 20 idle seconds.
//
// Received packets are checked before they are trusted: a message (202) whose declared length
// passes the end of the packet is dropped with an error, address slots of the host list are read
// as at most 16 bytes whether or not they end in a NUL, and a damaged host-list table is refused
// whole. A failed connect (15) releases a query that waited for it as well as the registration.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Net/LightweightDatabase.h"
#include "Platform/Net/NetAddress.h"
#include "Platform/Net/NetPeer.h"

// One host of a host list.
struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> ip;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid; // the further text the registry gives (column 12)
};

// What the client needs of the game's network manager.
class MasterServerNetworkManager
{
public:
    virtual ~MasterServerNetworkManager() = default;
    virtual NetPeer& GetPeer() = 0;
    virtual bool IsServer() const = 0;
    virtual int GetConnectedPlayerCount() const = 0;
    virtual int GetMaxConnections() const = 0;
    virtual bool GetUseNat() const = 0;
    virtual bool HasIncomingPassword() const = 0;
    virtual int GetDebugLevel() const = 0;
    virtual NetAddress GetFacilitatorAddress() const = 0;
    virtual void SetFacilitatorAddress(const NetAddress& current, const NetAddress& previous) = 0;
    virtual void SetPreviousMasterServerAddress(const NetAddress& address) = 0;
};

enum class MasterServerMessage
{
    kFailedToConnect,  // "OnFailedToConnectToMasterServer", a NetworkConnectionError
    kDisconnected,     // "OnDisconnectedFromMasterServer", a NetworkDisconnection
    kEvent,            // "OnMasterServerEvent", a MasterServerEvent
};

// The values the messages carry.
namespace MasterServerValue
{
inline constexpr int kCreateSocketOrThreadFailure = -2;
inline constexpr int kConnectFailedForQuery = -3;
inline constexpr int kConnectFailedForRegistration = -5;
inline constexpr int kConnectionFailed = 15;
inline constexpr int kAlreadyConnected = 16;
inline constexpr int kDisconnected = 19;
inline constexpr int kLostConnection = 20;
inline constexpr int kConnectionBanned = 22;
inline constexpr int kRegistrationFailedGameType = 0;
inline constexpr int kRegistrationFailedGameName = 1;
inline constexpr int kRegistrationFailedNoServer = 2;
inline constexpr int kRegistrationSucceeded = 3;
inline constexpr int kHostListReceived = 4;
} // namespace MasterServerValue

// The registry's own messages.
namespace MasterServerProtocol
{
inline constexpr uint8_t kIdentifier = 200;
inline constexpr uint8_t kRedirect = 201;
inline constexpr uint8_t kMessage = 202;
inline constexpr uint8_t kTag[3] = {2, 0, 0};
} // namespace MasterServerProtocol

enum class MasterServerLogKind
{
    kError,        // always reported
    kInfo,         // with a network manager debug level of 1 or more
    kRegistration, // with a debug level of 2 or more
    kNotice,       // always reported, not an error (a message of the registry)
};

struct MasterServerHooks
{
    // A log line that passed the debug level.
    std::function<void(MasterServerLogKind, const std::string&)> log;
    // A message to every active game object, with its one value.
    std::function<void(MasterServerMessage, int)> sendMessage;
    // Seconds, for the update and idle times.
    std::function<double()> clock;
    // The machine's IPv4 addresses (GetLocalIPv4Addresses when unset).
    std::function<std::vector<std::string>()> localAddresses;
    // The address of a host name, 0 when it cannot be resolved (a DNS lookup when unset).
    std::function<uint32_t(const std::string&)> resolve;
};

// The machine's IPv4 addresses as dotted text: interfaces that are up, 127.0.0.1 left out, at
// most 10.
std::vector<std::string> GetLocalIPv4Addresses();

class MasterServerClient
{
public:
    static constexpr uint16_t kDefaultPort = 23466;
    static constexpr int kDefaultUpdateRate = 10;
    static constexpr const char* kDefaultHostName = "masterserver.orvel.invalid";

    MasterServerClient(std::unique_ptr<NetPeer> ownPeer, MasterServerHooks hooks);
    ~MasterServerClient();

    void SetNetworkManager(MasterServerNetworkManager* manager) { m_NetworkManager = manager; }

    // The registry: its address (0: resolve the host name when first needed) and port.
    void SetMasterServerAddress(const NetAddress& address) { m_Address = address; }
    const NetAddress& GetMasterServerAddress() const { return m_Address; }
    void SetMasterServerHostName(const std::string& name) { m_HostName = name; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    // Takes the host off the registry: the network manager's connection to it is closed and the
    // client no longer sends updates.
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void SendHostUpdate();
    // The per-frame step: periodic updates, idle shutdown of the own peer, received packets.
    void NetworkUpdate();
    void NetworkOnApplicationQuit();
    // One packet from the registry (NetworkUpdate's work; tests and the fuzzer call it directly).
    void HandlePacket(const NetPacket& packet);

    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    int GetRowID() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationPending() const { return m_PendingRegister; }
    bool IsQueryPending() const { return m_PendingQuery; }
    NetPeer& GetOwnPeer() { return *m_OwnPeer; }

    // The request bodies, as sent.
    static std::vector<uint8_t> MakeUpdateRowRequest(const std::string& table, bool hasRowID, uint32_t rowID,
                                                     const std::vector<DatabaseCellUpdate>& cells);
    static std::vector<uint8_t> MakeQueryTableRequest(const std::string& table);
    // The hosts of a query result's rows (the cells by column index), with the errors of rows
    // that were skipped or kept without addresses.
    static std::vector<HostData> HostsFromTable(const DatabaseTable& table, const std::string& gameType, std::vector<std::string>& errors);

private:
    void Log(MasterServerLogKind kind, const std::string& text);
    void Send(MasterServerMessage message, int value);
    double Now() const;
    void ResolveMasterServerAddress();
    // The network manager's connection to the registry: 1 standing, 0 being made (the caller
    // waits for message 14), -1 the connect could not be issued (reported).
    int EnsureRegistrationConnection();
    // -1 no local address (reported), 0 the values last sent, 1 changed (the cells set anew).
    int BuildHostDataCells();
    bool SendUpdateRow(NetPeer& peer, bool withRowID);
    void ConnectOwnPeerForQuery();
    void HandleHostList(BitStream& in);
    void HandleRedirect(BitStream& in);

    std::unique_ptr<NetPeer> m_OwnPeer;
    MasterServerHooks m_Hooks;
    MasterServerNetworkManager* m_NetworkManager = nullptr;
    bool m_QueryPluginAttached = false;
    bool m_PendingRegister = false;
    bool m_PendingQuery = false;
    bool m_PendingHostUpdate = false;
    std::string m_GameType, m_GameName, m_Comment;
    std::vector<HostData> m_HostList;
    int m_RowID = -1;
    bool m_Registered = false;
    double m_LastUpdateTime = -1e9;
    NetAddress m_Address{0, kDefaultPort};
    std::string m_HostName = kDefaultHostName;
    int m_UpdateRate = kDefaultUpdateRate;
    std::vector<DatabaseCellUpdate> m_Cells;
    bool m_CellsSent = false;
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0.0;
};
