// The master-server client's host-list handling: 10,000 query-result packets (message 78, ten hosts
// each) through HandlePacket, reported as packets per second. And one message's round trip over
// the loopback interface: the networking kit's UDP peer (send, then receive on the other peer, which
// echoes it back) against a plain sendto/recvfrom pair on two blocking sockets, in the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "Platform/Net/BitStream.h"
#include "Platform/Net/LoopbackNetPeer.h"
#include "Platform/Net/MasterServerClient.h"
#include "Platform/Net/UdpNetPeer.h"

namespace
{
// A query-result packet is built once from a table of sample hosts and then handed repeatedly to a
// MasterServerClient, so the first row times the client's handling without the packet's making or
// any socket. The two round-trip rows send 32 bytes from a to b and back on one thread, each with
// its sockets set up before the loop. They differ in waiting: the kit's peers are polled until a
// packet is there, while the plain sockets block in recvfrom.
std::vector<uint8_t> MasterServerBenchHostListPacket(int rows)
{
    DatabaseTable table;
    const DatabaseColumnType n = DatabaseColumnType::kNumeric, s = DatabaseColumnType::kString, b = DatabaseColumnType::kBinary;
    // The cells filled below must fit these types by index: text in 5, 11 and 12, bytes in 9,
    // numbers elsewhere.
    const DatabaseColumnType types[13] = {n, n, n, n, n, s, n, n, n, b, n, s, s};
    for (DatabaseColumnType type : types)
        table.columns.push_back({"column", type});
    for (int i = 0; i < rows; ++i)
    {
        DatabaseRow row;
        row.rowID = static_cast<uint32_t>(i);
        row.cells.resize(13);
        // Cells 0 to 4 and 8 get no value below, but they too are marked as not empty.
        for (DatabaseCell& cell : row.cells)
            cell.isEmpty = false;
        row.cells[5].text = "A dance battle";
        row.cells[6].numeric = 3;
        row.cells[7].numeric = 8;
        // A field of fixed size: the 13 characters of the text are copied without their terminator
        // (sizeof is 14), and the 19 bytes after them stay zero.
        row.cells[9].binary.assign(32, 0);
        const char ip[] = "192.168.10.20";
        std::copy(ip, ip + sizeof(ip) - 1, row.cells[9].binary.begin());
        row.cells[10].numeric = 25000;
        row.cells[11].text = "open to all";
        row.cells[12].text = "6a1b2c3d4e5f";
        table.rows.push_back(row);
    }
    BitStream out;
    out.WriteUInt8(LightweightDatabase::kQueryResultMessage);
    LightweightDatabase::WriteTable(out, table);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetByteCount());
}

void BM_MasterServer_HostListPackets10000(benchmark::State& state)
{
    MasterServerHooks hooks;
    // The client's clock stands still, so its results can't depend on how long the run takes.
    hooks.clock = [] { return 0.0; };
    MasterServerClient client(std::make_unique<LoopbackNetPeer>(), hooks);
    NetPacket packet{NetAddress{0x0A000001u, MasterServerClient::kDefaultPort}, MasterServerBenchHostListPacket(10)};
    for (auto _ : state)
    {
        for (int i = 0; i < 10000; ++i)
            client.HandlePacket(packet);
        benchmark::DoNotOptimize(client.GetHostList().data());
    }
    // Counts packets, not hosts: an iteration handles 10,000 packets, which carry 100,000 host
    // rows.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MasterServer_HostListPackets10000)->Unit(benchmark::kMillisecond);

void BM_UdpNetPeer_LoopbackRoundTrip(benchmark::State& state)
{
    UdpNetPeer a, b;
    if (!a.Startup(1, 0, 0) || !b.Startup(1, 0, 0))
    {
        state.SkipWithError("no UDP sockets");
        return;
    }
    const NetAddress toB = NetAddress::Loopback(b.GetLocalPort());
    a.Connect(toB, 10, 10);
    NetPacket packet;
    NetAddress toA;
    // Both peers live on this thread, so their Receive calls take turns until a sees the
    // connection. The limit on spins turns a failed connection into a skipped row instead of an
    // endless loop.
    for (int spins = 0; spins < 1000000 && !a.IsConnected(toB); ++spins)
    {
        if (b.Receive(packet))
            toA = packet.sender;
        a.Receive(packet);
    }
    if (!a.IsConnected(toB))
    {
        state.SkipWithError("the peers did not connect");
        return;
    }
    const uint8_t message[32] = {202};
    for (auto _ : state)
    {
        a.Send(message, sizeof(message), toB);
        while (!b.Receive(packet))
        {
        }
        // The reply goes to the sender recorded in the packet, with the size that was received.
        b.Send(packet.data.data(), packet.data.size(), packet.sender);
        while (!a.Receive(packet))
        {
        }
    }
}
// Wall-clock time, because time spent blocked in a socket call is not CPU time; the plain row
// below is measured likewise.
BENCHMARK(BM_UdpNetPeer_LoopbackRoundTrip)->UseRealTime();

void BM_PlainUdpSocket_LoopbackRoundTrip(benchmark::State& state)
{
    const int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in addressA = address, addressB = address;
    socklen_t length = sizeof(address);
    // The port is still 0, so the system picks a free one for each socket; getsockname then writes
    // it into the address, where sendto needs it.
    bind(a, reinterpret_cast<sockaddr*>(&addressA), sizeof(addressA));
    bind(b, reinterpret_cast<sockaddr*>(&addressB), sizeof(addressB));
    getsockname(a, reinterpret_cast<sockaddr*>(&addressA), &length);
    // getsockname overwrites length with the size it stored, so it is set again before the second
    // call.
    length = sizeof(address);
    getsockname(b, reinterpret_cast<sockaddr*>(&addressB), &length);
    uint8_t message[32] = {202};
    uint8_t buffer[2048];
    for (auto _ : state)
    {
        sendto(a, message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&addressB), sizeof(addressB));
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t got = recvfrom(b, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        sendto(b, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        // No sender is asked for, as a sends to addressB every time.
        recvfrom(a, buffer, sizeof(buffer), 0, nullptr, nullptr);
    }
    close(a);
    close(b);
}
BENCHMARK(BM_PlainUdpSocket_LoopbackRoundTrip)->UseRealTime();
} // namespace
