/*
 * Turns a service's request into a numbered JSON file. WriteOutboxRequest resolves the folder,
 * creates it, wraps the body with service, kind and time, takes the next number and writes the
 * file atomically, returning either the path or the reason for failure. The number is worked out
 * from the folder's listing at each write, so numbering carries on across runs. PropertyListToJson
 * and ServiceKeyFingerprint prepare values that callers put into a body.
 */
#include "Platform/Services/Outbox.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
// Guards s_Folder and also keeps numbering and writing together. It is not recursive, so code
// holding it must not call GetOutboxFolder or SetOutboxFolder.
std::mutex s_Mutex;
std::string s_Folder; // "" : the default

// Names in a file name keep to letters, digits, '-' and '_'.
std::string FileNamePart(std::string_view text)
{
    // Works byte by byte: "a b.c" becomes "a_b_c", and a two-byte UTF-8 letter becomes two
    // underscores.
    std::string part;
    for (char c : text)
        part += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ? c : '_';
    // An empty text still gives a usable name, and long ones are cut to 40 characters.
    return part.empty() ? "request" : part.substr(0, 40);
}

// The next sequence number: one above the highest of the folder's request files.
unsigned NextSequence(const std::string& folder)
{
    std::set<std::string> entries;
    ListDirectory(folder, entries);
    unsigned highest = 0;
    for (const std::string& path : entries)
    {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare name is kept
        // whole.
        const std::string entry = path.substr(path.find_last_of('/') + 1); // the listing gives whole paths
        // The length test comes first because entry[6] and the six digit reads below depend on it.
        if (entry.size() < 7 || entry[6] != '-')
            continue;
        unsigned value = 0;
        bool digits = true;
        // "000012-x.json" gives 12. In "00a012-x.json" the loop stops at the 'a' and the
        // half-built value is discarded through digits.
        for (int i = 0; i < 6 && digits; ++i)
        {
            digits = entry[i] >= '0' && entry[i] <= '9';
            value = value * 10 + static_cast<unsigned>(entry[i] - '0');
        }
        if (digits && value > highest)
            highest = value;
    }
    // Gaps are not refilled: files 1 and 5 lead to 6, and an empty folder leads to 1.
    return highest + 1;
}
} // namespace

std::string GetDefaultOutboxFolder()
{
    // A relative or unset XDG_DATA_HOME is passed over and HOME is tried next.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return JoinPath(JoinPath(data, "orvel"), "outbox");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return JoinPath(JoinPath(home, ".local/share/orvel"), "outbox");
    return std::string();
}

void SetOutboxFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Folder = folder;
}

std::string GetOutboxFolder()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Folder.empty() ? GetDefaultOutboxFolder() : s_Folder;
}

OutboxWriteResult WriteOutboxRequest(std::string_view service, std::string_view kind, const nlohmann::json& body)
{
    OutboxWriteResult result;
    // Resolved before locking because GetOutboxFolder takes the same mutex and would deadlock. The
    // lock then spans listing and writing, so two threads cannot pick the same number.
    const std::string folder = GetOutboxFolder();
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (folder.empty())
    {
        result.error = "there is no outbox folder (no absolute XDG_DATA_HOME or HOME)";
        return result;
    }
    if (!CreateDirectoryRecursive(folder))
    {
        result.error = "the outbox folder \"" + folder + "\" cannot be made";
        return result;
    }
    nlohmann::json request;
    request["service"] = std::string(service);
    request["kind"] = std::string(kind);
    request["time"] = GetServicesTimeNow();
    request["body"] = body;
    // Invalid UTF-8 in a text is replaced rather than refused: the request is still written.
    const std::string text = request.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    char sequence[16];
    std::snprintf(sequence, sizeof(sequence), "%06u", NextSequence(folder));
    result.path = JoinPath(folder, std::string(sequence) + "-" + FileNamePart(service) + "-" + FileNamePart(kind) + ".json");
    result.ok = WriteFileAtomically(result.path, text.data(), text.size(), &result.error);
    return result;
}

nlohmann::json PropertyListToJson(const PropertyList& value)
{
    switch (value.GetType())
    {
    case PropertyList::kNone: return nullptr;
    case PropertyList::kBoolean: return value.AsBool();
    case PropertyList::kInteger: return value.AsInteger();
    case PropertyList::kReal: return value.AsReal();
    case PropertyList::kString: return value.AsString();
    // Shifts the date to the 1970 epoch: a stored 0 becomes 978307200.
    case PropertyList::kDate: return value.AsDate() + 978307200.0;
    case PropertyList::kData:
    {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t byte : value.AsData())
        {
            // High half first, so the byte 0x3f is written as "3f"; empty data gives an empty
            // text.
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        return hex;
    }
    case PropertyList::kArray:
    {
        nlohmann::json array = nlohmann::json::array();
        for (const PropertyList& item : value.Items())
            array.push_back(PropertyListToJson(item));
        return array;
    }
    case PropertyList::kDictionary:
    {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, item] : value.Entries())
            object[key] = PropertyListToJson(item);
        return object;
    }
    }
    // Reached when the type matches none of the cases.
    return nullptr;
}

std::string ServiceKeyFingerprint(std::string_view key)
{
    uint8_t digest[kSHA1DigestSize];
    ComputeSHA1(key.data(), key.size(), digest);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Six bytes at two digits each make the 12 digits.
    for (int i = 0; i < 6; ++i)
    {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

namespace
{
// A plain pointer without a lock: set it while no other thread is asking for the time.
double (*s_ServicesClock)() = nullptr;
}

double GetServicesTimeNow()
{
    if (s_ServicesClock != nullptr)
        return s_ServicesClock();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SetServicesClockForTests(double (*clock)()) { s_ServicesClock = clock; }
