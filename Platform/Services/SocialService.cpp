/*
 * Posts by writing one outbox request under the service's own name. The outcome starts as
 * cancelled, so the failure paths fill in just the error, and it becomes done after a successful
 * write.
 */
#include "Platform/Services/SocialService.h"

#include <nlohmann/json.hpp>

#include "Platform/Services/Outbox.h"

SocialPostOutcome PostToSocialService(std::string_view service, std::string_view text, std::string_view picturePath)
{
    SocialPostOutcome outcome;
    if (service.empty())
    {
        outcome.error = "no social service named";
        return outcome;
    }
    // A missing picture is written as null, not as an empty text.
    nlohmann::json body = {{"text", std::string(text)}, {"picture", picturePath.empty() ? nlohmann::json() : nlohmann::json(std::string(picturePath))}};
    const OutboxWriteResult written = WriteOutboxRequest(service, "post", body);
    if (!written.ok)
    {
        outcome.error = written.error;
        return outcome;
    }
    outcome.result = SocialComposeResult::kDone;
    outcome.path = written.path;
    return outcome;
}
