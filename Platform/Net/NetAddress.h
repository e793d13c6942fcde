#pragma once
// NetAddress: an IPv4 address and port of the networking kit, the address in host byte order
// (0 = none / not resolved).

#include <cstdint>
#include <string>

struct NetAddress
{
    uint32_t ip = 0;
    uint16_t port = 0;

    bool operator==(const NetAddress&) const = default;
    bool IsSet() const { return ip != 0; }
    // "a.b.c.d:port".
    std::string ToString() const;
    // The address of "a.b.c.d" (with ":port" optional); false for any other text.
    static bool Parse(const std::string& text, NetAddress& out);
    // The loopback address 127.0.0.1 with the port.
    static NetAddress Loopback(uint16_t port) { return {0x7F000001u, port}; }
};
