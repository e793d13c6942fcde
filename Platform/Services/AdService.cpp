/*
 * Answers ad requests on the spot and logs each one to the outbox: a banner loads when its size is
 * exactly the one GetAdSizeForType gives and the outbox write succeeds, an interstitial when the
 * write succeeds.
 */
#include "Platform/Services/AdService.h"

#include <nlohmann/json.hpp>

#include "Platform/Services/Outbox.h"

AdSize GetAdSizeForType(int adType) { return adType == kAdTypeMediumRectangle ? AdSize{300, 250} : AdSize{320, 50}; }

AdLoadResult RequestBannerAd(int adType, int width, int height)
{
    // Types other than the medium rectangle are treated as a banner, so type 7 at 320 x 50 loads.
    const int type = adType == kAdTypeMediumRectangle ? kAdTypeMediumRectangle : kAdTypeBanner;
    const AdSize offered = GetAdSizeForType(type);
    const bool known = width == offered.width && height == offered.height;
    nlohmann::json body = {{"type", type == kAdTypeMediumRectangle ? "mediumRectangle" : "banner"}, {"width", width}, {"height", height}};
    AdLoadResult result;
    if (!known)
        result.error = "The ad service offers no " + std::to_string(width) + " x " + std::to_string(height) + " ad of this type";
    body["answer"] = known ? "loaded" : "unknown size";
    const OutboxWriteResult written = WriteOutboxRequest("ads", "banner", body);
    // An unknown size keeps its own error even if the write fails too, since that ad could not
    // load anyway.
    if (!written.ok && known)
        result.error = "The ad request could not be recorded: " + written.error;
    result.loaded = known && written.ok;
    return result;
}

AdLoadResult RequestInterstitialAd()
{
    const OutboxWriteResult written = WriteOutboxRequest("ads", "interstitial", {{"answer", "loaded"}});
    AdLoadResult result;
    result.loaded = written.ok;
    if (!written.ok)
        result.error = "The ad request could not be recorded: " + written.error;
    return result;
}
