#pragma once
// Interface of the main screen's storyboard (App/Main): registers the storyboard "Main" whose
// initial view controller holds the app's screens over the engine view. Until the main screen's
// issue adds its screens, the controller's view is a transparent full-screen view, so the rendered
// scene shows through. Registering twice keeps one.

void RegisterMainStoryboard();
