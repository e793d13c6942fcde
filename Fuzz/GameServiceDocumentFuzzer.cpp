// The local game service's document and the UI kit's page reader: fuzzed texts opened as the
// service's file, and read as a page. (No request is made: requests write outbox files.)
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Services/GameService.h"
#include "Platform/UI/TextView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)HTMLToText(text);
    (void)EscapeHTML(text);
    GameService& service = GameService::Get();
    if (service.OpenDocument(text, "/nonexistent"))
    {
        (void)service.GetLocalPlayer();
        service.Close();
    }
    return 0;
}
