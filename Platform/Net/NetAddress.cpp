/*
 * Converts IPv4 endpoints between dotted text and numbers, with the address held in host byte
 * order so that its top byte is the first part printed.
 */
#include "Platform/Net/NetAddress.h"

#include <arpa/inet.h>

#include <cstdlib>

std::string NetAddress::ToString() const
{
    return std::to_string((ip >> 24) & 0xFFu) + "." + std::to_string((ip >> 16) & 0xFFu) + "." + std::to_string((ip >> 8) & 0xFFu) +
           "." + std::to_string(ip & 0xFFu) + ":" + std::to_string(port);
}

bool NetAddress::Parse(const std::string& text, NetAddress& out)
{
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) != 1)
        return false;
    // Text without a port keeps the one already in out. Out is written only after both parts have
    // parsed, so a failure leaves it unchanged.
    uint16_t port = out.port;
    if (colon != std::string::npos)
    {
        char* end = nullptr;
        const long value = std::strtol(text.c_str() + colon + 1, &end, 10);
        if (end == text.c_str() + colon + 1 || *end != '\0' || value < 0 || value > 65535)
            return false;
        port = static_cast<uint16_t>(value);
    }
    out.ip = ntohl(parsed.s_addr);
    out.port = port;
    return true;
}
