#pragma once
// The local ad service: what an ad network would be asked for and how it answers. Each request is
// recorded as one outbox request (service "ads", kind "banner" or "interstitial", Outbox.h) and
// answered at once: loaded, for an ad of a size the service offers; an error for any other size.
//
// Offered sizes: the standard banner (ad type 0) 320 x 50 points, the medium rectangle (ad type
// 1) 300 x 250. Interstitials are full-screen and always offered.

#include <string>

// The ad types of a banner request.
inline constexpr int kAdTypeBanner = 0;
inline constexpr int kAdTypeMediumRectangle = 1;

struct AdSize
{
    int width = 0;
    int height = 0;
};

// The size of the ad type: 1 the medium rectangle; anything else the standard banner.
AdSize GetAdSizeForType(int adType);

struct AdLoadResult
{
    bool loaded = false;
    std::string error; // the localized description of a failure
};

// A banner of that size; recorded, then answered.
AdLoadResult RequestBannerAd(int adType, int width, int height);
// A full-screen interstitial; recorded, then answered.
AdLoadResult RequestInterstitialAd();
