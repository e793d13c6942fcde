#pragma once
// The player's ad over the stage (--ad-banner): one banner of the local ad service laid out over
// the engine's view, raising the scripts' banner notifications through the screen manager and
// pausing the engine while the user is in the ad. The banner is a view of the window, so it shows
// in the window's overlay; it is also drawn into each presented frame (a plain rectangle, the
// view's colours at its frame), so that --screenshot captures it.
//
// Main thread only.

class OrvelAppController;

// Creates and shows the banner in the app's window (a second call replaces the first).
void StartStageAds(OrvelAppController& app, int layoutCode, int adType);
// Takes the banner away.
void StopStageAds();
// The summary's clause: "ad banner 320x50 at (160, 455)", or empty without a banner.
const char* DescribeStageAds();
