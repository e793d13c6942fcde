#pragma once
// The serialized fields of the game's DanceFloor.DanceSettings and DanceFloor.DancerController
// scripts (Managed/Game/DanceSettings.cs, DancerController.cs) as the data builder writes them: no managed runtime runs there, so the fields are described
// natively, in the script's declaration order, and moved by the engine's own transfer passes. The
// bytes are those the script-field read pass takes (values 4-byte aligned after a bool and after
// every string, arrays and the list as a count and their elements, references as pairs, the style
// as the GUI's style record). Header only, beside the script runtime's tests, which read the same
// description back through a script instance without reaching into the data builder.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

inline constexpr const char* kDanceSettingsClassName = "DanceSettings";

// The headline's style: a name and a font size, every other field at its default.
inline GUIStyle MakeDanceSettingsStyle()
{
    GUIStyle style;
    style.m_Name = "Headline";
    style.m_FontSize = 24;
    return style;
}

struct DanceSettingsFields
{
    std::string title = "Evening Show";
    int32_t dancerCount = 6;
    float tempo = 122.5f;
    bool lightsOn = true;
    Vector3f spotlight = Vector3f(0.0f, 4.0f, -2.0f);
    std::vector<int32_t> formation = {3, 2, 1};
    std::vector<std::string> moves = {"spin", "step", "leap"};
    // A List<float> on the managed side: the same stream as an array.
    std::vector<float> beats = {0.5f, 1.0f, 1.5f};
    PPtr<GameObject> stage;
    std::vector<PPtr<Transform>> marks;
    GUIStyle style = MakeDanceSettingsStyle();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(title, "title");
        transfer.Transfer(dancerCount, "dancerCount");
        transfer.Transfer(tempo, "tempo");
        transfer.Transfer(lightsOn, "lightsOn");
        transfer.Align();
        transfer.Transfer(spotlight, "spotlight");
        transfer.Transfer(formation, "formation");
        transfer.Transfer(moves, "moves");
        transfer.Transfer(beats, "beats");
        transfer.Transfer(stage, "stage");
        transfer.Transfer(marks, "marks");
        transfer.Transfer(style, "style");
    }
};

inline constexpr const char* kDancerControllerClassName = "DancerController";

// The dancer's controller: its tempo and its dance, at the script's own defaults (the stage's
// dancer sways, and its animator sweeps, at tempo 1); and, when placeOnStage is set, the mark the
// script places the dancer on and the turn it gives it about the vertical axis, in degrees.
struct DancerControllerFields
{
    float tempo = 1.0f;
    int32_t danceIndex = 0;
    int32_t placeOnStage = 0;
    Vector3f stageMark = Vector3f(0.0f, 0.0f, 0.0f);
    float stageTurn = 0.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tempo, "tempo");
        transfer.Transfer(danceIndex, "danceIndex");
        transfer.Transfer(placeOnStage, "placeOnStage");
        transfer.Transfer(stageMark, "stageMark");
        transfer.Transfer(stageTurn, "stageTurn");
    }
};

inline constexpr const char* kSpectrumAnalyserClassName = "SpectrumAnalyser";

// The music's analyser (Managed/Game/Base/SpectrumAnalyser.cs and its panel base): the fields the
// scene sets, at the script's defaults unless the scene changes them (the analysis' arrays and
// results are not stored). The meter textures and the audio source are references.
struct SpectrumAnalyserFields
{
    PPtr<Object> levelBar, previousBar, changeBar, centreMark;
    float windowX = 8.0f, windowY = 128.0f, windowWidth = 120.0f, windowHeight = 50.0f;
    bool showWindow = false;
    PPtr<Object> audioSource;
    float levelSetting = 0.0f;
    int32_t spectrumSize = 1024;
    bool ownSampling = false;
    bool useAudioSource = false;
    float sampleInterval = 0.02f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(levelBar, "levelBar");
        transfer.Transfer(previousBar, "previousBar");
        transfer.Transfer(changeBar, "changeBar");
        transfer.Transfer(centreMark, "centreMark");
        transfer.Transfer(windowX, "x");
        transfer.Transfer(windowY, "y");
        transfer.Transfer(windowWidth, "width");
        transfer.Transfer(windowHeight, "height");
        transfer.Transfer(showWindow, "showWindow");
        transfer.Align();
        transfer.Transfer(audioSource, "audioSource");
        transfer.Transfer(levelSetting, "levelSetting");
        transfer.Transfer(spectrumSize, "spectrumSize");
        transfer.Transfer(ownSampling, "ownSampling");
        transfer.Align();
        transfer.Transfer(useAudioSource, "useAudioSource");
        transfer.Align();
        transfer.Transfer(sampleInterval, "sampleInterval");
    }
};

inline constexpr const char* kStageVisualsClassName = "StageVisuals";

// The stage's visual effects (Managed/Game/Visual/StageVisuals.cs): the one stored field, the font
// the title ring's glyphs come from (a dynamic font; empty leaves the ring without glyphs).
struct StageVisualsFields
{
    PPtr<Object> ringFont;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ringFont, "ringFont");
    }
};
