/*
 * Keeps the hidden flag in one variable, without a lock.
 */
#include "Platform/UI/StatusBar.h"

namespace
{
bool s_StatusBarHidden = true;
} // namespace

bool IsStatusBarHidden() { return s_StatusBarHidden; }

void SetStatusBarHidden(bool hidden) { s_StatusBarHidden = hidden; }
