#pragma once
// Interface of the local services (Platform/Services), their outbox: every request a service
// client would send is written as one JSON file into the outbox folder
// ($XDG_DATA_HOME/orvel/outbox, else ~/.local/share/orvel/outbox, or the folder set with
// SetOutboxFolder) and answered as the service would; nothing goes over the network.
//
// A request file is "<sequence>-<service>-<kind>.json" (sequence: 6 digits, counting up from the
// highest in the folder) holding {"service", "kind", "time" (seconds since 1970, UTC), "body"};
// it is written to a temporary name and renamed, so a reader never sees half a request. Secret
// values (keys) are never written: the body carries their digest only (ServiceKeyFingerprint).

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The default folder (empty without an absolute XDG_DATA_HOME or HOME).
std::string GetDefaultOutboxFolder();
// Sets the folder ("" goes back to the default).
void SetOutboxFolder(const std::string& folder);
std::string GetOutboxFolder();

struct OutboxWriteResult
{
    bool ok = false;
    std::string path;  // the file written
    std::string error; // when not ok
};
// Writes one request; makes the folder. Thread-safe.
OutboxWriteResult WriteOutboxRequest(std::string_view service, std::string_view kind, const nlohmann::json& body);

// A property list as JSON: dictionaries as objects, arrays, texts, numbers and booleans as they
// are, data as a hexadecimal text, dates as seconds since 1970, none as null.
nlohmann::json PropertyListToJson(const class PropertyList& value);

// The services' clock: the current time, seconds since 1970 (replaceable for tests; null
// restores the system clock). Requests and notifications are stamped with it.
double GetServicesTimeNow();
void SetServicesClockForTests(double (*clock)());

// The first 12 hexadecimal digits of the key's SHA-1: enough to tell keys apart, nothing to use.
std::string ServiceKeyFingerprint(std::string_view key);
