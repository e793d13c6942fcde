// The master-server client over the loopback peer: the requests it sends (update row 76, query
// table 75, to port 23466 unless told otherwise), registration and update rules, the failure
// messages scripts receive, the host list it reads, and what it does with damaged packets.
#include "Platform/Net/MasterServerClient.h"

#include <gtest/gtest.h>

#include <utility>

#include "Platform/Net/BitStream.h"
#include "Platform/Net/LoopbackNetPeer.h"

namespace
{
class FakeNetworkManager final : public MasterServerNetworkManager
{
public:
    NetPeer& GetPeer() override { return peer; }
    bool IsServer() const override { return server; }
    int GetConnectedPlayerCount() const override { return players; }
    int GetMaxConnections() const override { return 8; }
    bool GetUseNat() const override { return false; }
    bool HasIncomingPassword() const override { return false; }
    int GetDebugLevel() const override { return 2; }
    NetAddress GetFacilitatorAddress() const override { return facilitator; }
    void SetFacilitatorAddress(const NetAddress& current, const NetAddress&) override { facilitator = current; }
    void SetPreviousMasterServerAddress(const NetAddress& address) override { previousMasterServer = address; }

    LoopbackNetPeer peer;
    bool server = true;
    int players = 0;
    NetAddress facilitator;
    NetAddress previousMasterServer;
};

const NetAddress kRegistry{0x0A000001u, MasterServerClient::kDefaultPort};

class MasterServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto own = std::make_unique<LoopbackNetPeer>();
        m_Own = own.get();
        MasterServerHooks hooks;
        hooks.log = [this](MasterServerLogKind kind, const std::string& text) {
            (kind == MasterServerLogKind::kError ? m_Errors : m_Lines).push_back(text);
        };
        hooks.sendMessage = [this](MasterServerMessage message, int value) { m_Messages.emplace_back(message, value); };
        hooks.clock = [this] { return m_Now; };
        hooks.localAddresses = [] { return std::vector<std::string>{"192.168.1.20"}; };
        hooks.resolve = [](const std::string&) { return kRegistry.ip; };
        m_Client = std::make_unique<MasterServerClient>(std::move(own), hooks);
        m_Manager.peer.Startup(8, 0, 25000);
    }
    // A registered host: connected, the registration sent, the identifier 42 received.
    void Register()
    {
        m_Client->SetNetworkManager(&m_Manager);
        m_Client->RegisterHost("DanceBattle", "Stage One", "open");
        m_Manager.peer.AcceptConnect(kRegistry);
        NetPacket accepted;
        m_Manager.peer.Receive(accepted);
        m_Client->HandlePacket(accepted);
        m_Client->HandlePacket({kRegistry, {200, 0, 0, 0, 42}});
    }
    bool HasMessage(MasterServerMessage message, int value) const
    {
        return std::find(m_Messages.begin(), m_Messages.end(), std::make_pair(message, value)) != m_Messages.end();
    }
    static std::vector<uint8_t> HostListPacket(const DatabaseTable& table)
    {
        BitStream out;
        out.WriteUInt8(LightweightDatabase::kQueryResultMessage);
        LightweightDatabase::WriteTable(out, table);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetByteCount());
    }
    // A host-list table of 13 columns (the registry's), one row per entry of ips, each a valid host
    // whose column 9 holds those bytes.
    static DatabaseTable HostTable(const std::vector<std::vector<uint8_t>>& ips)
    {
        DatabaseTable table;
        const DatabaseColumnType n = DatabaseColumnType::kNumeric, s = DatabaseColumnType::kString, b = DatabaseColumnType::kBinary;
        const DatabaseColumnType types[13] = {n, n, n, n, n, s, n, n, n, b, n, s, s};
        for (DatabaseColumnType type : types)
            table.columns.push_back({"c", type});
        for (const std::vector<uint8_t>& ip : ips)
        {
            DatabaseRow row;
            row.cells.resize(13);
            for (DatabaseCell& cell : row.cells)
                cell.isEmpty = false;
            row.cells[5].text = "Stage";
            row.cells[6].numeric = 3;
            row.cells[9].binary = ip;
            row.cells[10].numeric = 25000;
            row.cells[11].text = "open";
            row.cells[12].text = "guid";
            table.rows.push_back(row);
        }
        return table;
    }
    static std::vector<uint8_t> Slot(const std::string& text)
    {
        std::vector<uint8_t> slot(16, 0);
        std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), 16), slot.begin());
        return slot;
    }

    double m_Now = 1000.0;
    LoopbackNetPeer* m_Own = nullptr;
    FakeNetworkManager m_Manager;
    std::unique_ptr<MasterServerClient> m_Client;
    std::vector<std::string> m_Errors, m_Lines;
    std::vector<std::pair<MasterServerMessage, int>> m_Messages;
};

TEST_F(MasterServerTest, RegistrationConnectsFirstThenSendsAnUpdateRowOfEightCellsToTheDefaultPort)
{
    EXPECT_EQ(m_Client->GetMasterServerAddress().port, 23466);
    m_Client->SetNetworkManager(&m_Manager);
    m_Client->RegisterHost("DanceBattle", "Stage One", "open");
    EXPECT_TRUE(m_Client->IsRegistrationPending());
    ASSERT_EQ(m_Manager.peer.connectRequests, std::vector<NetAddress>{kRegistry});
    EXPECT_TRUE(m_Manager.peer.sent.empty());
    Register(); // the second RegisterHost inside waits for the first's connection: ignored
    ASSERT_EQ(m_Manager.peer.sent.size(), 1u);
    const std::vector<uint8_t>& request = m_Manager.peer.sent[0].data;
    EXPECT_EQ(m_Manager.peer.sent[0].to, kRegistry);
    EXPECT_EQ(request, MasterServerClient::MakeUpdateRowRequest("DanceBattle", false, 0, [&] {
                  // The cells as the client built them: read them back from the request.
                  BitStream in(request.data(), request.size());
                  std::string table, name;
                  bool flag = false;
                  uint8_t byte = 0, type = 0;
                  in.SkipBytes(4);
                  in.ReadString(table, 32);
                  in.ReadBit(flag);
                  in.ReadUInt8(byte);
                  in.ReadBit(flag);
                  in.ReadUInt8(byte);
                  EXPECT_EQ(byte, 8);
                  std::vector<DatabaseCellUpdate> cells(byte);
                  for (DatabaseCellUpdate& cell : cells)
                  {
                      in.ReadString(cell.columnName, 64);
                      in.ReadUInt8(type);
                      cell.type = static_cast<DatabaseColumnType>(type);
                      LightweightDatabase::ReadCell(in, cell.type, cell.value);
                  }
                  EXPECT_EQ(cells[1].value.text, "Stage One");
                  EXPECT_EQ(cells[2].value.numeric, 1.0); // no players connected, plus the host
                  EXPECT_EQ(cells[5].value.binary, Slot("192.168.1.20"));
                  EXPECT_EQ(cells[6].value.numeric, 25000.0);
                  EXPECT_EQ(cells[7].columnName, "Comment");
                  return cells;
              }()));
    EXPECT_EQ((std::vector<uint8_t>(request.begin(), request.begin() + 4)), (std::vector<uint8_t>{76, 2, 0, 0}));
    EXPECT_TRUE(m_Client->IsRegistered());
    EXPECT_EQ(m_Client->GetRowID(), 42);
    EXPECT_TRUE(HasMessage(MasterServerMessage::kEvent, MasterServerValue::kRegistrationSucceeded));

    // Another registration within 2 seconds is ignored.
    m_Now += 1.0;
    m_Client->RegisterHost("DanceBattle", "Stage Two", "");
    EXPECT_EQ(m_Manager.peer.sent.size(), 1u);
}

TEST_F(MasterServerTest, UpdatesGoOutOnlyWhenTheHostDataChangedAndCarryTheRowIdentifier)
{
    Register();
    const size_t before = m_Manager.peer.sent.size();
    m_Now += 11.0;
    m_Client->NetworkUpdate();
    EXPECT_EQ(m_Manager.peer.sent.size(), before); // nothing changed: nothing sent
    m_Manager.players = 2;
    m_Now += 11.0;
    m_Client->NetworkUpdate();
    ASSERT_EQ(m_Manager.peer.sent.size(), before + 1);
    BitStream in(m_Manager.peer.sent.back().data.data(), m_Manager.peer.sent.back().data.size());
    std::string table;
    bool flag = false, hasRow = false;
    uint8_t mode = 0, count = 0;
    uint32_t row = 0;
    in.SkipBytes(4);
    ASSERT_TRUE(in.ReadString(table, 32) && in.ReadBit(flag) && in.ReadUInt8(mode) && in.ReadBit(hasRow) && in.ReadUInt32(row) && in.ReadUInt8(count));
    EXPECT_TRUE(hasRow);
    EXPECT_EQ(row, 42u);
    EXPECT_EQ(count, 8);
    m_Now += 5.0; // within the update rate: nothing
    m_Manager.players = 3;
    m_Client->NetworkUpdate();
    EXPECT_EQ(m_Manager.peer.sent.size(), before + 1);
}

TEST_F(MasterServerTest, FailuresReachScriptsWithTheirCodes)
{
    // Registration refusals: events 0, 1, 2.
    m_Client->RegisterHost("", "Name", "");
    m_Client->RegisterHost("Type", "", "");
    m_Client->RegisterHost("Type", "Name", ""); // no network manager: not running
    EXPECT_TRUE(HasMessage(MasterServerMessage::kEvent, 0));
    EXPECT_TRUE(HasMessage(MasterServerMessage::kEvent, 1));
    EXPECT_TRUE(HasMessage(MasterServerMessage::kEvent, 2));
    // A connect that cannot be issued: -5 for a registration, -3 for a query; -2 when the own
    // peer does not start.
    m_Client->SetNetworkManager(&m_Manager);
    m_Manager.peer.failConnect = true;
    m_Client->RegisterHost("Type", "Name", "");
    EXPECT_TRUE(HasMessage(MasterServerMessage::kFailedToConnect, -5));
    EXPECT_FALSE(m_Client->IsRegistrationPending());
    m_Own->failConnect = true;
    m_Client->QueryHostList("Type");
    EXPECT_TRUE(HasMessage(MasterServerMessage::kFailedToConnect, -3));
    m_Own->Shutdown(0);
    m_Own->failStartup = true;
    m_Client->QueryHostList("Type");
    EXPECT_TRUE(HasMessage(MasterServerMessage::kFailedToConnect, -2));
    // The connection messages.
    m_Manager.server = false;
    const struct
    {
        uint8_t id;
        MasterServerMessage message;
        int value;
    } cases[] = {
        {15, MasterServerMessage::kFailedToConnect, 15}, {16, MasterServerMessage::kFailedToConnect, 16},
        {19, MasterServerMessage::kDisconnected, 19},    {20, MasterServerMessage::kDisconnected, 20},
        {22, MasterServerMessage::kFailedToConnect, 22},
    };
    for (const auto& c : cases)
    {
        m_Messages.clear();
        m_Client->HandlePacket({kRegistry, {c.id}});
        EXPECT_EQ(m_Messages, (std::vector<std::pair<MasterServerMessage, int>>{{c.message, c.value}})) << int(c.id);
    }
}

TEST_F(MasterServerTest, AFailedConnectReleasesTheQueryThatWaitedForIt)
{
    m_Client->QueryHostList("DanceBattle");
    EXPECT_TRUE(m_Client->IsQueryPending());
    m_Client->HandlePacket({kRegistry, {15}});
    EXPECT_FALSE(m_Client->IsQueryPending());
    m_Client->QueryHostList("DanceBattle"); // not ignored: a second connect goes out
    EXPECT_EQ(m_Own->connectRequests.size(), 2u);
    m_Own->AcceptConnect(kRegistry);
    m_Client->NetworkUpdate();
    ASSERT_EQ(m_Own->sent.size(), 1u);
    EXPECT_EQ(m_Own->sent[0].data, MasterServerClient::MakeQueryTableRequest("DanceBattle"));
    EXPECT_EQ((std::vector<uint8_t>(m_Own->sent[0].data.begin(), m_Own->sent[0].data.begin() + 4)), (std::vector<uint8_t>{75, 2, 0, 0}));
}

TEST_F(MasterServerTest, HostListsKeepGoodRowsSkipMalformedOnesAndReadAddressSlotsAsAtMostSixteenBytes)
{
    m_Client->QueryHostList("DanceBattle");
    std::vector<uint8_t> two = Slot("10.0.0.5");
    const std::vector<uint8_t> second = Slot("10.0.0.6");
    two.insert(two.end(), second.begin(), second.end());
    const std::vector<uint8_t> full(16, '7');                    // a slot with no NUL
    const std::vector<uint8_t> twenty(20, '1');                  // not a multiple of 16
    DatabaseTable table = HostTable({two, full, twenty, two});
    table.rows[3].cells[5].text.clear();                         // no game name: skipped
    m_Client->HandlePacket({kRegistry, HostListPacket(table)});
    const std::vector<HostData>& hosts = m_Client->GetHostList();
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_EQ(hosts[0].ip, (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
    EXPECT_EQ(hosts[0].gameType, "DanceBattle");
    EXPECT_EQ(hosts[0].connectedPlayers, 3);
    EXPECT_EQ(hosts[0].port, 25000);
    EXPECT_EQ(hosts[1].ip, (std::vector<std::string>{std::string(16, '7')}));
    EXPECT_TRUE(hosts[2].ip.empty());
    EXPECT_EQ(m_Errors, (std::vector<std::string>{"Malformed data inside IP information packet. Size was 20.000000",
                                                  "Received malformed data in the host list from the master server\n"}));
    EXPECT_TRUE(HasMessage(MasterServerMessage::kEvent, MasterServerValue::kHostListReceived));
}

TEST_F(MasterServerTest, DamagedPacketsAreDroppedWithAnErrorAndNothingIsReadPastTheirEnd)
{
    // A message declaring 100 bytes that holds 2; one of length 0 logs nothing.
    m_Client->HandlePacket({kRegistry, {202, 0, 0, 0, 100, 'h', 'i'}});
    m_Client->HandlePacket({kRegistry, {202, 0, 0, 0, 0}});
    m_Client->HandlePacket({kRegistry, {202, 0, 0, 0, 2, 'h', 'i'}});
    EXPECT_EQ(m_Lines, std::vector<std::string>{"Message from master server: hi"});
    ASSERT_EQ(m_Errors.size(), 1u);
    EXPECT_EQ(m_Errors[0], "Received a master server message longer than its packet, dropping it");
    // A truncated identifier, redirect and host list.
    m_Errors.clear();
    m_Client->HandlePacket({kRegistry, {200, 0, 1}});
    m_Client->HandlePacket({kRegistry, {201, 1, 2, 3}});
    std::vector<uint8_t> list = HostListPacket(HostTable({Slot("10.0.0.5")}));
    list.resize(list.size() - 3);
    m_Client->HandlePacket({kRegistry, list});
    EXPECT_EQ(m_Errors.size(), 3u);
    EXPECT_EQ(m_Client->GetRowID(), -1);
    EXPECT_EQ(m_Client->GetMasterServerAddress(), NetAddress(0, 23466));
    EXPECT_TRUE(m_Client->GetHostList().empty());
    m_Client->HandlePacket({kRegistry, {123}});
    EXPECT_EQ(m_Errors.back(), "Unknown message from master server (10.0.0.1:23466) 123");
}

TEST_F(MasterServerTest, ARedirectRepeatsTheLastQueryToTheNewRegistry)
{
    m_Manager.server = false;
    m_Client->SetNetworkManager(&m_Manager);
    m_Client->QueryHostList("DanceBattle");
    m_Own->AcceptConnect(kRegistry);
    m_Client->NetworkUpdate();
    ASSERT_EQ(m_Own->sent.size(), 1u);
    const NetAddress moved{0x0A000009u, 30000}, facilitator{0x0A00000Au, 50005};
    BitStream out;
    out.WriteUInt8(201);
    out.WriteUInt32(~moved.ip);
    out.WriteUInt16(moved.port);
    out.WriteUInt32(~facilitator.ip);
    out.WriteUInt16(facilitator.port);
    m_Client->HandlePacket({kRegistry, std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetByteCount())});
    EXPECT_EQ(m_Client->GetMasterServerAddress(), moved);
    EXPECT_EQ(m_Manager.facilitator, facilitator);
    EXPECT_EQ(m_Manager.previousMasterServer, kRegistry);
    ASSERT_EQ(m_Own->connectRequests.back(), moved);
    m_Own->AcceptConnect(moved);
    m_Client->NetworkUpdate();
    ASSERT_EQ(m_Own->sent.size(), 2u);
    EXPECT_EQ(m_Own->sent[1].to, moved);
    EXPECT_EQ(m_Own->sent[1].data, MasterServerClient::MakeQueryTableRequest("DanceBattle"));
}

TEST_F(MasterServerTest, QuitResetsTheClientAndAnIdlePeerShutsDown)
{
    m_Client->QueryHostList("DanceBattle");
    m_Own->AcceptConnect(kRegistry);
    m_Client->NetworkUpdate();
    m_Now += 21.0;
    m_Client->NetworkUpdate();
    EXPECT_FALSE(m_Own->IsActive());
    Register();
    m_Client->SetUpdateRate(3);
    m_Client->NetworkOnApplicationQuit();
    EXPECT_EQ(m_Client->GetMasterServerAddress(), NetAddress(0, 23466));
    EXPECT_EQ(m_Client->GetRowID(), -1);
    EXPECT_FALSE(m_Client->IsRegistered());
    EXPECT_EQ(m_Client->GetUpdateRate(), 10);
}
} // namespace
