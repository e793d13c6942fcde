#pragma once
// The text clipboard of the immediate-mode GUI: one text, read and replaced whole. Until the
// shell installs handlers for the system clipboard (once it has a window), an in-process store
// serves. Safe on any thread.

#include <string>
#include <string_view>

struct ClipboardHandlers
{
    std::string (*getText)() = nullptr;
    void (*setText)(const std::string& text) = nullptr;
};

std::string GetClipboardText();
void SetClipboardText(std::string_view text);

// Routes the clipboard to the shell's handlers. Both must be given, or neither: a table with
// only one would read one clipboard and write another, so it is reported and the in-process store
// is used. Passing an empty table goes back to the in-process store (its text is kept).
void SetClipboardHandlers(const ClipboardHandlers& handlers);
