#pragma once
// GraphicsSettings (class id 30, a global manager in context slot 6): the shaders a build always
// carries, whatever its scenes reference. Holding the references is its whole effect: they make the
// shaders load with the global managers. The class's set-up and clean-up also make and destroy the
// render manager (RenderManager.h).
//
// Stored form: the GlobalGameManager part, then "m_AlwaysIncludedShaders" (a "vector" of
// PPtr<Shader>). The remap pass visits each reference.
//
// Main thread only.

#include <utility>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameManager.h"

class Shader;

class GraphicsSettings : public GlobalGameManager
{
public:
    DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)
    // The class set-up: creates the render manager / destroys it.
    static void InitializeClass();
    static void CleanupClass();

    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // Nothing to reset: the list keeps what it holds.
    void Reset() override {}

    const std::vector<PPtr<Shader>>& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    void SetAlwaysIncludedShaders(std::vector<PPtr<Shader>> shaders) { m_AlwaysIncludedShaders = std::move(shaders); }

private:
    std::vector<PPtr<Shader>> m_AlwaysIncludedShaders;
};

// The graphics settings of context slot 6, or null.
GraphicsSettings* GetGraphicsSettings();
