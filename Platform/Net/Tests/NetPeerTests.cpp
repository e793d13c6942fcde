// The networking kit's pieces: the bit stream's packing and its refusal to read past the end,
// the lightweight database's table form (and its refusal of damaged tables), and the UDP peer's
// connects and messages over the loopback interface.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/Net/BitStream.h"
#include "Platform/Net/LightweightDatabase.h"
#include "Platform/Net/UdpNetPeer.h"

namespace
{
TEST(BitStreamTest, PacksBitsAndWritesWideValuesInNetworkByteOrder)
{
    BitStream out;
    out.WriteUInt32(0x01020304u);
    EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    out.WriteBit(true);
    out.WriteUInt16(0xABCDu); // across a byte boundary
    out.WriteString("Dance", 32);
    out.WriteDouble(-2.5);
    BitStream in(out.GetData(), out.GetByteCount());
    uint32_t word = 0;
    bool bit = false;
    uint16_t half = 0;
    std::string text;
    double value = 0;
    ASSERT_TRUE(in.ReadUInt32(word) && in.ReadBit(bit) && in.ReadUInt16(half) && in.ReadString(text, 32) && in.ReadDouble(value));
    EXPECT_EQ(word, 0x01020304u);
    EXPECT_TRUE(bit);
    EXPECT_EQ(half, 0xABCDu);
    EXPECT_EQ(text, "Dance");
    EXPECT_EQ(value, -2.5);
}

TEST(BitStreamTest, ReadsPastTheEndOrBeyondTheMaximumFailAndStayFailed)
{
    const uint8_t shortString[] = {0x00, 0x09, 'a', 'b'}; // declares 9 bytes, holds 2
    BitStream truncated(shortString, sizeof(shortString));
    std::string text = "kept";
    EXPECT_FALSE(truncated.ReadString(text, 32));
    EXPECT_EQ(text, "kept");
    uint8_t byte = 0;
    EXPECT_FALSE(truncated.ReadUInt8(byte)); // failed once, failed for good

    const uint8_t longString[] = {0x00, 0x03, 'a', 'b', 'c'};
    BitStream tooLong(longString, sizeof(longString));
    EXPECT_FALSE(tooLong.ReadString(text, 2));
}

TEST(LightweightDatabaseTest, TablesRoundTripAndDamagedTablesAreRefused)
{
    DatabaseTable table;
    table.columns = {{"Name", DatabaseColumnType::kString}, {"Port", DatabaseColumnType::kNumeric}, {"IP", DatabaseColumnType::kBinary}};
    DatabaseRow row;
    row.rowID = 7;
    row.cells.resize(3);
    row.cells[0].isEmpty = false;
    row.cells[0].text = "Stage";
    row.cells[2].isEmpty = false;
    row.cells[2].binary = {1, 2, 3};
    table.rows = {row};
    BitStream out;
    LightweightDatabase::WriteTable(out, table);
    {
        BitStream in(out.GetData(), out.GetByteCount());
        DatabaseTable read;
        ASSERT_TRUE(LightweightDatabase::ReadTable(in, read));
        ASSERT_EQ(read.rows.size(), 1u);
        EXPECT_EQ(read.rows[0].rowID, 7u);
        EXPECT_EQ(read.rows[0].cells[0].text, "Stage");
        EXPECT_TRUE(read.rows[0].cells[1].isEmpty);
        EXPECT_EQ(read.rows[0].cells[2].binary, (std::vector<uint8_t>{1, 2, 3}));
    }
    // Every cut of the table is refused, none read past its end.
    for (size_t cut = 0; cut + 1 < out.GetByteCount(); ++cut)
    {
        BitStream in(out.GetData(), cut);
        DatabaseTable read;
        EXPECT_FALSE(LightweightDatabase::ReadTable(in, read)) << cut;
    }
    // A row count the bytes cannot hold.
    const uint8_t huge[] = {0, 0xFF, 0xFF, 0xFF, 0xFF};
    BitStream in(huge, sizeof(huge));
    DatabaseTable read;
    EXPECT_FALSE(LightweightDatabase::ReadTable(in, read));
}

// Receives on the peer until a packet comes or a second passes.
bool UdpReceiveWithin(UdpNetPeer& peer, NetPacket& packet)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until)
    {
        if (peer.Receive(packet))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(UdpNetPeerTest, ConnectsOverLoopbackAndCarriesMessagesBothWays)
{
    UdpNetPeer server, client;
    ASSERT_TRUE(server.Startup(4, 0, 0));
    ASSERT_TRUE(client.Startup(1, 0, 0));
    const NetAddress serverAddress = NetAddress::Loopback(server.GetLocalPort());
    const uint8_t early[] = {200, 1};
    EXPECT_FALSE(client.Send(early, sizeof(early), serverAddress)); // not connected yet
    ASSERT_TRUE(client.Connect(serverAddress, 3, 50));
    NetPacket packet;
    ASSERT_TRUE(UdpReceiveWithin(server, packet));
    EXPECT_EQ(packet.data, std::vector<uint8_t>{NetMessage::kNewIncomingConnection});
    ASSERT_TRUE(UdpReceiveWithin(client, packet));
    EXPECT_EQ(packet.data, std::vector<uint8_t>{NetMessage::kConnectionAccepted});
    EXPECT_EQ(packet.sender, serverAddress);
    EXPECT_TRUE(client.IsConnected(serverAddress));
    EXPECT_FALSE(client.Connect(NetAddress::Loopback(1), 1, 10)); // room for one connection only

    const uint8_t message[] = {202, 0, 0, 0, 2, 'h', 'i'};
    ASSERT_TRUE(client.Send(message, sizeof(message), serverAddress));
    ASSERT_TRUE(UdpReceiveWithin(server, packet));
    EXPECT_EQ(packet.data, std::vector<uint8_t>(message, message + sizeof(message)));
    const NetAddress clientAddress = packet.sender;
    ASSERT_TRUE(server.Send(message, 1, clientAddress));
    ASSERT_TRUE(UdpReceiveWithin(client, packet));
    EXPECT_EQ(packet.data, std::vector<uint8_t>{202});

    client.Shutdown(0);
    ASSERT_TRUE(UdpReceiveWithin(server, packet));
    EXPECT_EQ(packet.data, std::vector<uint8_t>{NetMessage::kDisconnected});
    EXPECT_FALSE(server.IsConnected(clientAddress));
}

TEST(UdpNetPeerTest, AConnectNobodyAnswersFailsAfterItsAttempts)
{
    UdpNetPeer nobody, client;
    ASSERT_TRUE(nobody.Startup(1, 0, 0));
    const NetAddress silent = NetAddress::Loopback(nobody.GetLocalPort());
    nobody.Shutdown(0); // the port is closed now: nothing answers
    ASSERT_TRUE(client.Startup(1, 0, 0));
    ASSERT_TRUE(client.Connect(silent, 2, 20));
    NetPacket packet;
    ASSERT_TRUE(UdpReceiveWithin(client, packet));
    EXPECT_EQ(packet.data, std::vector<uint8_t>{NetMessage::kConnectionAttemptFailed});
    EXPECT_EQ(packet.sender, silent);
    EXPECT_FALSE(client.IsConnected(silent));
}
} // namespace
