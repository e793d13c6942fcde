// The fixed-function key and the generated GLSL ES texts (see FixedFunctionProgramGLES.h).
#include "Runtime/GraphicsDevice/GLES/FixedFunctionProgramGLES.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

#include <algorithm>
#include <cstring>

// Condenses fixed-function state into a key and writes GLSL ES text from it. BuildFixedFunctionKey
// normalises the state so that equal rendering tends to give equal keys, the three comparators
// order keys for the program and shader maps, and the two generators turn a key into source text.
// The comparators and generators depend on each other: a key field that starts to influence a text
// must also enter that text's comparator, or the cache hands out a shader made for another key.
// The vertex and fragment texts must also declare matching varyings for each unit.
FixedFunctionKey::FixedFunctionKey()
{
    // Works because the key is plain data. An unfilled key therefore reads unitCount 255 and
    // fogMode -1, and each light type reads 0xF.
    std::memset(this, 0xFF, sizeof(*this));
}

namespace
{
constexpr int kPointsTopology = 5;
constexpr int kCubeDimension = 4;

enum TexGen
{
    kTexGenNone = 0,
    kTexGenSphereMap = 1,
    kTexGenObjectLinear = 2,
    kTexGenEyeLinear = 3,
    kTexGenCubeReflect = 4,
    kTexGenCubeNormal = 5,
};

// Three-way result from operator< alone: -1, 0 or 1. Callers test it for non-zero and return at
// the first field that differs.
template <class T>
int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The unit count is among these fields, so a result of 0 lets the caller loop over the units of
// either key.
int CompareHeader(const FixedFunctionKey& a, const FixedFunctionKey& b)
{
    if (int c = Compare(a.lightTypes, b.lightTypes))
        return c;
    if (int c = Compare(a.unitFlags, b.unitFlags))
        return c;
    if (int c = Compare(a.cubeUnits, b.cubeUnits))
        return c;
    if (int c = Compare(a.unitCount, b.unitCount))
        return c;
    if (int c = Compare(a.lightCount, b.lightCount))
        return c;
    if (int c = Compare(a.fogMode, b.fogMode))
        return c;
    if (int c = Compare(a.alphaTestFunc, b.alphaTestFunc))
        return c;
    return Compare(a.flags, b.flags);
}

// The clamp matters for a key straight from the constructor, whose count of 255 would run past the
// eight-element arrays.
int UnitsCompared(const FixedFunctionKey& key)
{
    return std::min<int>(key.unitCount, kFixedFunctionMaxUnits);
}
} // namespace

bool FixedFunctionKeyLess::operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const
{
    if (int c = CompareHeader(a, b))
        return c < 0;
    // Equal headers mean equal unit counts.
    for (int i = 0; i < UnitsCompared(a); ++i)
    {
        if (int c = Compare(a.texGenModes[i], b.texGenModes[i]))
            return c < 0;
        // Combiner words are bit patterns, so they are ordered as unsigned: 0xFFFFFFFF sorts last
        // instead of as -1. Any order would do as long as it stays consistent.
        if (int c = Compare(uint32_t(a.colorCombiners[i]), uint32_t(b.colorCombiners[i])))
            return c < 0;
        if (int c = Compare(uint32_t(a.alphaCombiners[i]), uint32_t(b.alphaCombiners[i])))
            return c < 0;
    }
    return false;
}

// Two keys that differ only in a combiner word compare equal here and share one vertex shader,
// while the fragment comparator still tells them apart.
bool FixedFunctionVertexKeyLess::operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const
{
    // Everything but the combiners and the alpha test shapes the vertex text.
    if (int c = Compare(a.lightTypes, b.lightTypes))
        return c < 0;
    if (int c = Compare(a.unitFlags, b.unitFlags))
        return c < 0;
    if (int c = Compare(a.cubeUnits, b.cubeUnits))
        return c < 0;
    if (int c = Compare(a.unitCount, b.unitCount))
        return c < 0;
    if (int c = Compare(a.lightCount, b.lightCount))
        return c < 0;
    if (int c = Compare(a.fogMode, b.fogMode))
        return c < 0;
    if (int c = Compare(a.flags, b.flags))
        return c < 0;
    // Unit counts are equal by this point, so the bound taken from a also fits b.
    for (int i = 0; i < UnitsCompared(a); ++i)
        if (int c = Compare(a.texGenModes[i], b.texGenModes[i]))
            return c < 0;
    return false;
}

bool FixedFunctionFragmentKeyLess::operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const
{
    // The fragment text needs the units' sampler kinds and combiners, fog on or off and the
    // alpha test; of the generation modes only object-linear changes it.
    if (int c = Compare(a.unitCount, b.unitCount))
        return c < 0;
    if (int c = Compare(a.cubeUnits, b.cubeUnits))
        return c < 0;
    // Linear, exp and exp2 fog share a fragment shader: the curve is evaluated per vertex and the
    // fragment program only blends with the result.
    if (int c = Compare(a.fogMode > 0, b.fogMode > 0))
        return c < 0;
    if (int c = Compare(a.alphaTestFunc, b.alphaTestFunc))
        return c < 0;
    for (int i = 0; i < UnitsCompared(a); ++i)
    {
        // Object-linear units receive a vec4 varying and divide by w in the fragment program; the
        // other modes leave the fragment text unchanged.
        if (int c = Compare(a.texGenModes[i] == kTexGenObjectLinear, b.texGenModes[i] == kTexGenObjectLinear))
            return c < 0;
        if (int c = Compare(uint32_t(a.colorCombiners[i]), uint32_t(b.colorCombiners[i])))
            return c < 0;
        if (int c = Compare(uint32_t(a.alphaCombiners[i]), uint32_t(b.alphaCombiners[i])))
            return c < 0;
    }
    return false;
}

// Starts from the all-ones key, then clears the fields that are assembled with |= below.
// lightTypes is left at all ones on purpose, so slots without a light keep 0xF. Out-of-range input
// is mapped to "none" or clamped, which also keeps it from creating extra keys.
void BuildFixedFunctionKey(const FixedFunctionState& state, int fogMode, bool qcomAlphaTest, FixedFunctionKey& key)
{
    key = FixedFunctionKey();
    std::memset(key.texGenModes, 0, sizeof(key.texGenModes));
    key.unitFlags = 0;
    key.cubeUnits = 0;
    key.flags = 0;
    key.lightCount = 0;

    // With lighting off, the light count stays 0 and the types stay unset, so changes to unused
    // lights do not lead to new programs.
    if (state.lightingOn)
    {
        key.flags |= kFFLightingOn;
        if (state.separateSpecular)
            key.flags |= kFFSeparateSpecular;
        // The count must fit a byte. Only the first four lights have a type recorded here, and the
        // vertex generator stops at the same limit.
        const int lights = std::clamp(state.lightCount, 0, 255);
        key.lightCount = uint8_t(lights);
        bool allDirectional = true;
        for (int i = 0; i < std::min(lights, kFixedFunctionMaxLights); ++i)
        {
            const uint32_t type = uint32_t(state.lightTypes[i]) & 0xF;
            // Clears the light's four bits before setting them, since they start as 0xF. A
            // directional light 0 and a point light 1 turn 0xFFFFFFFF into 0xFFFFFFF1 and then
            // 0xFFFFFF21.
            key.lightTypes = (key.lightTypes & ~(0xFu << (4 * i))) | (type << (4 * i));
            if (type != kFFLightDirectional)
                allDirectional = false;
        }
        if (allDirectional)
            key.flags |= kFFAllLightsDirectional;
        switch (state.colorMaterialMode)
        {
        case 0:
            break;
        case 1:
            key.flags |= kFFColorMaterialEmission;
            break;
        case 2:
            key.flags |= kFFColorMaterialAmbientDiffuse;
            break;
        default:
            // Both colour-material flags stay clear, so the shader reads its material from the
            // uniforms as in mode 0.
            ORVEL_ERROR("Unsupported color material mode");
            break;
        }
    }
    if (state.topology == kPointsTopology)
        key.flags |= kFFDrawsPoints;
    if (!state.vertexColorSupplied)
        key.flags |= kFFNoVertexColor;

    key.fogMode = int8_t(fogMode >= 0 && fogMode <= 3 ? fogMode : 0);
    // Only never..greater-equal need code; off and always need none, and a value outside the
    // compare functions (a corrupt state descriptor) must not reach the generator.
    const int alphaFunc = state.alphaTestFunc;
    key.alphaTestFunc = int8_t(!qcomAlphaTest && alphaFunc >= 1 && alphaFunc <= 7 ? alphaFunc : 0);

    const int units = std::clamp(state.unitCount, 0, kFixedFunctionMaxUnits);
    key.unitCount = uint8_t(units);
    for (int i = 0; i < units; ++i)
    {
        const FixedFunctionUnitState& unit = state.units[i];
        key.colorCombiners[i] = unit.colorCombiner;
        key.alphaCombiners[i] = unit.alphaCombiner;
        const int texGen = unit.texGenMode >= kTexGenNone && unit.texGenMode <= kTexGenCubeNormal ? unit.texGenMode : 0;
        key.texGenModes[i] = texGen;
        if (unit.dimension == kCubeDimension)
            key.cubeUnits |= uint8_t(1u << i);
        // Every generation mode sets the matrix bit, even with an identity matrix. The
        // object-linear branch of the vertex generator relies on this: it names the matrix without
        // testing the bit, and the uniform is declared only when the bit is set. For unit 1 the
        // matrix bit is 0x4 and the projection bit 0x8.
        if (!unit.identityMatrix || texGen != kTexGenNone)
            key.unitFlags |= 1u << (2 * i);
        if (unit.projected)
            key.unitFlags |= 1u << (2 * i + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Vertex program

namespace
{
const char* MaterialEmission(const FixedFunctionKey& key)
{
    return (key.flags & kFFColorMaterialEmission) ? "vertexColor" : "_glesFrontMaterial.emission";
}
const char* MaterialAmbient(const FixedFunctionKey& key)
{
    return (key.flags & kFFColorMaterialAmbientDiffuse) ? "vertexColor" : "_glesFrontMaterial.ambient";
}
// The returned text is pasted both into main, where vertexColor is a local, and into
// computeLighting, where it is a parameter. Both places must keep that name in scope.
const char* MaterialDiffuse(const FixedFunctionKey& key)
{
    return (key.flags & kFFColorMaterialAmbientDiffuse) ? "vertexColor" : "_glesFrontMaterial.diffuse";
}

std::string Num(int value)
{
    return std::to_string(value);
}

// Common start of the point and spot light functions. The squared distance is taken before
// dirToLight is scaled to unit length, because the attenuation needs the real distance: with
// atten.z = 1 and a distance of 2, att is 1 / (1 + 4) = 0.2.
void AppendPointLightHead(std::string& t)
{
    t += "    vec3 dirToLight = direction(eyePosition, light.position);\n";
    t += "    float distSqr = dot(dirToLight, dirToLight);\n";
    t += "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n";
    t += "    dirToLight *= inversesqrt(distSqr);\n";
}

// Expects _glesFrontMaterial to be declared earlier in the text, as GLSL needs names before their
// use. The caller adds these functions only for lit keys with at least one light.
void AppendLightFunctions(std::string& t, const FixedFunctionKey& key)
{
    t += "struct LightSourceParameters {\n";
    t += "    vec4 diffuse;\n";
    t += "    vec4 position;\n";
    t += "    vec3 spotDirection;\n";
    t += "    vec4 atten;\n";
    t += "};\n";
    t += "uniform vec4 glstate_lightmodel_ambient;\n";
    // Declares the uniforms of all four lights whatever the count; main reads only those of the
    // lights in the key.
    for (int i = 0; i < 4; ++i)
    {
        t += "uniform vec4 orvel_LightColor" + Num(i) + ";\n";
        t += "uniform vec4 orvel_LightPosition" + Num(i) + ";\n";
        t += "uniform vec4 orvel_SpotDirection" + Num(i) + ";\n";
        t += "uniform vec4 orvel_LightAtten" + Num(i) + ";\n";
    }
    t += "uniform mat3 _glesNormalMatrix;\n";

    // Difference of two homogeneous points without a division. With both w at 1 it is simply to -
    // from; with to.w at 0 the position of from drops out and to.xyz acts as a direction.
    t += "\nvec3 direction(vec4 from, vec4 to)\n";
    t += "{\n";
    t += "    return (to.xyz * from.w - from.xyz * to.w);\n";
    t += "}\n";

    t += "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 vertexColor)\n";
    t += "{\n";
    t += "    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n";
    t += std::string("    vec3 color = NdotL * ") + MaterialDiffuse(key) + ".rgb * light.diffuse.rgb;\n";
    // The half vector uses a fixed viewer direction of +z in eye space instead of the vertex's
    // own. Surfaces facing away from the light get no highlight, thanks to the NdotL test.
    if (key.flags & kFFSeparateSpecular)
    {
        t += "    if (NdotL > 0.0)\n";
        t += "    {\n";
        t += "        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n";
        t += "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n";
        t += "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * light.diffuse.rgb;\n";
        t += "    }\n";
    }
    t += "    return color;\n";
    t += "}\n";

    t += "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n";
    t += "{\n";
    // The position's xyz is used as the direction to the light and is not normalised in the
    // shader, so its length scales the result.
    t += "    vec3 dirToLight = light.position.xyz;\n";
    t += "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n";
    t += "}\n";

    t += "\nvec3 computePointLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n";
    t += "{\n";
    AppendPointLightHead(t);
    t += "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n";
    t += "}\n";

    t += "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n";
    t += "{\n";
    AppendPointLightHead(t);
    // rho is the cosine of the angle to the spot axis, and atten.x and atten.y map it to a
    // falloff. With x = 0.8 and y = 10, a rho of 0.85 gives 0.5, 0.9 and above gives 1, and 0.8 or
    // less gives 0.
    t += "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n";
    t += "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n";
    t += "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n";
    t += "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n";
    t += "}\n";
}
} // namespace

// Builds the text in GLSL order: version line, matrices, attributes and varyings, lighting
// declarations and functions, then main. main computes gl_Position first because the fog code
// reads its z. uniformBlocks needs glslVersion 300, since the ES 2.0 language has no uniform
// blocks.
void GenerateFixedFunctionVertexProgram(std::string& text, const FixedFunctionKey& key, int glslVersion,
                                        bool uniformBlocks)
{
    const bool v300 = glslVersion > 299;
    const char* in = v300 ? "in " : "attribute ";
    const char* out = v300 ? "out " : "varying ";
    // Block members are written without the uniform keyword; the block itself carries it.
    const char* member = uniformBlocks ? " " : "uniform ";
    const bool lighting = (key.flags & kFFLightingOn) != 0;
    const int units = UnitsCompared(key);

    bool anyMatrix = false;
    bool cubeReflection = false;
    for (int i = 0; i < units; ++i)
    {
        anyMatrix |= key.UsesMatrix(i);
        cubeReflection |= key.texGenModes[i] == kTexGenCubeReflect;
    }
    // Only point and spot lights and cube reflection need the eye-space position. The same flag
    // controls both the modelview uniform and the local in main, so neither appears without the
    // other.
    const bool eyePosition = (lighting && !(key.flags & kFFAllLightsDirectional)) || cubeReflection;

    std::string t;
    t.reserve(4096);
    // GLSL ES wants the version directive ahead of everything else. For 200 none is written, and
    // the compiler then assumes the ES 2.0 language.
    if (v300)
        t += "#version " + Num(glslVersion) + " es\n";
    if (uniformBlocks)
        t += "uniform _ffTransform {\n";
    t += std::string("    ") + member + "highp mat4 glstate_matrix_mvp;\n";
    if (eyePosition)
        t += std::string("    ") + member + "highp mat4 glstate_matrix_modelview0;\n";
    if (uniformBlocks)
        t += "};\n";
    t += std::string(in) + "highp vec4 _glesVertex;\n";
    t += std::string(in) + "mediump vec3 _glesNormal;\n";
    if (key.flags & kFFNoVertexColor)
        t += "uniform lowp vec4 _glesFFColor;\n";
    else
        t += std::string(in) + "lowp vec4 _glesColor;\n";
    t += std::string(out) + "lowp vec4 v_color;\n";
    if (key.fogMode > 0)
    {
        t += "uniform highp vec4 _glesFogParams;\n";
        t += "uniform lowp vec4 _glesFogColor;\n";
        t += std::string(out) + "lowp vec4 _glesFogColorPreMul;\n";
        t += std::string(out) + "lowp vec4 _glesFogVar;\n";
    }
    // The order of the tests, cube before object-linear before the rest, is repeated in the
    // fragment generator. Changing name, type or precision on one side only risks a failed link.
    for (int i = 0; i < units; ++i)
    {
        t += std::string(in) + (key.UsesMatrix(i) ? "highp" : "mediump") + " vec4 _glesMultiTexCoord" + Num(i) + ";\n";
        if (key.IsCube(i))
            t += std::string(out) + "highp vec3 v_texCoord" + Num(i) + ";\n";
        else if (key.texGenModes[i] == kTexGenObjectLinear)
            t += std::string(out) + "highp vec4 v_texGenObjCoord" + Num(i) + ";\n";
        else
            t += std::string(out) + "mediump vec2 v_texCoord" + Num(i) + ";\n";
    }
    // GLSL does not allow an empty block, so the matrix section is left out when no unit uses a
    // matrix.
    if (anyMatrix)
    {
        if (uniformBlocks)
            t += "uniform _ffUVTransform {\n";
        for (int i = 0; i < units; ++i)
            if (key.UsesMatrix(i))
                t += std::string(member) + "highp mat4 glstate_matrix_texture" + Num(i) + ";\n";
        if (uniformBlocks)
            t += "};\n";
    }
    if (lighting)
    {
        t += "struct LightModelParameters {\n";
        t += "    vec4 ambient;\n";
        t += "};\n";
        t += "struct MaterialParameters {\n";
        t += "    vec4 emission;\n";
        t += "    vec4 ambient;\n";
        t += "    vec4 diffuse;\n";
        t += "    vec4 specular;\n";
        t += "    float shininess;\n";
        t += "};\n";
        t += "uniform LightModelParameters _glesLightModel;\n";
        t += "uniform MaterialParameters _glesFrontMaterial;\n";
        if (key.lightCount > 0)
            AppendLightFunctions(t, key);
    }

    t += "\nvoid main()\n";
    t += "{\n";
    t += "    gl_Position = glstate_matrix_mvp * _glesVertex;\n";
    // GL leaves the point size undefined when points are drawn and the shader does not write it.
    if (key.flags & kFFDrawsPoints)
        t += "    gl_PointSize = 1.0;\n";
    if (key.flags & kFFNoVertexColor)
        t += "    vec4 vertexColor = _glesFFColor;\n";
    else
        t += "    vec4 vertexColor = _glesColor;\n";
    if (eyePosition)
        t += "    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n";

    for (int i = 0; i < units; ++i)
    {
        const std::string n = Num(i);
        const std::string matrix = "glstate_matrix_texture" + n;
        if (key.IsCube(i))
        {
            // A cube unit without a matrix of its own has no matrix uniform declared: its
            // coordinates go through unchanged (the identity the matrix would hold).
            if (key.UsesMatrix(i))
                t += "    v_texCoord" + n + " = vec3(" + matrix + " * _glesMultiTexCoord" + n + ");\n";
            else
                t += "    v_texCoord" + n + " = vec3(_glesMultiTexCoord" + n + ");\n";
            // v_texCoord first holds the transformed coordinate, which serves as the normal, and
            // is then overwritten by the reflection. The braces let several cube units each
            // declare their own n.
            if (key.texGenModes[i] == kTexGenCubeReflect)
            {
                t += "{\n";
                t += "    vec3 n = v_texCoord" + n + ".xyz;\n";
                t += "    v_texCoord" + n + " = reflect(eyePosition.xyz * eyePosition.w, n);\n";
                t += "}\n";
            }
        }
        else if (key.texGenModes[i] == kTexGenObjectLinear)
        {
            // All four components are passed on, so the divide by w happens per fragment, after
            // interpolation.
            t += "    v_texGenObjCoord" + n + " = (" + matrix + " * _glesMultiTexCoord" + n + ").xyzw;\n";
        }
        else if (key.UsesMatrix(i))
        {
            // A projected unit divides per vertex: a transformed coordinate of (2, 4, 0, 2)
            // becomes (1, 2).
            t += "    vec4 tmpTexCoord" + n + " = (" + matrix + " * _glesMultiTexCoord" + n + ").xyzw;\n";
            t += "    v_texCoord" + n + " = tmpTexCoord" + n;
            t += key.IsProjected(i) ? ".xy / tmpTexCoord" + n + ".w;\n" : std::string(".xy;\n");
        }
        else
        {
            t += "    v_texCoord" + n + " = _glesMultiTexCoord" + n + ".xy;\n";
        }
    }

    // _glesFogVar is the share of the surface colour that remains: 1 means no fog, 0 full fog. Its
    // alpha is forced to 1, which makes the alpha of _glesFogColorPreMul 0, so the blend in the
    // fragment program changes rgb but keeps alpha.
    switch (key.fogMode)
    {
    // The product is squared before exp2: with x = 0.5 and z = 4 it is 2, then 4, and the factor
    // is 1/16. Mode 2 skips the squaring and reads y, so y = 0.5 and z = 4 give 1/4.
    case 3:
        t += "    float _patchFog = _glesFogParams.x * gl_Position.z;\n";
        t += "    _patchFog = _patchFog * _patchFog;\n";
        t += "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
        t += "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
        break;
    case 2:
        t += "    float _patchFog = _glesFogParams.y * gl_Position.z;\n";
        t += "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
        t += "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
        break;
    case 1:
        // A straight line in z: with params z = -0.1 and w = 1.5, the factor is 1 at depth 5, 0.5
        // at 10 and 0 at 15.
        t += "    _glesFogVar = vec4(clamp (_glesFogParams.z * gl_Position.z + _glesFogParams.w, 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
        t += "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
        break;
    default:
        break;
    }

    if (lighting)
    {
        // Emission and scene ambient do not depend on a light, so they stay even when the key has
        // none. Each light then adds its own clamped share.
        t += std::string("    vec3 color        = ") + MaterialEmission(key) + ".rgb + " + MaterialAmbient(key) +
             ".rgb * _glesLightModel.ambient.rgb;\n";
        if (key.lightCount > 0)
        {
            t += "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            // The key's count may exceed four, but only four sets of light uniforms and type slots
            // exist.
            for (int i = 0; i < std::min<int>(key.lightCount, kFixedFunctionMaxLights); ++i)
            {
                const std::string n = Num(i);
                t += "    LightSourceParameters light" + n + ";\n";
                t += "    light" + n + ".diffuse = orvel_LightColor" + n + ";\n";
                t += "    light" + n + ".position = orvel_LightPosition" + n + ";\n";
                t += "    light" + n + ".spotDirection = orvel_SpotDirection" + n + ".xyz;\n";
                t += "    light" + n + ".atten = orvel_LightAtten" + n + ";\n";
                switch (key.LightType(i))
                {
                case kFFLightSpot:
                    t += "    color += computeSpotLight(light" + n + ", eyePosition, eyeNormal, vertexColor);\n";
                    break;
                case kFFLightDirectional:
                    t += "    color += computeDirLight(light" + n + ", eyeNormal, vertexColor);\n";
                    break;
                case kFFLightPoint:
                    t += "    color += computePointLight(light" + n + ", eyePosition, eyeNormal, vertexColor);\n";
                    break;
                default:
                    break; // an unknown light type contributes nothing
                }
            }
        }
        // Lights do not touch alpha. It comes from the diffuse material, or from the vertex colour
        // when colour material covers diffuse.
        t += std::string("    float alpha = ") + MaterialDiffuse(key) + ".a;\n";
        t += "    v_color = vec4(color, alpha);\n";
    }
    else
    {
        t += "    v_color = vertexColor;\n";
    }
    t += "}\n";
    text = std::move(t);
}

// ---------------------------------------------------------------------------------------------
// Fragment program

namespace
{
enum CombinerMode
{
    kModeRGBA,
    kModeRGB,
    kModeAlpha,
};

// The values are those stored in the combiner word. A value without an entry, such as 5, ends in
// the error branch of AppendCombinerStatement.
enum CombinerOperation
{
    kOpReplace = 0,
    kOpModulate = 1,
    kOpAdd = 2,
    kOpAddSigned = 3,
    kOpSubtract = 4,
    kOpDot3 = 6,
    kOpDot3RGBA = 7,
};

// Unpacks a combiner word: B's source and modifier in the low byte, the operation in the next, A's
// in the third and the scale in the top byte. 0x01010100 reads as scale 1, A = texture, operation
// modulate, B = prev, which gives texture * prev.
struct CombinerWord
{
    uint32_t word;
    int Operation() const { return (word >> 8) & 0xFF; }
    bool HasThreeArguments() const { return (word >> 15) & 1; }
    int SourceA() const { return (word >> 16) & 3; }
    int ModifierA() const { return (word >> 18) & 0x3F; }
    int SourceB() const { return word & 3; }
    int ModifierB() const { return (word >> 2) & 0x3F; }
    // When bit 15 is set, the operation byte holds the third argument and its function instead.
    // 0x01018100 has A = texture, B = prev and C = texture alpha with function 0, so it becomes
    // mix(prev, texture, texture.a).
    int SourceC() const { return (word >> 8) & 3; }
    // The two stored bits map to odd modifiers, so 0 becomes 1 (alpha) and 1 becomes 3 (one minus
    // alpha).
    int ModifierC() const { return 2 * ((word >> 11) & 3) + 1; }
    int ThreeArgumentFunction() const { return (word >> 13) & 3; }
    int Scale() const { return (word >> 24) & 0xFF; }
    // The three-argument test comes first, because in such words the operation bits mean something
    // else.
    bool IsDot3() const
    {
        return !HasThreeArguments() && (Operation() == kOpDot3 || Operation() == kOpDot3RGBA);
    }
};

const char* TypeOf(CombinerMode mode)
{
    return mode == kModeRGBA ? "vec4" : (mode == kModeRGB ? "vec3" : "float");
}

// Writes one operand as a GLSL expression. Modifiers 0 and 1 pick the colour or the alpha, 2 and 3
// the same from one minus the source. Texture with modifier 3 in rgb mode becomes "(vec4(1.0) -
// texture).aaa".
std::string Argument(int source, int modifier, int unit, CombinerMode mode)
{
    std::string a = "(";
    if (modifier == 2 || modifier == 3)
        a += "vec4(1.0) - ";
    switch (source)
    {
    case 0:
        a += "prev";
        break;
    case 1:
        a += "texture";
        break;
    case 2:
        a += "_glesTextureEnvColor" + Num(unit);
        break;
    case 3:
        a += "v_color";
        break;
    default:
        PrintToConsole("Error: Unsupported combiner source %d\n", source);
        a += "vec4(1.0)";
        break;
    }
    a += ")";
    if (modifier == 0 || modifier == 2)
        a += mode == kModeRGBA ? ".rgba" : (mode == kModeRGB ? ".rgb" : ".a");
    else if (modifier == 1 || modifier == 3)
        a += mode == kModeRGBA ? ".aaaa" : (mode == kModeRGB ? ".aaa" : ".a");
    return a;
}

// Appends one assignment to color, restricted by mode to all channels, rgb or alpha. The operands
// are built with the matching swizzle so that both sides have the same type.
void AppendCombinerStatement(std::string& t, CombinerWord combiner, int unit, CombinerMode mode)
{
    if (combiner.IsDot3())
    {
        // A dot product feeds all four channels: never written for alpha alone, always whole.
        if (mode == kModeAlpha)
            return;
        mode = kModeRGBA;
    }
    const char* type = TypeOf(mode);
    const std::string a = Argument(combiner.SourceA(), combiner.ModifierA(), unit, mode);
    const std::string b = Argument(combiner.SourceB(), combiner.ModifierB(), unit, mode);

    std::string expression;
    if (combiner.HasThreeArguments())
    {
        // C is read as a single float in every mode and weights all channels alike.
        const std::string c = Argument(combiner.SourceC(), combiner.ModifierC(), unit, kModeAlpha);
        switch (combiner.ThreeArgumentFunction())
        {
        case 1:
            expression = "(" + a + " * " + c + " + " + b + ")";
            break;
        case 3:
            expression = "(" + a + " * " + c + " - " + b + ")";
            break;
        case 2:
            ORVEL_ERROR("Combiner function not supported by OpenGLES, defaulting to LERP!");
            [[fallthrough]];
        default:
            // B comes first, so a weight of 0 gives B and a weight of 1 gives A.
            expression = "mix(" + b + ", " + a + ", " + c + ")";
            break;
        }
    }
    else
    {
        switch (combiner.Operation())
        {
        case kOpReplace:
            expression = a;
            break;
        case kOpModulate:
            expression = a + " * " + b;
            break;
        case kOpAdd:
            expression = "(" + a + " + " + b + ")";
            break;
        case kOpAddSigned:
            expression = "(" + a + " + " + b + " - " + type + "(0.5))";
            break;
        case kOpSubtract:
            expression = "(" + a + " - " + b + ")";
            break;
        case kOpDot3:
        case kOpDot3RGBA:
        {
            // a and b were built as vec4 above, but the dot product takes only rgb. Subtracting
            // 0.5 and multiplying by 4 treats 0..1 inputs as -1..1 vectors: (1, 0.5, 0.5) with
            // itself gives 4 * 0.25 = 1. Operation 6 takes alpha from A; 7 spreads the dot product
            // over all channels.
            const std::string aRGB = Argument(combiner.SourceA(), combiner.ModifierA(), unit, kModeRGB);
            const std::string bRGB = Argument(combiner.SourceB(), combiner.ModifierB(), unit, kModeRGB);
            const std::string dot = "4.0 * dot(" + aRGB + " - vec3(0.5), " + bRGB + " - vec3(0.5))";
            if (combiner.Operation() == kOpDot3)
                expression = std::string(type) + "(vec3(" + dot + "), " +
                             Argument(combiner.SourceA(), combiner.ModifierA(), unit, kModeAlpha) + ")";
            else
                expression = std::string(type) + "(" + dot + ")";
            break;
        }
        default:
        {
            ORVEL_ERROR("Error: Unsupported combiner operation %d\n", combiner.Operation());
            // A constant of ones keeps the shader compilable after the error is reported.
            expression = std::string(type) + "(1.0)";
            break;
        }
        }
    }

    t += "        color";
    if (mode == kModeRGB)
        t += ".rgb";
    else if (mode == kModeAlpha)
        t += ".a";
    t += " = " + expression;
    // The scale must multiply the whole result, which is why the sums and differences above are
    // wrapped in parentheses.
    if (combiner.Scale() != 1)
        t += " * float(" + Num(combiner.Scale()) + ".0)";
    t += ";\n";
}

// Gives the inverse of the compare function, since the shader tests for failure. Function 5 passes
// when alpha is greater, so it discards on <=: with a reference of 0.5, an alpha of 0.5 is
// dropped. Function 1 has no operator and is handled by the caller.
const char* DiscardOperator(int function)
{
    switch (function)
    {
    case 2: return ">=";
    case 3: return "!=";
    case 4: return ">";
    case 5: return "<=";
    case 6: return "==";
    case 7: return "<";
    default: return nullptr;
    }
}
} // namespace

// color starts as the interpolated vertex colour and passes through the units in order, so with no
// units it goes straight to fog and output. Fog follows the combiners, and the alpha test reads
// the combined alpha.
void GenerateFixedFunctionFragmentProgram(std::string& text, const FixedFunctionKey& key, int glslVersion)
{
    const bool v300 = glslVersion > 299;
    const char* in = v300 ? "in " : "varying ";
    const char* output = v300 ? "_glesFragColor" : "gl_FragColor";
    const int units = UnitsCompared(key);
    const bool alphaTest = key.alphaTestFunc != 0 && key.alphaTestFunc != 8;

    std::string t;
    t.reserve(2048);
    if (v300)
        t += "#version " + Num(glslVersion) + " es\n";
    t += std::string(in) + "lowp vec4 v_color;\n";
    if (alphaTest)
        t += "uniform lowp float _glesAlphaTestReference;\n";
    if (key.fogMode > 0)
    {
        t += std::string(in) + "lowp vec4 _glesFogColorPreMul;\n";
        t += std::string(in) + "lowp vec4 _glesFogVar;\n";
    }
    for (int i = 0; i < units; ++i)
    {
        const std::string n = Num(i);
        if (key.IsCube(i))
            t += std::string(in) + "highp vec3 v_texCoord" + n + ";\n";
        else if (key.texGenModes[i] == kTexGenObjectLinear)
            t += std::string(in) + "highp vec4 v_texGenObjCoord" + n + ";\n";
        else
            t += std::string(in) + "mediump vec2 v_texCoord" + n + ";\n";
        t += std::string(key.IsCube(i) ? "uniform samplerCube u_sampler" : "uniform sampler2D u_sampler") + n + ";\n";
        t += "uniform lowp vec4 _glesTextureEnvColor" + n + ";\n";
    }
    if (v300)
        t += "out lowp vec4 _glesFragColor;\n";

    t += "\nvoid main()\n";
    t += "{\n";
    t += "    lowp vec4 color = v_color;\n";
    for (int i = 0; i < units; ++i)
    {
        // Declares a local under the name an ordinary unit's varying would have, so the sampling
        // line below is the same for each unit.
        if (!key.IsCube(i) && key.texGenModes[i] == kTexGenObjectLinear)
        {
            const std::string n = Num(i);
            t += "\thighp vec2 v_texCoord" + n + " = v_texGenObjCoord" + n + ".xy / v_texGenObjCoord" + n + ".w;\n";
        }
    }
    for (int j = 0; j < units; ++j)
    {
        const std::string n = Num(j);
        // The ES 3.0 function has the same name as the local that receives its result. The local's
        // scope starts after its initialiser, and the braces around each combiner end it, so the
        // next unit can call the function again.
        const char* sample = v300 ? "texture" : (key.IsCube(j) ? "textureCube" : "texture2D");
        t += "    {\n        /* Combiner " + n + " */\n";
        t += std::string("        lowp vec4 texture = ") + sample + "(u_sampler" + n + ", v_texCoord" + n + ");\n";
        // prev is a copy taken before this unit writes anything, so the alpha statement still sees
        // the previous stage after the rgb statement has changed color.
        t += std::string("        lowp vec4 prev = ") + (j == 0 ? "v_color" : "color") + ";\n";
        const CombinerWord colorWord{uint32_t(key.colorCombiners[j])};
        const CombinerWord alphaWord{uint32_t(key.alphaCombiners[j])};
        if (colorWord.word == alphaWord.word)
        {
            AppendCombinerStatement(t, alphaWord, j, kModeRGBA);
        }
        else
        {
            // Colour goes first: a dot-product colour word writes all four channels, and the alpha
            // statement may then replace the fourth.
            AppendCombinerStatement(t, colorWord, j, kModeRGB);
            AppendCombinerStatement(t, alphaWord, j, kModeAlpha);
        }
        t += "    }\n";
    }
    if (key.fogMode > 0)
        t += std::string("    ") + output + " = color * _glesFogVar + _glesFogColorPreMul;\n";
    else
        t += std::string("    ") + output + " = color;\n";
    if (alphaTest)
    {
        // Function 1 lets no fragment through, so the discard is unconditional and needs no
        // reference value.
        if (key.alphaTestFunc == 1)
        {
            t += "        discard;\n";
        }
        else if (const char* op = DiscardOperator(key.alphaTestFunc))
        {
            t += std::string("    if (color.a ") + op + "_glesAlphaTestReference)\n";
            t += "        discard;\n";
        }
    }
    t += "}\n";
    text = std::move(t);
}
