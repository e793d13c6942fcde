/*
 * Plugs the GUI passes, the text mesh cache and the font hook into the player loop through
 * function pointers, and keeps the figures for the summary. StartShellGUI installs the callbacks
 * and zeroes the counters; after that the loop's repaint entry reaches RepaintShellGUI, while
 * DispatchShellGUIEvents hands over the queued input. Both steps write file-level counters that
 * the two print functions read. StopShellGUI takes the callbacks out before it stops the passes.
 */
#include "Classes/ShellGUI.h"

#include <algorithm>
#include <string>

#include "Classes/PlayerOptions/PlayerOptions.h"
#include "Classes/ShellPlatform.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/IMGUI/Drawing/GUIDrawing.h"
#include "Runtime/IMGUI/Passes/GUIPasses.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/IMGUI/Text/TextMeshGenerator.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"

namespace
{
// Counts repaints since StartShellGUI, so it can differ from the time manager's frame count that
// ages the text cache.
long s_ShellGUIFrame = 0;
int s_ShellGUIInputEvents = 0;
// The last repaint that drew anything, for the summary.
std::string s_ShellGUILastDrawn;

// The screen the passes' clip stack starts from: the loop's screen size, or none.
Rectf ShellGUIScreen()
{
    float width = 0.0f, height = 0.0f;
    const PlayerLoopServices& loop = GetPlayerLoopServices();
    if (loop.getScreenSize != nullptr && loop.getScreenSize(&width, &height))
        return Rectf(0.0f, 0.0f, width, height);
    return Rectf();
}

void RepaintShellGUI()
{
    // The passes run first so that the records read below include this repaint's.
    GUIPasses::Repaint();
    ++s_ShellGUIFrame;
    std::string drawn;
    for (const GUIPassRecord& pass : GUIPasses::GetFramePasses())
    {
        // Passes for other event types are skipped, so the text names only what a repaint drew.
        if (pass.eventType != kGUIEventRepaint)
            continue;
        // The separator is empty while nothing has been added yet, so two draws read "A 'Play' at
        // (10, 20, 100, 30), B 'Quit' at (10, 60, 100, 30)" with no leading comma.
        for (const GUIDrawRecord& draw : pass.draws)
            drawn += FormatString("%s%s '%s' at (%g, %g, %g, %g)", drawn.empty() ? "" : ", ", GUIDrawKindName(draw.kind), draw.text.c_str(),
                                  draw.rect.x, draw.rect.y, draw.rect.width, draw.rect.height);
    }
    // A blank repaint leaves the earlier text in place, so a run that ends on an empty screen
    // still has something to name.
    if (!drawn.empty())
        s_ShellGUILastDrawn = drawn;
}

int ShellGUIMouseUsed() { return GUIPasses::WasLastMouseEventUsed() ? 1 : 0; }

// The text cache ages its entries by the loop's frames; the GUI's cursor flashes by real time.
int ShellGUIFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}
float ShellGUIRealTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetRealtime()) : 0.0f;
}
void TrimShellGUITextMeshes() { TextMeshGenerator::GarbageCollect(); }
// Cached meshes would keep the texture coordinates of the texture a dynamic font rebuilt.
void FlushShellGUITextMeshes() { TextMeshGenerator::FlushAll(); }
} // namespace

void StartShellGUI()
{
    GUIPasses::Start(&ShellGUIScreen);
    PlayerLoopServices& loop = GetPlayerLoopServices();
    loop.repaintGUI = &RepaintShellGUI;
    loop.getGUIMouseUsed = &ShellGUIMouseUsed;
    loop.garbageCollectTextMeshes = &TrimShellGUITextMeshes;
    GUIPasses::SetRealTimeSource(&ShellGUIRealTime);
    TextMeshGenerator::SetFrameCounter(&ShellGUIFrameCount);
    Font::SetTextureRebuiltHook(&FlushShellGUITextMeshes);
    // Without drawing (--no-gui-drawing) the GUI still runs its events, controls and windows.
    if (GetShellPlayerOptions().guiDrawing)
        StartGUIDrawing();
    // Reset here, so a second start does not add to the figures of the run before it.
    s_ShellGUIFrame = 0;
    s_ShellGUIInputEvents = 0;
    s_ShellGUILastDrawn.clear();
}

// The engine gets the same full flush as the font hook, not the gradual collection that the loop's
// entry runs.
void FillShellGUIEngineServices(PlayerEngineServices& services) { services.flushTextMeshes = &FlushShellGUITextMeshes; }

void StopShellGUI()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    // Each loop entry is cleared only while it still holds this file's function, so a callback
    // installed later by other code stays in place. The hooks further down have no such check and
    // are reset whatever they hold.
    if (loop.repaintGUI == &RepaintShellGUI)
        loop.repaintGUI = nullptr;
    if (loop.getGUIMouseUsed == &ShellGUIMouseUsed)
        loop.getGUIMouseUsed = nullptr;
    if (loop.garbageCollectTextMeshes == &TrimShellGUITextMeshes)
        loop.garbageCollectTextMeshes = nullptr;
    Font::SetTextureRebuiltHook(nullptr);
    StopGUIDrawing();
    TextMeshGenerator::FlushAll();
    TextMeshGenerator::SetFrameCounter(nullptr);
    TextMeshGenerator::SetDefaultFontFinder(nullptr);
    GUIPasses::SetRealTimeSource(nullptr);
    GUIPasses::Stop();
}

void DispatchShellGUIEvents()
{
    // The queue stays for the scripts' Event.PopEvent; the loop clears it at the end of the frame.
    const InputEventQueue& queue = GetInputEventQueue();
    // Mouse moves are left out of the count only; the dispatch below works on the unfiltered
    // queue. A press, three moves and a release add 2.
    for (int i = 0; i < queue.GetSize(); ++i)
        if (queue.Get(i).type != InputEvent::kMouseMove)
            ++s_ShellGUIInputEvents;
    GUIPasses::DispatchQueuedEvents();
}

void ReportShellGUIFrame()
{
    if (GUIPasses::GetFramePasses().empty())
        return;
    PrintToConsole("Orvel player: GUI passes of frame %ld:\n%s", s_ShellGUIFrame, GUIPasses::DescribeFramePasses().c_str());
    PrintToConsole("Orvel player: GUI state: %d window%s, keyboard control %d, %d text meshes cached\n", GUIPasses::GetWindowCount(),
                   GUIPasses::GetWindowCount() == 1 ? "" : "s", GUIPasses::GetKeyboardControl(), TextMeshGenerator::GetCacheSize());
}

void PrintShellGUISummary()
{
    if (GUIPasses::GetPassCount() == 0)
        return;
    PrintToConsole("Orvel player: GUI: %d passes over %ld frames (%d input events); the last repaint laid out %s\n", GUIPasses::GetPassCount(),
                   s_ShellGUIFrame, s_ShellGUIInputEvents, s_ShellGUILastDrawn.empty() ? "nothing" : s_ShellGUILastDrawn.c_str());
    // Read once, so that the number and its plural ending agree.
    const int windows = GUIPasses::GetWindowCount();
    PrintToConsole("Orvel player: GUI events: %ld dispatched by depth (input and repaint), %d window%s at the end, %ld styles drawn; text meshes: "
                   "%ld laid out, %d cached\n",
                   GUIManager::GetDispatchedEventCount(), windows, windows == 1 ? "" : "s", GetGUIDrawingStatistics().styles,
                   TextMeshGenerator::GetGeneratedCount(), TextMeshGenerator::GetCacheSize());
}
