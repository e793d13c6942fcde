/*
 * Holds the process-wide state of the shader runtime: the global property sheet, one default
 * texture environment per dimension, the LOD limit, the fog mode and the call tables of the layers
 * above. InitializeQuillanRuntime builds the owned objects; CleanupQuillanRuntime frees them and
 * clears the name maps, after which it can be started again. Outside that span the sheet and the
 * environments read as null.
 */
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"

#include <climits>

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"

namespace Quillan
{
namespace
{
bool s_Initialized = false;
int s_GlobalMaximumLOD = INT_MAX;
int s_SceneFogMode = 0;
PropertySheet* s_GlobalSheet = nullptr;
TexEnv* s_DefaultTexEnvs[kTexDimCount] = {};
// Only the pointers of the two tables are kept, so a table must outlive its registration; cleanup
// leaves both registered.
const ShaderAssetCalls* s_ShaderAssetCalls = nullptr;
const TextureCalls* s_TextureCalls = nullptr;

// Can run twice in one process, from CleanupQuillanRuntime and again from the shut-down callback,
// so each call must stand an already empty map.
void CleanupNameMaps()
{
    FastPropertyName::CleanupNameMap();
    CleanupShaderTagIDs();
    ShaderKeywordMap::Cleanup();
}

// The name maps are also cleared at the engine's shut-down, whether or not the runtime was
// cleaned up before it.
RegisterRuntimeInitializeAndCleanup s_NameMapCallbacks(nullptr, &CleanupNameMaps);
} // namespace

void InitializeQuillanRuntime()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    s_GlobalMaximumLOD = INT_MAX;
    s_GlobalSheet = new PropertySheet();
    for (int dimension = 0; dimension < kTexDimCount; ++dimension)
    {
        TexEnv* texEnv = new TexEnv();
        texEnv->SetExpectedDimension(dimension);
        texEnv->SetTexture(0, dimension, nullptr, nullptr);
        s_DefaultTexEnvs[dimension] = texEnv;
    }
}

bool IsQuillanRuntimeInitialized()
{
    return s_Initialized;
}

void CleanupQuillanRuntime()
{
    if (s_GlobalSheet != nullptr)
    {
        PropertySheet* sheet = s_GlobalSheet;
        s_GlobalSheet = nullptr; // look-ups during its destruction find no global sheet
        sheet->Release();
    }
    for (TexEnv*& texEnv : s_DefaultTexEnvs)
    {
        delete texEnv;
        texEnv = nullptr;
    }
    CleanupNameMaps();
    SetCurrentShaderName(std::string());
    // The LOD limit is not reset here: the next InitializeQuillanRuntime sets it to INT_MAX.
    s_SceneFogMode = 0;
    s_Initialized = false;
}

int GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int lod)
{
    s_GlobalMaximumLOD = lod;
}

int GetSceneFogMode()
{
    return s_SceneFogMode;
}

void SetSceneFogMode(int mode)
{
    s_SceneFogMode = mode;
}

void SetShaderAssetCalls(const ShaderAssetCalls* calls)
{
    s_ShaderAssetCalls = calls;
}

const ShaderAssetCalls* GetShaderAssetCalls()
{
    return s_ShaderAssetCalls;
}

void SetTextureCalls(const TextureCalls* calls)
{
    s_TextureCalls = calls;
}

const TextureCalls* GetTextureCalls()
{
    return s_TextureCalls;
}

PropertySheet* PropertySheet::GetGlobal()
{
    return s_GlobalSheet;
}

TexEnv* TexEnv::GetDefault(int dimension)
{
    // A valid dimension gives null too before InitializeQuillanRuntime and after cleanup.
    if (dimension < 0 || dimension >= kTexDimCount)
        return nullptr;
    return s_DefaultTexEnvs[dimension];
}
} // namespace Quillan
