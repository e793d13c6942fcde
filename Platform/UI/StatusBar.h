#pragma once
// Interface of the kit's status bar (Platform/UI): whether the application shows it over the top
// of the screen. Hidden at start. Main thread only.

bool IsStatusBarHidden();
void SetStatusBarHidden(bool hidden);
