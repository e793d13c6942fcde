#pragma once
// Interface of the main screen's storyboard (App/Main): registers the storyboard "Main" whose
// initial view controller holds the main screen over the engine view. Its view is the main
// screen's main view (transparent where nothing is drawn, so the rendered scene shows through);
// when it loads, the main screen (CMainViewController) loads, appears and starts its periodic
// update, and the controller's rotation answers are the main screen's. Registering twice keeps one.

void RegisterMainStoryboard();
