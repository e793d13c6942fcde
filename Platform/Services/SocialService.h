#pragma once
// Interface of the local social providers (Platform/Services): a compose sheet of a social
// service ("twitter", "facebook") that is posted at once. The post is written into the outbox as
// one request ("<sequence>-<service>-post.json", body {"text", "picture"}) and answered as the
// sheet would: done when the request was written, cancelled (with the reason) when it could not
// be. Nothing goes over the network. Thread-safe.

#include <string>
#include <string_view>

enum class SocialComposeResult
{
    kCancelled = 0,
    kDone = 1,
};

struct SocialPostOutcome
{
    SocialComposeResult result = SocialComposeResult::kCancelled;
    std::string path;  // the outbox file when done
    std::string error; // why it was not written
};

// picturePath: the attached picture's file ("" for none); the text as the sheet holds it.
SocialPostOutcome PostToSocialService(std::string_view service, std::string_view text, std::string_view picturePath);
