/*
 * Keeps a game host listed at a master server and fetches lists of hosts from it. Host rows travel
 * over the network manager's peer, queries over the client's own peer, both to m_Address. A call
 * that finds no connection starts one and sets a pending flag; when the acceptance reaches
 * HandlePacket, the flag is cleared and the call is made again. NetworkUpdate has to run
 * regularly, since it sends the periodic host updates and drains the own peer. It does not read
 * the manager's peer, so packets arriving there have to be handed to HandlePacket separately.
 */
#include "Platform/Net/MasterServerClient.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/Net/BitStream.h"

namespace
{
std::string MasterServerFormat(const char* format, ...)
{
    // vsnprintf ends the text within the buffer, so a result longer than 1023 characters is cut
    // there.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// A numeric cell as an int: NaN and values beyond the range of int are taken as 0, not converted.
int MasterServerCellInt(double value)
{
    // The test is written as a negated range because a comparison with NaN is false, which sends
    // NaN to the 0 branch. Converting a double outside the range of int is undefined in C++.
    // 3000000000.0 gives 0, as does -2147483648.0 itself, since the bounds are exclusive.
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return 0;
    return static_cast<int>(value);
}

// A missing column and an empty cell both give nullptr, so callers need one test for either. The
// pointer refers into the row and is valid as long as the row's cells are not changed.
const DatabaseCell* MasterServerCellAt(const DatabaseRow& row, size_t column)
{
    return column < row.cells.size() && !row.cells[column].isEmpty ? &row.cells[column] : nullptr;
}

// Looks up an IPv4 address and returns the first result in host byte order. 0 stands for failure,
// which ResolveMasterServerAddress relies on to tell an unresolved address.
uint32_t MasterServerResolveByName(const std::string& name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return 0;
    // The address is copied out before freeaddrinfo releases the list that holds it.
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return ip;
}

constexpr int kMasterServerConnectAttempts = 12;
constexpr int kMasterServerConnectIntervalMs = 500;
// Seconds that must pass after the last host row was sent before RegisterHost accepts another
// call.
constexpr double kMasterServerRegisterInterval = 2.0;
// Seconds without a call to QueryHostList after which NetworkUpdate shuts down the own peer,
// provided no host is registered or waiting to be.
constexpr double kMasterServerIdleShutdown = 20.0;
constexpr size_t kMasterServerAddressSlot = 16;
constexpr int kMasterServerMaxAddresses = 10;
} // namespace

// Lists the IPv4 addresses of the interfaces that are up, in the system's order, stopping at
// kMasterServerMaxAddresses. An empty result means that the query failed or that no interface
// qualified; BuildHostDataCells treats both as a failed registration.
std::vector<std::string> GetLocalIPv4Addresses()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        std::perror("Error getting interface addresses");
        return addresses;
    }
    for (ifaddrs* entry = list; entry != nullptr && static_cast<int>(addresses.size()) < kMasterServerMaxAddresses; entry = entry->ifa_next)
    {
        // An interface can have no address at all, so the null test has to come before the family
        // is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[kMasterServerAddressSlot] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof(text)) == nullptr)
        {
            std::printf("%s: inet_ntop failed!\n", entry->ifa_name);
            continue;
        }
        // The loopback address is of no use to another machine, so it is left out.
        if (std::strcmp(text, "127.0.0.1") == 0)
            continue;
        addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

// Fixes the names, types and order of the columns a host row is sent with. BuildHostDataCells and
// RegisterHost address the cells by position (0 is NAT, 1 the game name, 5 the addresses, 7 the
// comment), so a reordering here has to be followed there.
MasterServerClient::MasterServerClient(std::unique_ptr<NetPeer> ownPeer, MasterServerHooks hooks)
    : m_OwnPeer(std::move(ownPeer)), m_Hooks(std::move(hooks))
{
    static const char* const kColumns[8] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port",
                                            "Comment"};
    static const DatabaseColumnType kTypes[8] = {DatabaseColumnType::kNumeric, DatabaseColumnType::kString, DatabaseColumnType::kNumeric,
                                                 DatabaseColumnType::kNumeric, DatabaseColumnType::kNumeric, DatabaseColumnType::kBinary,
                                                 DatabaseColumnType::kNumeric, DatabaseColumnType::kString};
    m_Cells.resize(8);
    for (int i = 0; i < 8; ++i)
    {
        m_Cells[static_cast<size_t>(i)].columnName = kColumns[i];
        m_Cells[static_cast<size_t>(i)].type = kTypes[i];
    }
    // The idle time counted by NetworkUpdate starts at construction. The hooks are already in
    // place, so a clock supplied by the caller is used here too.
    m_LastQueryTime = Now();
}

MasterServerClient::~MasterServerClient() = default;

// Seconds from the caller's clock, or from the system clock when there is none. The code compares
// differences of these values, so a supplied clock may start anywhere but has to count in seconds.
double MasterServerClient::Now() const
{
    if (m_Hooks.clock)
        return m_Hooks.clock();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void MasterServerClient::Log(MasterServerLogKind kind, const std::string& text)
{
    // Without a network manager the level is 0, which drops info and registration messages. Errors
    // and notices pass at every level.
    const int level = m_NetworkManager != nullptr ? m_NetworkManager->GetDebugLevel() : 0;
    if ((kind == MasterServerLogKind::kInfo && level < 1) || (kind == MasterServerLogKind::kRegistration && level < 2))
        return;
    if (m_Hooks.log)
        m_Hooks.log(kind, text);
}

void MasterServerClient::Send(MasterServerMessage message, int value)
{
    if (m_Hooks.sendMessage)
        m_Hooks.sendMessage(message, value);
}

// Resolves the host name once and keeps the result while the ip is not 0. A failure leaves it 0,
// so the next call tries again. Nothing is returned: the callers go on, and their connection check
// or connect decides what happens.
void MasterServerClient::ResolveMasterServerAddress()
{
    if (m_Address.ip != 0)
        return;
    m_Address.ip = m_Hooks.resolve ? m_Hooks.resolve(m_HostName) : MasterServerResolveByName(m_HostName);
    if (m_Address.ip == 0)
        Log(MasterServerLogKind::kError, "Cannot resolve master server address, you must be connected to the internet before using it or set "
                                         "the address to something accessible to you.");
}

// Serialises one host row as an update request. Unlike the table form, an update has no has-value
// bit per cell: each cell is written with a value, whatever its isEmpty says.
std::vector<uint8_t> MasterServerClient::MakeUpdateRowRequest(const std::string& table, bool hasRowID, uint32_t rowID,
                                                              const std::vector<DatabaseCellUpdate>& cells)
{
    BitStream out;
    out.WriteUInt8(LightweightDatabase::kUpdateRowMessage);
    out.WriteBytes(MasterServerProtocol::kTag, sizeof(MasterServerProtocol::kTag));
    out.WriteString(table, LightweightDatabase::kMaxTableName);
    out.WriteBit(false); // no update password
    out.WriteUInt8(1);   // row-update mode
    // The bit tells the receiver whether 32 bits of row identifier follow or the cell count comes
    // next.
    out.WriteBit(hasRowID);
    if (hasRowID)
        out.WriteUInt32(rowID);
    out.WriteUInt8(static_cast<uint8_t>(cells.size()));
    for (const DatabaseCellUpdate& cell : cells)
    {
        // Name and type travel with each value, so the receiver can decode the cell without
        // knowing the column order.
        out.WriteString(cell.columnName, LightweightDatabase::kMaxColumnName);
        out.WriteUInt8(static_cast<uint8_t>(cell.type));
        LightweightDatabase::WriteCell(out, cell.type, cell.value);
    }
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetByteCount());
}

std::vector<uint8_t> MasterServerClient::MakeQueryTableRequest(const std::string& table)
{
    BitStream out;
    out.WriteUInt8(LightweightDatabase::kQueryTableMessage);
    out.WriteBytes(MasterServerProtocol::kTag, sizeof(MasterServerProtocol::kTag));
    // The game type serves as the table name here as in the update request, so hosts and queries
    // of one game type meet in the same table.
    out.WriteString(table, LightweightDatabase::kMaxTableName);
    out.WriteBit(false); // no query password
    out.WriteUInt8(0);   // all columns
    out.WriteUInt8(0);   // no filters
    out.WriteUInt8(0);   // all rows
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetByteCount());
}

// Collects the current host data into m_Cells. Returns -1 when there is no local address to offer,
// 0 when the data equals what was last sent, and 1 when m_Cells holds something to send.
// SendHostUpdate sends on 1 alone, while RegisterHost sends on 0 as well.
int MasterServerClient::BuildHostDataCells()
{
    const std::vector<std::string> addresses = m_Hooks.localAddresses ? m_Hooks.localAddresses() : GetLocalIPv4Addresses();
    if (addresses.empty())
    {
        Log(MasterServerLogKind::kError, "Could not retrieve internal IP address. Host registration failed.");
        return -1;
    }
    std::vector<uint8_t> addressBytes;
    for (size_t i = 0; i < addresses.size() && static_cast<int>(i) < kMasterServerMaxAddresses; ++i)
    {
        // The zeroed slot and the copy limit of 15 bytes keep a NUL at the end of each address.
        // Two addresses make 32 bytes, whatever their text lengths.
        uint8_t slot[kMasterServerAddressSlot] = {};
        std::memcpy(slot, addresses[i].data(), std::min(addresses[i].size(), kMasterServerAddressSlot - 1));
        addressBytes.insert(addressBytes.end(), slot, slot + kMasterServerAddressSlot);
    }
    MasterServerNetworkManager& manager = *m_NetworkManager;
    // On a server that is not dedicated, the host itself plays and is counted: 3 connected players
    // and a maximum of 8 connections are reported as 4 of 9.
    const int extra = m_DedicatedServer ? 0 : 1;
    // One value per column in the constructor's order. The zeros at 1, 5 and 7 hold the places of
    // the text and binary cells filled in further down.
    const double values[8] = {manager.GetUseNat() ? 1.0 : 0.0, 0.0, static_cast<double>(manager.GetConnectedPlayerCount() + extra),
                              static_cast<double>(manager.GetMaxConnections() + extra), manager.HasIncomingPassword() ? 1.0 : 0.0, 0.0,
                              static_cast<double>(manager.GetPeer().GetLocalPort()), 0.0};
    // Starts from a copy to keep the column names and types, and leaves m_Cells as it was for the
    // comparison below.
    std::vector<DatabaseCellUpdate> cells = m_Cells;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        DatabaseCell& cell = cells[i].value;
        cell = DatabaseCell{};
        cell.isEmpty = false;
        cell.numeric = values[i];
    }
    cells[1].value.text = m_GameName;
    cells[5].value.binary = addressBytes;
    cells[7].value.text = m_Comment;
    // When m_CellsSent is false, the comparison is skipped and the row counts as new. This is how
    // a lost connection, a redirect or an unregistration makes the next update go out even if no
    // value changed.
    bool unchanged = m_CellsSent;
    for (size_t i = 0; unchanged && i < cells.size(); ++i)
    {
        const DatabaseCell& a = cells[i].value;
        const DatabaseCell& b = m_Cells[i].value;
        unchanged = a.numeric == b.numeric && a.text == b.text && a.binary == b.binary;
    }
    if (unchanged)
        return 0;
    m_Cells = std::move(cells);
    return 1;
}

// Sends m_Cells as they are, so BuildHostDataCells has to run first. Without a row identifier,
// m_RowID may still be -1: the request then leaves the number out.
bool MasterServerClient::SendUpdateRow(NetPeer& peer, bool withRowID)
{
    const std::vector<uint8_t> request =
        MakeUpdateRowRequest(m_GameType, withRowID, static_cast<uint32_t>(m_RowID), m_Cells);
    m_CellsSent = true;
    return peer.Send(request.data(), request.size(), m_Address);
}

// Returns 1 when the manager's peer is connected to the master server, 0 when a connect was issued
// and its outcome will come as a packet, and -1 when none could be issued. Callers wait on 0
// alone, since after -1 no packet would end the wait. They also have to check m_NetworkManager
// first, because it is used here without a test.
int MasterServerClient::EnsureRegistrationConnection()
{
    ResolveMasterServerAddress();
    NetPeer& peer = m_NetworkManager->GetPeer();
    if (peer.IsActive() && peer.IsConnected(m_Address))
        return 1;
    if (!peer.Connect(m_Address, kMasterServerConnectAttempts, kMasterServerConnectIntervalMs))
    {
        Log(MasterServerLogKind::kError, "Internal error while attempting to connect to master server\n");
        Send(MasterServerMessage::kFailedToConnect, MasterServerValue::kConnectFailedForRegistration);
        return -1;
    }
    NetAddress shown = m_Address;
    shown.port = 0;
    // The port is logged separately, so the text is cut at the first colon; without a colon,
    // substr takes the whole string.
    const std::string host = shown.ToString();
    Log(MasterServerLogKind::kInfo, MasterServerFormat("Attempting to connect to master server at %s:%d",
                                                       host.substr(0, host.find(':')).c_str(), m_Address.port));
    return 0;
}

// Checks the request, remembers it and sends the host row, or waits for a connection first.
// Success here means that the row was sent: the master server's confirmation comes later as an
// identifier packet, which sets m_RowID and raises kRegistrationSucceeded.
void MasterServerClient::RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment)
{
    // Calls that come too early are ignored without an event. Rows sent by SendHostUpdate count
    // too: after one at 100.0, a call at 101.5 is dropped and one at 102.0 goes on.
    if (m_PendingRegister || Now() - m_LastUpdateTime < kMasterServerRegisterInterval)
        return;
    if (gameType.empty())
    {
        Log(MasterServerLogKind::kError, "Empty game type given during host registration, aborting");
        Send(MasterServerMessage::kEvent, MasterServerValue::kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        Log(MasterServerLogKind::kError, "Empty game name given during host registration, aborting");
        Send(MasterServerMessage::kEvent, MasterServerValue::kRegistrationFailedGameName);
        return;
    }
    if (m_NetworkManager == nullptr || !m_NetworkManager->GetPeer().IsActive() || m_NetworkManager->GetPeer().GetLocalPort() == 0)
    {
        Log(MasterServerLogKind::kError, "It's not possible to register a host until it is running.");
        Send(MasterServerMessage::kEvent, MasterServerValue::kRegistrationFailedNoServer);
        return;
    }
    // Stored before the connection is checked, because HandlePacket repeats the call from these
    // members once the connection stands.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    const int connection = EnsureRegistrationConnection();
    if (connection != 1)
    {
        // Waiting for the connection, unless the connect could not even be issued.
        m_PendingRegister = connection == 0;
        return;
    }
    // Unchanged data (0) does not stop a registration, unlike a periodic update.
    if (BuildHostDataCells() < 0)
        return;
    m_LastUpdateTime = Now();
    // A registration goes out without a row identifier, even if one is known from earlier.
    SendUpdateRow(m_NetworkManager->GetPeer(), false);
    const bool nat = m_Cells[0].value.numeric != 0.0;
    Log(MasterServerLogKind::kRegistration,
        MasterServerFormat("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                           nat ? "" : "non-", m_GameName.c_str(), MasterServerCellInt(m_Cells[2].value.numeric),
                           MasterServerCellInt(m_Cells[3].value.numeric),
                           m_Cells[4].value.numeric != 0.0 ? "password protected" : "not password protected", m_Comment.c_str()));
    // From here on NetworkUpdate sends periodic updates and leaves the own peer running when
    // queries stop.
    m_Registered = true;
}

// Ends the registration by closing the connection to the master server; no request to remove the
// row is sent. The identifier and the sent mark are cleared, so a later update goes out in full
// and without the old identifier. The game type, name and comment stay.
void MasterServerClient::UnregisterHost()
{
    if (m_NetworkManager != nullptr && m_Address.IsSet())
        m_NetworkManager->GetPeer().CloseConnection(m_Address, true);
    m_Registered = false;
    m_PendingRegister = false;
    m_PendingHostUpdate = false;
    m_RowID = -1;
    m_CellsSent = false;
}

// Sends the host row again if its data changed. It is called by NetworkUpdate at the update rate
// and by HandlePacket and HandleRedirect after the connection changed.
void MasterServerClient::SendHostUpdate()
{
    if (m_PendingHostUpdate)
    {
        Log(MasterServerLogKind::kInfo, "Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    // Without a game type there is no table to write to.
    if (m_NetworkManager == nullptr || m_GameType.empty())
        return;
    const int connection = EnsureRegistrationConnection();
    if (connection != 1)
    {
        // Resent once the connection stands (message 14).
        m_PendingHostUpdate = connection == 0;
        return;
    }
    // Unchanged data also leaves m_LastUpdateTime alone. Once the interval has passed, each
    // NetworkUpdate therefore looks again, and a change goes out at the next one instead of a full
    // interval later.
    if (BuildHostDataCells() != 1)
        return;
    m_LastUpdateTime = Now();
    // -1 means that no identifier has been received yet.
    const bool withRowID = m_RowID != -1;
    SendUpdateRow(m_NetworkManager->GetPeer(), withRowID);
    if (withRowID)
        Log(MasterServerLogKind::kInfo, MasterServerFormat("Sent host update to master server with identifier %d", m_RowID));
    else
        Log(MasterServerLogKind::kInfo, "Sent new host update to master server");
    m_Registered = true;
}

// Asks for the hosts of a game type. The answer arrives later as a packet that HandleHostList
// turns into m_HostList; when there is no connection yet, HandlePacket repeats the query after the
// acceptance.
void MasterServerClient::QueryHostList(const std::string& gameType)
{
    // Set before the checks, so even a call ignored because a query is waiting puts off the idle
    // shutdown.
    m_LastQueryTime = Now();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        Log(MasterServerLogKind::kError, "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveMasterServerAddress();
    if (m_OwnPeer->IsActive() && m_OwnPeer->IsConnected(m_Address))
    {
        const std::vector<uint8_t> request = MakeQueryTableRequest(m_GameType);
        m_OwnPeer->Send(request.data(), request.size(), m_Address);
        return;
    }
    ConnectOwnPeerForQuery();
}

// Starts the own peer if necessary and issues the connect a query needs. m_PendingQuery is set
// last, after the connect was issued: set any earlier, a failure would leave it standing, and
// QueryHostList would ignore later calls.
void MasterServerClient::ConnectOwnPeerForQuery()
{
    if (!m_OwnPeer->IsActive() && !m_OwnPeer->Startup(1, 30, 0))
    {
        Send(MasterServerMessage::kFailedToConnect, MasterServerValue::kCreateSocketOrThreadFailure);
        return;
    }
    m_QueryPluginAttached = true;
    if (!m_OwnPeer->Connect(m_Address, kMasterServerConnectAttempts, kMasterServerConnectIntervalMs))
    {
        // Tells a full peer from other failures. The peer is started for one connection, so with 1
        // of 1 in use the error is logged but no failure message is sent.
        if (m_OwnPeer->GetConnectionCount() < m_OwnPeer->GetMaximumConnections())
        {
            Log(MasterServerLogKind::kError, "Internal error while attempting to connect to master server.");
            Send(MasterServerMessage::kFailedToConnect, MasterServerValue::kConnectFailedForQuery);
        }
        else
            Log(MasterServerLogKind::kError, "Internal error while connecting to master server. Too many connected peers.");
        // Nothing will answer a connect that was never issued: the query does not wait.
        return;
    }
    m_PendingQuery = true;
}

// Sends a due host update, then closes the own peer if it is idle or handles what it received. The
// update comes first because it uses the manager's peer and has to go out even when the own peer
// is not running.
void MasterServerClient::NetworkUpdate()
{
    const double now = Now();
    // An update rate of 0 or less turns periodic updates off. A pending registration holds them
    // back, since it sends the row itself when the connection stands.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastUpdateTime > m_UpdateRate && m_GameName.size() >= 2 && !m_PendingRegister)
        SendHostUpdate();
    if (!m_OwnPeer->IsActive())
        return;
    if (!m_Registered && !m_PendingRegister && now - m_LastQueryTime > kMasterServerIdleShutdown)
    {
        m_OwnPeer->Shutdown(50);
        m_PendingQuery = false;
        m_QueryPluginAttached = false;
        return;
    }
    NetPacket packet;
    // The peer is tested before each packet because handling one can shut it down, as a redirect
    // does.
    while (m_OwnPeer->IsActive() && m_OwnPeer->Receive(packet))
        HandlePacket(packet);
}

// Acts on one packet, whose first byte tells its kind; the stream starts behind that byte. The
// packet does not say which peer it came through, so after an acceptance each waiting call is
// simply made again and checks its own connection.
void MasterServerClient::HandlePacket(const NetPacket& packet)
{
    // Makes the reads of the first byte below valid.
    if (packet.data.empty())
        return;
    const std::string sender = packet.sender.ToString();
    BitStream in(packet.data.data(), packet.data.size());
    in.SkipBytes(1);
    switch (packet.data[0])
    {
    case NetMessage::kConnectionAccepted:
        Log(MasterServerLogKind::kInfo, MasterServerFormat("Connected to master server at %s", sender.c_str()));
        if (m_PendingRegister)
        {
            // Cleared before the call, because RegisterHost returns at once while the flag is set.
            // The query and the host update below need the same order.
            m_PendingRegister = false;
            // The wait is over: the registration goes out now, whatever the interval.
            m_LastUpdateTime = -1e9;
            // Copies, because RegisterHost takes references and assigns to these same members.
            const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
            RegisterHost(type, name, comment);
        }
        if (m_PendingQuery)
        {
            m_PendingQuery = false;
            const std::string type = m_GameType;
            QueryHostList(type);
        }
        if (m_PendingHostUpdate)
        {
            m_PendingHostUpdate = false;
            // If the registration above has just sent the same data, BuildHostDataCells reports it
            // unchanged and no second row goes out.
            SendHostUpdate();
        }
        break;
    case NetMessage::kConnectionAttemptFailed:
        Log(MasterServerLogKind::kError, MasterServerFormat("Failed to connect to master server at %s", sender.c_str()));
        Send(MasterServerMessage::kFailedToConnect, MasterServerValue::kConnectionFailed);
        m_PendingRegister = false;
        m_PendingHostUpdate = false;
        // Stops the periodic updates, which would otherwise keep trying to connect; a new
        // RegisterHost starts them again.
        m_Registered = false;
        // A query that waited for this connection waits no more: later queries are not ignored.
        m_PendingQuery = false;
        break;
    case NetMessage::kAlreadyConnected:
        Log(MasterServerLogKind::kError,
            "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
        Send(MasterServerMessage::kFailedToConnect, MasterServerValue::kAlreadyConnected);
        m_PendingQuery = false;
        break;
    case NetMessage::kDisconnected:
        Log(MasterServerLogKind::kInfo, "Disconnected from master server");
        Send(MasterServerMessage::kDisconnected, MasterServerValue::kDisconnected);
        m_PendingQuery = false;
        break;
    case NetMessage::kConnectionLost:
        if (m_NetworkManager != nullptr && m_NetworkManager->IsServer())
        {
            Log(MasterServerLogKind::kInfo, "Lost connection to master server, reconnecting and resending host info");
            // A pending update would make SendHostUpdate return at once, and a set sent mark would
            // make it skip unchanged data, so both are cleared first. m_RowID is kept, so the row
            // is resent under the identifier already received. With the connection gone, the call
            // normally issues a connect and the row follows after the acceptance.
            m_PendingRegister = false;
            m_PendingHostUpdate = false;
            m_Registered = false;
            m_CellsSent = false;
            SendHostUpdate();
        }
        else
        {
            Log(MasterServerLogKind::kError, "Connection with master server lost");
            Send(MasterServerMessage::kDisconnected, MasterServerValue::kLostConnection);
            m_PendingQuery = false;
        }
        break;
    case NetMessage::kBanned:
        Log(MasterServerLogKind::kError, "Temporarily banned from the master server");
        Send(MasterServerMessage::kFailedToConnect, MasterServerValue::kConnectionBanned);
        break;
    case LightweightDatabase::kQueryResultMessage: HandleHostList(in); break;
    case LightweightDatabase::kUnknownTableMessage: Log(MasterServerLogKind::kError, "Unkown game type"); break;
    case LightweightDatabase::kIncorrectPasswordMessage: Log(MasterServerLogKind::kError, "Incorrect master server password"); break;
    case MasterServerProtocol::kIdentifier:
    {
        uint32_t identifier = 0;
        if (!in.ReadUInt32(identifier))
        {
            Log(MasterServerLogKind::kError, "Received a truncated identifier from the master server, dropping it");
            break;
        }
        Log(MasterServerLogKind::kInfo, MasterServerFormat("Received identifier %u from master server", identifier));
        Send(MasterServerMessage::kEvent, MasterServerValue::kRegistrationSucceeded);
        // Later updates carry this identifier and so address the same row.
        m_RowID = static_cast<int>(identifier);
        break;
    }
    case MasterServerProtocol::kRedirect: HandleRedirect(in); break;
    case MasterServerProtocol::kMessage:
    {
        uint32_t length = 0;
        // Checked before the string is allocated: a length of 500 with 20 bytes left is dropped,
        // while one that equals the bytes left is accepted.
        if (!in.ReadUInt32(length) || length > in.GetBitsLeft() / 8)
        {
            Log(MasterServerLogKind::kError, "Received a master server message longer than its packet, dropping it");
            break;
        }
        // An empty message is accepted but not logged.
        if (length >= 1)
        {
            std::string text(length, '\0');
            in.ReadBytes(reinterpret_cast<uint8_t*>(text.data()), length);
            Log(MasterServerLogKind::kNotice, MasterServerFormat("Message from master server: %s", text.c_str()));
        }
        break;
    }
    default:
        Log(MasterServerLogKind::kError, MasterServerFormat("Unknown message from master server (%s) %d", sender.c_str(), packet.data[0]));
        break;
    }
}

// Turns a query result into host entries. Columns are found by position, not by name: a column
// sent at position i is read at i + 4, so the game name (1) is at 5 and the port (6) at 10, and
// the guid follows at 12. Problems are added to errors and the remaining rows are still read.
std::vector<HostData> MasterServerClient::HostsFromTable(const DatabaseTable& table, const std::string& gameType,
                                                         std::vector<std::string>& errors)
{
    std::vector<HostData> hosts;
    for (const DatabaseRow& row : table.rows)
    {
        const DatabaseCell* name = MasterServerCellAt(row, 5);
        const DatabaseCell* ip = MasterServerCellAt(row, 9);
        const DatabaseCell* port = MasterServerCellAt(row, 10);
        const DatabaseCell* guid = MasterServerCellAt(row, 12);
        // Name, address, port and guid are required, and a row lacking one is skipped. A cell of
        // another type fails here too, because the field asked for keeps its empty default. The
        // other columns are optional and leave the entry's default when absent.
        if (name == nullptr || name->text.empty() || ip == nullptr || ip->binary.empty() || port == nullptr || port->numeric == 0.0 ||
            guid == nullptr || guid->text.empty())
        {
            errors.emplace_back("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.gameType = gameType;
        host.gameName = name->text;
        host.port = MasterServerCellInt(port->numeric);
        host.guid = guid->text;
        if (const DatabaseCell* cell = MasterServerCellAt(row, 4))
            host.useNat = MasterServerCellInt(cell->numeric);
        if (const DatabaseCell* cell = MasterServerCellAt(row, 6))
            host.connectedPlayers = MasterServerCellInt(cell->numeric);
        if (const DatabaseCell* cell = MasterServerCellAt(row, 7))
            host.playerLimit = MasterServerCellInt(cell->numeric);
        if (const DatabaseCell* cell = MasterServerCellAt(row, 8))
            host.passwordProtected = cell->numeric != 0.0;
        if (const DatabaseCell* cell = MasterServerCellAt(row, 11))
            host.comment = cell->text;
        const size_t size = ip->binary.size();
        // The bytes must divide into whole slots: 32 give two addresses, while 40 are reported as
        // an error. The host is listed in either case, in the second without addresses.
        if (size % kMasterServerAddressSlot != 0)
            errors.push_back(MasterServerFormat("Malformed data inside IP information packet. Size was %f", static_cast<double>(size)));
        else
        {
            for (size_t offset = 0; offset < size; offset += kMasterServerAddressSlot)
            {
                // A slot is at most 16 bytes of text: one that fills it without a NUL ends there.
                const char* slot = reinterpret_cast<const char*>(ip->binary.data() + offset);
                const size_t length = strnlen(slot, kMasterServerAddressSlot);
                // An empty slot ends the list, so slots behind it are not read.
                if (length == 0)
                    break;
                host.ip.emplace_back(slot, length);
            }
        }
        hosts.push_back(std::move(host));
    }
    return hosts;
}

// Replaces the host list with the received one. The old list is cleared first, so a damaged table
// leaves it empty, and the event is sent in both cases so that whoever waits for the list learns
// that the answer came.
void MasterServerClient::HandleHostList(BitStream& in)
{
    Log(MasterServerLogKind::kInfo, "Incoming host list query response from master server.");
    m_HostList.clear();
    DatabaseTable table;
    if (!LightweightDatabase::ReadTable(in, table))
        Log(MasterServerLogKind::kError, "Received malformed data in the host list from the master server\n");
    else
    {
        std::vector<std::string> errors;
        // The hosts are labelled with the game type last stored, as the table itself does not name
        // one.
        m_HostList = HostsFromTable(table, m_GameType, errors);
        for (const std::string& error : errors)
            Log(MasterServerLogKind::kError, error);
    }
    Send(MasterServerMessage::kEvent, MasterServerValue::kHostListReceived);
}

// Moves the client to another master server and facilitator, then resumes its work there: a server
// sends its host row again, any other client repeats its query. Both addresses are read before
// anything is changed, so a truncated packet leaves the current state as it was.
void MasterServerClient::HandleRedirect(BitStream& in)
{
    NetAddress addresses[2];
    for (NetAddress& address : addresses)
    {
        uint32_t inverted = 0;
        if (!in.ReadUInt32(inverted) || !in.ReadUInt16(address.port))
        {
            Log(MasterServerLogKind::kError, "Received a truncated redirect from the master server, dropping it");
            return;
        }
        // The address is sent with its bits inverted: 0xF5FFFFFA becomes 0x0A000005, which is
        // 10.0.0.5. The port is sent plain.
        address.ip = ~inverted;
    }
    const NetAddress& server = addresses[0];
    const NetAddress& facilitator = addresses[1];
    if (m_NetworkManager != nullptr)
    {
        NetPeer& peer = m_NetworkManager->GetPeer();
        const NetAddress old = m_NetworkManager->GetFacilitatorAddress();
        // Has to be asked before the close below. The new facilitator is connected to only if the
        // old one was.
        const bool wasConnected = peer.IsConnected(old);
        peer.CloseConnection(old, true);
        m_NetworkManager->SetFacilitatorAddress(facilitator, old);
        if (wasConnected && !peer.Connect(facilitator, kMasterServerConnectAttempts, kMasterServerConnectIntervalMs))
            Log(MasterServerLogKind::kError, "Internal problem connecting to new facilitator address");
        // Must come before m_Address is replaced, since the manager is to get the old address.
        m_NetworkManager->SetPreviousMasterServerAddress(m_Address);
    }
    // Kept because the connection to the old server is closed after m_Address already names the
    // new one.
    const NetAddress previous = m_Address;
    m_Address = server;
    // These flags describe the old server. Left set, m_PendingHostUpdate would make SendHostUpdate
    // return without sending, and m_CellsSent would hold back unchanged data that the new server
    // has not received.
    m_PendingRegister = false;
    m_PendingHostUpdate = false;
    m_Registered = false;
    m_CellsSent = false;
    if (m_NetworkManager != nullptr && m_NetworkManager->IsServer())
    {
        m_NetworkManager->GetPeer().CloseConnection(previous, true);
        Log(MasterServerLogKind::kInfo, MasterServerFormat("Redirecting master server host updates to %s", server.ToString().c_str()));
        Log(MasterServerLogKind::kInfo, MasterServerFormat("Changing facilitator location to %s", facilitator.ToString().c_str()));
        SendHostUpdate();
    }
    else
    {
        Log(MasterServerLogKind::kInfo, MasterServerFormat("Redirecting master server host list queries to %s", server.ToString().c_str()));
        Log(MasterServerLogKind::kInfo, MasterServerFormat("Changing facilitator location to %s", facilitator.ToString().c_str()));
        // Drops the connection to the old server. With the pending flag cleared as well,
        // QueryHostList does not return early but starts the peer again and connects to the new
        // address.
        m_OwnPeer->Shutdown(200);
        m_QueryPluginAttached = false;
        m_PendingQuery = false;
        // A copy, since QueryHostList assigns its argument to m_GameType.
        const std::string type = m_GameType;
        QueryHostList(type);
    }
}

// Shuts down the own peer and clears what the session built up, so that the client can be used
// again. The network manager's peer is left alone.
void MasterServerClient::NetworkOnApplicationQuit()
{
    m_OwnPeer->Shutdown(100);
    m_QueryPluginAttached = false;
    m_HostList.clear();
    // An ip of 0 makes the next call resolve the host name again, which also undoes a redirect.
    m_Address = NetAddress{0, kDefaultPort};
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegister = m_PendingQuery = m_PendingHostUpdate = false;
    m_Registered = false;
    m_RowID = -1;
    m_UpdateRate = kDefaultUpdateRate;
    m_DedicatedServer = false;
    // m_Cells keeps its old values, but with the mark cleared they are not taken as sent.
    m_CellsSent = false;
}
