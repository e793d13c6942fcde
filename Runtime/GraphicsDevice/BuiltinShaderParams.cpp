/*
 * Maps the names of built-in shader parameters to fixed indices and back. BuildTables adds names
 * to five NameTables in the order of the header's enums, so a name's position is its index, and
 * Finish then derives the sorted list that Find searches. The public lookups all go through
 * BuiltTables, which builds the tables on first use, so they also work before the start-up
 * callback has run. RegisterBuiltinShaderParameters hands the vector, matrix and texture lookups
 * to the property-name system; the two per-object tables are reached only through their own
 * functions. CleanupBuiltinParamNames empties everything, and the next lookup builds it again.
 */
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The name is borrowed from NameTable::storedNames, so an entry is valid only while that vector
// stays unchanged.
struct NameEntry
{
    const char* name;
    int index;
};

// One table: the canonical names in index order and the lookup list (canonical names and
// aliases) sorted byte-wise by name.
struct NameTable
{
    // A name's position here is its index.
    std::vector<std::string> canonical;
    // Canonical names come first and aliases after them, so storedNames[i] is the canonical name
    // of i for each i below canonical.size().
    std::vector<std::string> storedNames; // owns the generated names
    std::vector<NameEntry> sorted;

    // The order of the calls assigns the indices, so a name inserted in the middle shifts all
    // later ones.
    void Add(const std::string& name)
    {
        canonical.push_back(name);
    }
    // Call once, after the last Add. An alias carries the index of the name it stands for: the
    // matrix table has 15 canonical names, so its first alias is stored at position 15 but maps to
    // index 5.
    void Finish(const std::vector<std::pair<std::string, int>>& aliases)
    {
        storedNames = canonical;
        std::vector<int> indices;
        for (int i = 0; i < static_cast<int>(canonical.size()); ++i)
            indices.push_back(i);
        for (const auto& alias : aliases)
        {
            storedNames.push_back(alias.first);
            indices.push_back(alias.second);
        }
        // Pointers are taken only now that storedNames has its final size; a push_back after this
        // could move the strings and leave the entries dangling.
        sorted.clear();
        for (size_t i = 0; i < storedNames.size(); ++i)
            sorted.push_back({storedNames[i].c_str(), indices[i]});
        // The order must be the one Find uses, or its binary search misses names.
        std::sort(sorted.begin(), sorted.end(), [](const NameEntry& a, const NameEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    }
    // Leaves index untouched when the name is null or not found.
    bool Find(const char* name, int& index) const
    {
        if (name == nullptr)
            return false;
        // lower_bound gives the first entry not less than name, which may be a different name,
        // hence the equality test after it.
        auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                                   [](const NameEntry& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
        if (it == sorted.end() || std::strcmp(it->name, name) != 0)
            return false;
        index = it->index;
        return true;
    }
    // Bounded by the canonical count, so aliases are never returned. The pointer stays valid until
    // Clear.
    const char* Name(int index) const
    {
        return index >= 0 && index < static_cast<int>(canonical.size()) ? storedNames[index].c_str() : nullptr;
    }
    void Clear()
    {
        canonical.clear();
        storedNames.clear();
        sorted.clear();
    }
};

struct Tables
{
    NameTable instanceMatrices, instanceVectors, vectors, matrices, textures;
    // Set as the last step of BuildTables and reset by the cleanup; BuiltTables relies on it to
    // build once.
    bool built = false;
};

// A function-local static is constructed on the first call, so start-up code can use it whatever
// the order of static initialisation.
Tables& GetTables()
{
    static Tables tables;
    return tables;
}

// Adds count names numbered from first: prefix "_ShadowOffsets" with 0 and 4 gives _ShadowOffsets0
// to _ShadowOffsets3.
void AddRun(NameTable& table, const char* prefix, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        table.Add(prefix + std::to_string(i));
}

// Only appends, so the tables must be empty on entry. The order of names has to match the enums in
// the header one for one.
void BuildTables(Tables& t)
{
    // Per-object matrices, in index order.
    for (const char* name : {"glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "_World2Object",
                             "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0"})
        t.instanceMatrices.Add(name);
    // Texture matrices take indices 6 to 13, which leaves 14 for the normal matrix.
    AddRun(t.instanceMatrices, "glstate_matrix_texture", 0, 8);
    t.instanceMatrices.Add("_glesNormalMatrix");
    t.instanceMatrices.Finish({});

    t.instanceVectors.Add("orvel_Scale");
    t.instanceVectors.Finish({});

    NameTable& v = t.vectors;
    // Four runs of eight fill indices 0 to 31, so light i has its colour at i, position at 8 + i,
    // spot direction at 16 + i and attenuation at 24 + i.
    AddRun(v, "orvel_LightColor", 0, 8);
    AddRun(v, "orvel_LightPosition", 0, 8);
    AddRun(v, "orvel_SpotDirection", 0, 8);
    AddRun(v, "orvel_LightAtten", 0, 8);
    // Indices 32 to 41.
    for (const char* name : {"glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos",
                             "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "_LightPositionRange", "orvel_Ambient",
                             "orvel_LightmapFade"})
        v.Add(name);
    // Indices 42 to 45, followed by four single names at 46 to 49.
    AddRun(v, "_ShadowOffsets", 0, 4);
    for (const char* name : {"_LightShadowData", "orvel_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar"})
        v.Add(name);
    // Indices 50 to 53; the single names after them run from 54 to 78.
    AddRun(v, "orvel_ShadowSplitSpheres", 0, 4);
    for (const char* name : {"orvel_ShadowSplitSqRadii", "orvel_ShadowFadeCenterAndType", "orvel_SHAr", "orvel_SHAg",
                             "orvel_SHAb", "orvel_SHBr", "orvel_SHBg", "orvel_SHBb", "orvel_SHC", "_Time", "_SinTime",
                             "_CosTime", "_PiTime", "orvel_DeltaTime", "orvel_4LightPosX0", "orvel_4LightPosY0",
                             "orvel_4LightPosZ0", "orvel_4LightAtten0", "orvel_LightmapST", "orvel_FogStart", "orvel_FogEnd",
                             "orvel_FogDensity", "orvel_FogColor", "orvel_ColorSpaceGrey", "orvel_NPOTScale"})
        v.Add(name);
    // Indices 79 to 84, so that white_TexelSize lands on 85 as the header asserts.
    AddRun(v, "orvel_CameraWorldClipPlanes", 0, 6);
    for (const char* name : {"white_TexelSize", "black_TexelSize", "red_TexelSize", "gray_TexelSize", "grey_TexelSize",
                             "grayscaleRamp_TexelSize", "greyscaleRamp_TexelSize", "bump_TexelSize", "lightmap_TexelSize",
                             "orvel_Lightmap_TexelSize", "orvel_LightmapInd_TexelSize", "orvel_LightmapThird_TexelSize",
                             "_LightTextureB0_TexelSize", "_GUIClipTexture_TexelSize", "_DitherMaskLOD_TexelSize",
                             "orvel_RandomRotation16_TexelSize", "_glesFFColor"})
        v.Add(name);
    // Indices 102 to 109; the material, alpha test and fog names fill 110 to 117.
    AddRun(v, "_glesTextureEnvColor", 0, 8);
    for (const char* name : {"_glesFrontMaterial.emission", "_glesFrontMaterial.ambient", "_glesFrontMaterial.diffuse",
                             "_glesFrontMaterial.specular", "_glesFrontMaterial.shininess", "_glesAlphaTestReference",
                             "_glesFogColor", "_glesFogParams"})
        v.Add(name);
    // Only the first four of the eight lights have aliases. For i = 2, glstate_light2_position
    // maps to 8 + 2 = 10, the index of orvel_LightPosition2.
    std::vector<std::pair<std::string, int>> vectorAliases;
    for (int i = 0; i < 4; ++i)
    {
        const std::string light = "glstate_light" + std::to_string(i);
        vectorAliases.push_back({light + "_diffuse", kShaderVecLightColor0 + i});
        vectorAliases.push_back({light + "_position", kShaderVecLightPosition0 + i});
        vectorAliases.push_back({light + "_attenuation", kShaderVecLightAtten0 + i});
        vectorAliases.push_back({light + "_spotDirection", kShaderVecSpotDirection0 + i});
    }
    v.Finish(vectorAliases);

    for (const char* name : {"orvel_MatrixV", "glstate_matrix_projection", "orvel_MatrixVP", "_WorldToCamera", "_CameraToWorld",
                             "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3", "orvel_LightmapMatrix",
                             "_Projector", "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix", "_LightMatrix0"})
        t.matrices.Add(name);
    // Two aliases share index 5, whose canonical name remains _World2Shadow.
    t.matrices.Finish({{"orvel_World2Shadow", kShaderMatWorldToShadow},
                       {"orvel_World2Shadow0", kShaderMatWorldToShadow},
                       {"orvel_World2Shadow1", kShaderMatWorldToShadow1},
                       {"orvel_World2Shadow2", kShaderMatWorldToShadow2},
                       {"orvel_World2Shadow3", kShaderMatWorldToShadow3}});

    // The gray and grey spellings are separate entries with their own indices (3 and 4), not
    // aliases.
    for (const char* name : {"white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "lightmap",
                             "orvel_Lightmap", "orvel_LightmapInd", "orvel_LightmapThird", "_DitherMaskLOD",
                             "orvel_RandomRotation16"})
        t.textures.Add(name);
    t.textures.Finish({});
    t.built = true;
}

const Tables& BuiltTables()
{
    Tables& tables = GetTables();
    if (!tables.built)
        BuildTables(tables);
    return tables;
}

// These three adapters turn the bool and out parameter of the public lookups into one number, with
// -1 for an unknown name.
int FindVectorNumber(const char* name)
{
    int index = -1;
    return FindBuiltinVector(name, index) ? index : -1;
}
int FindMatrixNumber(const char* name)
{
    int index = -1;
    return FindBuiltinMatrix(name, index) ? index : -1;
}
int FindTextureNumber(const char* name)
{
    int index = -1;
    return FindBuiltinTexture(name, index) ? index : -1;
}

void InitCallback() { InitBuiltinParamNames(); }
void CleanupCallback() { CleanupBuiltinParamNames(); }
// Early (order -10), so that the tables exist before any other start-up code names a property.
RegisterRuntimeInitializeAndCleanup s_BuiltinNameCallbacks(InitCallback, CleanupCallback, -10);
} // namespace

// These counts come from the enums, so a name added in BuildTables needs its enumerator at the
// same position.
static_assert(kShaderInstanceMatCount == 15 && kShaderMatCount == 15 && kShaderTexEnvCount == 14, "built-in table sizes");

void InitBuiltinParamNames()
{
    BuiltTables();
    RegisterBuiltinShaderParameters();
}

void CleanupBuiltinParamNames()
{
    // The registration goes first, so the property names no longer refer to these lookups while
    // the tables are emptied.
    SetBuiltinShaderParameters(nullptr);
    Tables& tables = GetTables();
    tables.instanceMatrices.Clear();
    tables.instanceVectors.Clear();
    tables.vectors.Clear();
    tables.matrices.Clear();
    tables.textures.Clear();
    tables.built = false;
}

// Repeated calls only register again; tables that are already built are kept.
void RegisterBuiltinShaderParameters()
{
    BuiltTables();
    BuiltinShaderParameters parameters;
    parameters.findVector = FindVectorNumber;
    parameters.findMatrix = FindMatrixNumber;
    parameters.findTexture = FindTextureNumber;
    parameters.vectorName = GetBuiltinVectorName;
    parameters.matrixName = GetBuiltinMatrixName;
    parameters.textureName = GetBuiltinTextureName;
    SetBuiltinShaderParameters(&parameters);
}

bool FindBuiltinInstanceMatrix(const char* name, int& index) { return BuiltTables().instanceMatrices.Find(name, index); }
bool FindBuiltinInstanceVector(const char* name, int& index) { return BuiltTables().instanceVectors.Find(name, index); }
bool FindBuiltinVector(const char* name, int& index) { return BuiltTables().vectors.Find(name, index); }
bool FindBuiltinMatrix(const char* name, int& index) { return BuiltTables().matrices.Find(name, index); }
bool FindBuiltinTexture(const char* name, int& index) { return BuiltTables().textures.Find(name, index); }

// The returned names point into the tables and become invalid after CleanupBuiltinParamNames.
const char* GetBuiltinInstanceMatrixName(int index) { return BuiltTables().instanceMatrices.Name(index); }
const char* GetBuiltinInstanceVectorName(int index) { return BuiltTables().instanceVectors.Name(index); }
const char* GetBuiltinVectorName(int index) { return BuiltTables().vectors.Name(index); }
const char* GetBuiltinMatrixName(int index) { return BuiltTables().matrices.Name(index); }
const char* GetBuiltinTextureName(int index) { return BuiltTables().textures.Name(index); }
