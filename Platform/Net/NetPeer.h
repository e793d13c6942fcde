#pragma once
// NetPeer: the networking kit's peer as its users see it: start on a local port, connect to other
// peers, send messages to them and receive what arrives, one packet at a time, on the caller's
// thread.
//
// A received packet's first byte is its message identifier; the peer itself produces these
// connection messages (the kit's numbering):
//   14 connection accepted (to the side that connected), 15 connection attempt failed (every
//   attempt went unanswered), 16 already connected, 17 new incoming connection (to the side
//   that accepted), 19 disconnected (the other side closed the connection), 20 connection lost,
//   22 banned.
//
// UdpNetPeer runs over one plain UDP socket (IPv4): a connect is a request datagram sent once per
// attempt until the other side accepts; messages are single datagrams, so there is no reliability
// and no ordering beyond what the network gives (loopback and a local network lose nothing in
// practice). LoopbackNetPeer (NetPeerLoopback.h) is the fake for tests.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Net/NetAddress.h"

namespace NetMessage
{
inline constexpr uint8_t kConnectionRequest = 9;
inline constexpr uint8_t kConnectionAccepted = 14;
inline constexpr uint8_t kConnectionAttemptFailed = 15;
inline constexpr uint8_t kAlreadyConnected = 16;
inline constexpr uint8_t kNewIncomingConnection = 17;
inline constexpr uint8_t kDisconnected = 19;
inline constexpr uint8_t kConnectionLost = 20;
inline constexpr uint8_t kBanned = 22;
} // namespace NetMessage

struct NetPacket
{
    NetAddress sender;
    std::vector<uint8_t> data;
};

class NetPeer
{
public:
    virtual ~NetPeer() = default;

    // Starts on the local port (0: any) for at most maxConnections peers; false when the socket
    // cannot be made. threadSleepMs is the kit's pacing hint (this peer polls on the caller).
    virtual bool Startup(int maxConnections, int threadSleepMs, uint16_t localPort) = 0;
    virtual bool IsActive() const = 0;
    // Tells every connected peer (after graceMs at most) and stops; nothing when not active.
    virtual void Shutdown(int graceMs) = 0;
    // Starts connecting: attempts requests intervalMs apart. False when the request cannot be
    // issued (not active, no room for a connection).
    virtual bool Connect(const NetAddress& address, int attempts, int intervalMs) = 0;
    virtual bool IsConnected(const NetAddress& address) const = 0;
    // Drops the connection, telling the other side when notify.
    virtual void CloseConnection(const NetAddress& address, bool notify) = 0;
    virtual int GetConnectionCount() const = 0;
    virtual int GetMaximumConnections() const = 0;
    // The local port, once started.
    virtual uint16_t GetLocalPort() const = 0;
    // One message to a peer; false when it could not be sent.
    virtual bool Send(const uint8_t* data, size_t size, const NetAddress& to) = 0;
    // The next packet that arrived (or that the peer made); false when there is none.
    virtual bool Receive(NetPacket& packet) = 0;
};
