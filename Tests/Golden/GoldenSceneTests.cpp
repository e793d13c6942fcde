// Small fixed scenes rendered headless through the engine's camera loop on the OpenGL ES 3.0 and
// 2.0 devices, each twice (the two frames must be the same to the byte), and compared with the
// reference of the scene and device kept beside this file.
#include <gtest/gtest.h>

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/Meshes/LightVolumeMeshes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshLod.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/Bindings/GLBindings.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/TrailRenderer.h"
#include "Runtime/Rendering/ShadowMap.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/MatrixStack.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Particles/WindSources.h"
#include "Platform/Procedural/ProceduralGraph.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Procedural/SubstanceArchive.h"
#include "Tests/Golden/GoldenImage.h"
#include "Tests/Golden/GoldenRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// An unlit colour blended over what is behind it, in the transparent queue: the scenes' see-through
// quads, whose overlaps show the order they were drawn in.
constexpr const char* kTransparentColourShader = R"(Shader "Golden/Transparent Colour" {
    Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
        Pass {
            ZWrite Off
            Blend SrcAlpha OneMinusSrcAlpha
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main() { gl_FragColor = _Color; }
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform lowp vec4 _Color;
void main() { fragColor = _Color; }
#endif
"
                }
            }
        }
    }
})";

// The same colour drawn opaque, in the geometry queue.
std::string OpaqueColourShader()
{
    std::string text = kTransparentColourShader;
    const auto replace = [&](const std::string& from, const std::string& to) { text.replace(text.find(from), from.size(), to); };
    replace("Golden/Transparent Colour", "Golden/Opaque Colour");
    replace(R"("Queue" = "Transparent" "RenderType" = "Transparent")", R"("Queue" = "Geometry" "RenderType" = "Opaque")");
    replace("ZWrite Off\n            Blend SrcAlpha OneMinusSrcAlpha\n", "");
    return text;
}

// One program text for both devices: the body is written once with these words, which each
// device's prefix defines.
std::string BothDevicesProgram(const std::string& keywords, const std::string& body)
{
    const std::string defines = [&] {
        std::string lines;
        size_t at = 0;
        while ((at = keywords.find('"', at)) != std::string::npos)
        {
            const size_t end = keywords.find('"', at + 1);
            lines += "#define " + keywords.substr(at + 1, end - at - 1) + "\n";
            at = end + 1;
        }
        return lines;
    }();
    const std::string keywordLine = keywords.empty() ? "" : "Keywords { " + keywords + " } ";
    // The words go inside the body's own sections: the device splits a text at its first
    // "#ifdef VERTEX" and "#ifdef FRAGMENT".
    const auto withPrefixes = [&](const std::string& vertexPrefix, const std::string& fragmentPrefix) {
        std::string text = body;
        const auto insertAfter = [&](const std::string& marker, const std::string& lines) {
            const size_t at = text.find(marker);
            if (at != std::string::npos)
                text.insert(at + marker.size(), lines);
        };
        insertAfter("#ifdef VERTEX\n", vertexPrefix);
        insertAfter("#ifdef FRAGMENT\n", fragmentPrefix);
        return text;
    };
    const std::string gles2 = withPrefixes("#define IN attribute\n#define OUT varying\n",
                                           "#ifdef SHADOWS_NATIVE\n#extension GL_EXT_shadow_samplers : enable\n"
                                           "#define SHADOW2D shadow2DEXT\n#endif\n#define IN varying\n"
                                           "#define TEX2D texture2D\n#define FRAG_COLOR gl_FragColor\n");
    const std::string gles3 = withPrefixes("#define IN in\n#define OUT out\n",
                                           "#define SHADOW2D texture\n#define IN in\n#define TEX2D texture\n"
                                           "out lowp vec4 fragColor;\n#define FRAG_COLOR fragColor\n");
    return "SubProgram \"gles \" { " + keywordLine + "\"!!GLES\n" + defines + gles2 + "\" } SubProgram \"gles3\" { " +
           keywordLine + "\"!!GLES3#version 300 es\n" + defines + gles3 + "\" } ";
}

// A caster that writes its biased depth, and a receiver that shows only its shadow attenuation:
// white where lit, 1 - strength (black at full strength) where shadowed; white without shadows.
std::string ShadowTestShader()
{
    const std::string casterBody = R"(#ifdef VERTEX
IN vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 orvel_LightShadowBias;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
}
#endif
#ifdef FRAGMENT
void main() { FRAG_COLOR = vec4(0.0); }
#endif
)";
    const std::string receiverBody = R"(#ifdef VERTEX
IN vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_DEPTH
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
OUT highp vec4 shadowCoord;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_DEPTH
    shadowCoord = _World2Shadow * (_Object2World * _glesVertex);
#endif
}
#endif
#ifdef FRAGMENT
#ifdef SHADOWS_DEPTH
uniform highp vec4 _LightShadowData;
IN highp vec4 shadowCoord;
#ifdef SHADOWS_NATIVE
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#endif
void main()
{
    lowp float attenuation = 1.0;
#ifdef SHADOWS_DEPTH
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_NATIVE
    lowp float lit = SHADOW2D(_ShadowMapTexture, coord);
#else
    lowp float lit = coord.z <= TEX2D(_ShadowMapTexture, coord.xy).r ? 1.0 : 0.0;
#endif
    attenuation = mix(_LightShadowData.x, 1.0, lit);
#endif
    FRAG_COLOR = vec4(attenuation, attenuation, attenuation, 1.0);
}
#endif
)";
    return "Shader \"Test/Shadow Attenuation\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } "
           "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Program \"vp\" { " +
           BothDevicesProgram("", receiverBody) + BothDevicesProgram("\"SHADOWS_DEPTH\"", receiverBody) +
           BothDevicesProgram("\"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\"", receiverBody) +
           "} } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } ZWrite On ZTest LEqual Program \"vp\" { " +
           BothDevicesProgram("", casterBody) + "} } } }";
}


// A shader that draws a texture onto a quad through a fragment part of its own: the quad's
// position through the matrices, its first texture coordinate as "uv".
std::string TextureQuadShader(const std::string& name, const std::string& fragment)
{
    const std::string body = R"(#ifdef VERTEX
IN vec4 _glesVertex;
IN vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
OUT highp vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" + fragment + "#endif\n";
    return "Shader \"" + name + "\" { Properties { _MainTex (\"Source\", 2D) = \"white\" {} } SubShader { Pass { " +
           "ZTest Always Cull Off ZWrite Off Program \"vp\" { " + BothDevicesProgram("", body) + "} } } }";
}

// Draws a depth texture's red channel (the stored depth, 0..1) as RGBA8 in the usual encoding:
// dot(rgba, (1, 1/255, 1/65025, 1/16581375)) gives the depth back to well under 1/65025.
std::string DepthReadbackShader()
{
    return TextureQuadShader("Test/Depth Readback", R"(uniform highp sampler2D _MainTex;
IN highp vec2 uv;
void main()
{
    highp float depth = min(TEX2D(_MainTex, uv).r, 0.99999);
    highp vec4 encoded = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * depth);
    encoded -= encoded.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    FRAG_COLOR = encoded;
}
)");
}

// The light-volume meshes the deferred loop draws, by name, in order; each is drawn as the engine
// draws them.
std::vector<std::string> s_VolumeDraws;
void RecordAndDrawLightVolume(Object& object, const VertexChannelBindings& channels, const Matrix4x4f& matrix)
{
    Mesh& mesh = static_cast<Mesh&>(object);
    s_VolumeDraws.push_back(mesh.GetName());
    DrawMeshNow(channels, mesh, matrix, -1, 1);
}

// The largest difference of a colour channel between two frames of the same size, and the mean.
struct FrameDifference
{
    int largest = 0;
    double mean = 0.0;
};
FrameDifference DifferenceOf(const GoldenImage& a, const GoldenImage& b)
{
    FrameDifference result;
    long total = 0;
    for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
    {
        if (i % 4 == 3)
            continue;
        const int d = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        result.largest = std::max(result.largest, d);
        total += d;
    }
    result.mean = a.rgba.empty() ? 0.0 : double(total) / double(a.rgba.size() / 4 * 3);
    return result;
}

class GoldenEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { StartGoldenEngineObjects(); }
    void TearDown() override { StopGoldenEngineObjects(); }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new GoldenEnvironment);

class GoldenSceneTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        std::string error;
        ASSERT_TRUE(m_Renderer.Begin(GetParam(), &error)) << error;
        // The engine's own shaders by name, as the player's script mapper holds them: fallbacks
        // ("Diffuse" falls back to "VertexLit") are found there.
        // A shader finds its fallback as it is parsed, so those that name one come last.
        m_Mapper = &NewAsset<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        for (const bool withFallback : {false, true})
            for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
            {
                const std::string_view text(source.text, source.length);
                if ((text.find("Fallback \"") != std::string_view::npos) != withFallback)
                    continue;
                Shader& shader = NewAsset<Shader>();
                shader.SetScript(std::string(text), false);
                m_Mapper->AddShader(&shader, shader.GetName());
            }
    }
    void TearDown() override
    {
        if (m_TerrainModuleStarted)
        {
            if (Object* object = Object::IDToPointer(m_TerrainObject))
                DestroyObjectChecked(object);
            StopTerrainModule();
        }
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        CleanupShadowBlurMaterials();
        for (int i = 0; i < kLightVolumeMeshCount; ++i)
            SetLightVolumeMeshForTests(i, nullptr);
        RegisterLightVolumeMeshDrawing();
        s_VolumeDraws.clear();
        CleanupPrePassRenderLoop();
        // The materials the deferred camera's drawing makes on first use: the one light volumes are
        // marked with, and the blit's.
        Object::DestroySingleObject(Material::GetDefault());
        if (Material* blit = GetBlitMaterial())
            Object::DestroySingleObject(blit);
        GetGlobalShaderKeywords() = ShaderKeywordSet();
        for (int id : m_Assets)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        m_Renderer.End();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a scene left objects alive";
    }

    GameObject& NewGameObject(const char* name, std::initializer_list<int> componentClassIDs)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, componentClassIDs);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }

    Camera& NewCamera(const ColorRGBAf& background, const Vector3f& position)
    {
        GameObject& gameObject = NewGameObject("Camera", {Camera::kClassID});
        gameObject.GetTransformPtr()->SetPosition(position);
        Camera& camera = *static_cast<Camera*>(gameObject.GetComponentAtIndex(1));
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(background);
        return camera;
    }

    template <class T>
    T& NewAsset()
    {
        T* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Assets.push_back(object->GetInstanceID());
        return *object;
    }

    Shader& NewShader(const std::string& text)
    {
        Shader& shader = NewAsset<Shader>();
        shader.SetScript(text, false);
        return shader;
    }
    Shader& BuiltinShader(const char* name)
    {
        Shader* shader = m_Mapper->FindShader(name);
        EXPECT_NE(shader, nullptr) << "no built-in shader " << name;
        return shader != nullptr ? *shader : NewShader("");
    }

    // The source of a built-in shader by its name ("" when there is none).
    static std::string BuiltinShaderText(const char* name)
    {
        const std::string header = std::string("Shader \"") + name + "\"";
        for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
        {
            const std::string_view text(source.text, source.length);
            if (text.find(header) != std::string_view::npos)
                return std::string(text);
        }
        return std::string();
    }
    // The shader source without its passes of the given light modes (each "Pass { ... }" block
    // whose tags name one of them).
    static std::string WithoutPasses(const std::string& text, std::initializer_list<const char*> lightModes)
    {
        std::string out;
        size_t from = 0;
        for (size_t at = text.find("Pass {"); at != std::string::npos; at = text.find("Pass {", at + 1))
        {
            size_t end = text.find('{', at);
            for (int depth = 0; end < text.size(); ++end)
                if (text[end] == '{')
                    ++depth;
                else if (text[end] == '}' && --depth == 0)
                    break;
            const std::string block = text.substr(at, end + 1 - at);
            bool drop = false;
            for (const char* mode : lightModes)
                drop = drop || block.find(std::string("\"LightMode\" = \"") + mode + "\"") != std::string::npos;
            if (!drop)
                continue;
            out.append(text, from, at - from);
            from = end + 1;
            at = end;
        }
        out.append(text, from, std::string::npos);
        return out;
    }

    Material& NewMaterial(Shader& shader, const ColorRGBAf& colour)
    {
        Material* material = Material::CreateWithShader(&shader, 0);
        m_Assets.push_back(material->GetInstanceID());
        material->SetColor(FastPropertyName("_Color").index, colour);
        return *material;
    }

    Mesh& NewPrimitiveMesh(PrimitiveMeshShape shape)
    {
        Mesh& mesh = NewAsset<Mesh>();
        EXPECT_TRUE(AssignPrimitiveMeshData(mesh, MakePrimitiveMeshData(shape)));
        return mesh;
    }

    GameObject& NewRenderer(const char* name, Mesh& mesh, Material& material, const Vector3f& position,
                            const Quaternionf& rotation = Quaternionf::identity(), float scale = 1.0f)
    {
        GameObject& gameObject = NewGameObject(name, {MeshFilter::kClassID, MeshRenderer::kClassID});
        gameObject.GetTransformPtr()->SetPositionAndRotation(position, rotation);
        gameObject.GetTransformPtr()->SetLocalScale(Vector3f(scale, scale, scale));
        static_cast<MeshFilter*>(gameObject.GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(&mesh));
        auto* renderer = static_cast<MeshRenderer*>(gameObject.GetComponentExactClassID(MeshRenderer::kClassID));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(&material), 0);
        return gameObject;
    }

    GameObject& NewLight(LightType type, const ColorRGBAf& colour, float intensity, const Vector3f& position,
                         const Quaternionf& rotation, float range = 10.0f)
    {
        GameObject& gameObject = NewGameObject("Light", {Light::kClassID});
        gameObject.GetTransformPtr()->SetPositionAndRotation(position, rotation);
        auto* light = static_cast<Light*>(gameObject.GetComponentExactClassID(Light::kClassID));
        light->SetType(type);
        light->SetColor(colour);
        light->SetIntensity(intensity);
        light->SetRange(range);
        return gameObject;
    }

    // One quality level with shadows (0 off, 1 hard, 2 soft), its projection (0 close fit, 1 stable
    // fit), distance and map resolution (3 the full size).
    void UseShadowQuality(int shadows, int projection, float distance, int resolution = 3)
    {
        auto& settings = NewAsset<QualitySettings>();
        settings.Reset();
        std::vector<QualitySetting> levels(1);
        levels[0].shadows = shadows;
        levels[0].shadowProjection = projection;
        levels[0].shadowDistance = distance;
        // The full map size: at lower levels a 128-pixel frame gets a map of a few texels per metre.
        levels[0].shadowResolution = resolution;
        levels[0].pixelLightCount = 4;
        settings.SetQualitySettings(levels);
        SetManagerInContext(ManagerContext::kQualitySettings, &settings);
    }

    // A floor with a cube on it under a hard-shadowed directional light, all drawn with material.
    Light& BuildShadowScene(Material& material, const Quaternionf& lightRotation)
    {
        // Steeply from above, so that the floor behind the cube shows.
        Camera& camera = NewCamera(ColorRGBAf(0.2f, 0.2f, 0.5f, 1.0f), Vector3f(0.0f, 8.0f, -1.0f));
        camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(1.3f, 0.0f, 0.0f)));
        camera.SetRenderingPath(kRenderPathForward);
        m_Camera = &camera;
        m_Floor = &NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), material, Vector3f(0.0f, 0.0f, 0.0f),
                               Quaternionf::identity(), 0.6f);
        NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), material, Vector3f(0.0f, 0.5f, 0.0f));
        GameObject& lightObject = NewLight(kLightDirectional, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.5f,
                                           Vector3f(0.0f, 5.0f, 0.0f), lightRotation);
        Light& light = *static_cast<Light*>(lightObject.GetComponentExactClassID(Light::kClassID));
        light.SetShadows(1);
        return light;
    }

    // The frame's pixel (0..255 grey, red channel) where a world point shows.
    static int PixelAt(const GoldenImage& image, Camera& camera, const Vector3f& world)
    {
        const Vector3f screen = camera.WorldToScreenPoint(world);
        const int x = static_cast<int>(screen.x);
        const int y = kGoldenHeight - 1 - static_cast<int>(screen.y); // images are kept top row first
        return image.rgba[(static_cast<size_t>(y) * kGoldenWidth + x) * 4];
    }

    // The lit scenes: a grey floor with a cube, a sphere and a capsule on it, seen from above and in
    // front, under a dim warm directional light from the upper left and two coloured point lights
    // near the floor, red on the left and blue on the right. All drawn with the built-in Diffuse
    // shader, through the camera's rendering path.
    void BuildLitScene(int renderingPath)
    {
        Camera& camera = NewCamera(ColorRGBAf(0.05f, 0.05f, 0.08f, 1.0f), Vector3f(0.0f, 3.5f, -6.0f));
        camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.5f, 0.0f, 0.0f)));
        camera.SetRenderingPath(renderingPath);
        Shader& diffuse = BuiltinShader("Diffuse");
        Material& grey = NewMaterial(diffuse, ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f));
        Material& white = NewMaterial(diffuse, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), grey, Vector3f(0.0f, 0.0f, 0.0f),
                    Quaternionf::identity(), 0.6f);
        NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), white, Vector3f(-1.3f, 0.5f, 0.0f),
                    EulerToQuaternion(Vector3f(0.0f, 0.6f, 0.0f)));
        NewRenderer("Sphere", NewPrimitiveMesh(PrimitiveMeshShape::kSphere), white, Vector3f(1.3f, 0.6f, 0.2f),
                    Quaternionf::identity(), 1.2f);
        NewRenderer("Capsule", NewPrimitiveMesh(PrimitiveMeshShape::kCapsule), white, Vector3f(0.0f, 1.0f, 1.6f));
        NewLight(kLightDirectional, ColorRGBAf(1.0f, 0.9f, 0.75f, 1.0f), 0.4f, Vector3f(0.0f, 5.0f, 0.0f),
                 EulerToQuaternion(Vector3f(0.9f, 0.6f, 0.0f)));
        NewLight(kLightPoint, ColorRGBAf(1.0f, 0.15f, 0.1f, 1.0f), 1.0f, Vector3f(-2.2f, 0.8f, -1.2f),
                 Quaternionf::identity(), 4.0f);
        NewLight(kLightPoint, ColorRGBAf(0.1f, 0.3f, 1.0f, 1.0f), 1.0f, Vector3f(2.2f, 0.8f, -1.0f),
                 Quaternionf::identity(), 4.0f);
    }

    // The light-volume meshes of the deferred loop, made as the data builder makes the built-in ones
    // (the scenes run without the built-in resource file).
    void UseLightVolumeMeshes()
    {
        const PrimitiveMeshData data[kLightVolumeMeshCount] = {MakeIcosahedronMeshData(),
                                                               MakeIcosphereMeshData(kIcosphereSubdivisions),
                                                               MakePyramidMeshData()};
        for (int i = 0; i < kLightVolumeMeshCount; ++i)
        {
            Mesh& mesh = NewAsset<Mesh>();
            EXPECT_TRUE(AssignPrimitiveMeshData(mesh, data[i]));
            mesh.SetName(kLightVolumeMeshNames[i]);
            SetLightVolumeMeshForTests(i, &mesh);
        }
        PrePassMeshCalls calls;
        calls.drawMesh = &RecordAndDrawLightVolume;
        calls.enclosedRadius = &LightVolumeMeshEnclosedRadius;
        SetPrePassMeshCalls(&calls);
    }

    // A size x size texture with mip maps whose pixels (rows from the bottom) the function gives.
    template <class PixelAt>
    Texture2D& NewPatternTexture(int size, PixelAt pixelAt)
    {
        Texture2D& texture = NewAsset<Texture2D>();
        texture.Reset();
        texture.InitTexture(size, size, kTexFormatRGBA32, Texture2D::kMipMapFlag);
        std::vector<ColorRGBA32> pixels(size_t(size) * size_t(size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels[size_t(y) * size_t(size) + size_t(x)] = pixelAt(x, y);
        texture.SetPixels32(0, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size());
        texture.UpdateImageData();
        return texture;
    }
    // The terrain's heights on a grid of 16 x 2^levels + 1 samples a side: heightAt(u, v) in 0..1
    // over the terrain's 0..1 square, scaled by scale (the spacing of the samples, the full height).
    template <class HeightAt>
    static void SetTerrainHeights(TerrainData& data, int levels, const Vector3f& scale, HeightAt heightAt)
    {
        const int samples = 16 * (1 << levels) + 1;
        std::vector<int16_t> heights(size_t(samples) * size_t(samples));
        for (int x = 0; x < samples; ++x)
            for (int z = 0; z < samples; ++z)
                heights[size_t(x) * size_t(samples) + size_t(z)] =
                    int16_t(heightAt(float(x) / float(samples - 1), float(z) / float(samples - 1)) * Heightmap::kMaxHeight);
        EXPECT_TRUE(data.GetHeightmap().SetHeights(levels, scale, heights));
    }
    // A splat layer of a 16 x 16 checker of two shades of colour (the shades show the tiling).
    void AddCheckerSplatLayer(SplatDatabase& splats, const uint8_t colour[3], float tileSize)
    {
        Texture2D& layer = NewPatternTexture(16, [&](int x, int y) {
            const int shade = (x / 4 + y / 4) % 2 == 0 ? 20 : -20;
            const auto channel = [&](int c) { return uint8_t(std::clamp(int(colour[c]) + shade, 0, 255)); };
            return ColorRGBA32(channel(0), channel(1), channel(2), 255);
        });
        SplatPrototype prototype;
        prototype.texture = PPtr<Texture2D>(&layer);
        prototype.tileSize = Vector2f(tileSize, tileSize);
        splats.GetSplatPrototypes().push_back(prototype);
    }
    // The terrain module for this scene alone: started here, and stopped at the scene's end once
    // the terrain made by NewTerrainObject left it.
    void StartTerrainScene()
    {
        StartTerrainModule();
        m_TerrainModuleStarted = true;
    }
    // A terrain component drawing data with the built-in "Nature/Terrain/Diffuse" shader.
    Terrain& NewTerrainObject(TerrainData& data)
    {
        Material& material = *Material::CreateWithShader(&BuiltinShader("Nature/Terrain/Diffuse"), 0);
        m_Assets.push_back(material.GetInstanceID());
        GameObject& object = NewGameObject("Terrain", {});
        m_TerrainObject = object.GetInstanceID();
        auto* terrain = static_cast<Terrain*>(AddComponent(object, Terrain::kClassID));
        EXPECT_NE(terrain, nullptr);
        terrain->SetMaterialTemplate(&material);
        terrain->SetPixelError(1.0f);
        terrain->SetBasemapDistance(100.0f);
        terrain->SetTerrainData(&data);
        return *terrain;
    }

    // Renders the scene twice, requires the same pixels both times, and checks the frame against
    // the reference <scene>-<device>.png.
    void ExpectMatchesReference(const std::string& scene, const GoldenTolerance& tolerance)
    {
        const GoldenImage first = m_Renderer.RenderFrame();
        const GoldenImage second = m_Renderer.RenderFrame();
        ASSERT_FALSE(first.rgba.empty()) << "the frame could not be read back";
        EXPECT_TRUE(first.rgba == second.rgba) << scene << ": two renders of the same scene differ";
        EXPECT_TRUE(MatchesGoldenReference(scene + "-" + GoldenDeviceName(GetParam()), first, tolerance,
                                           DefaultGoldenFolders(), IsGoldenUpdateRequested()));
    }

    // One frame, with the text of what it reported while rendering.
    GoldenImage RenderFrameCapturingReports(std::string& reported)
    {
        CapturedReports reports;
        GoldenImage frame = m_Renderer.RenderFrame();
        reported = reports.Text();
        return frame;
    }

    GoldenRenderer m_Renderer;
    ScriptMapper* m_Mapper = nullptr;
    Camera* m_Camera = nullptr;
    GameObject* m_Floor = nullptr;
    std::vector<int> m_GameObjects;
    std::vector<int> m_Assets; // shaders, materials and meshes, destroyed after the game objects
    int m_ObjectCountAtStart = 0;
    bool m_TerrainModuleStarted = false;
    int m_TerrainObject = 0;
};

// A monitor: an off-screen camera draws an orange cube under a cube-mapped sky (its Skybox
// component's material of the built-in "Skybox/Cubemap" shader over a cube map whose six faces
// are six plain colours) into a 64 x 48 render texture, and the on-screen camera shows that
// texture on a quad of the built-in "Unlit/Texture" shader. The feed camera looks up and to the
// right, so that the corner of the +X (red), +Y (green) and +Z (blue) faces shows behind the cube;
// its viewport and aspect are the texture's, not the window's.
TEST_P(GoldenSceneTest, ARenderTextureMonitorShowsACubeMappedSky)
{
    Cubemap& sky = NewAsset<Cubemap>();
    ASSERT_TRUE(sky.InitTexture(8, 8, kTexFormatRGBA32));
    const uint8_t faces[6][4] = {{230, 40, 40, 255}, {40, 200, 200, 255}, {40, 200, 60, 255},
                                 {200, 40, 200, 255}, {40, 60, 230, 255}, {220, 220, 40, 255}};
    for (int face = 0; face < 6; ++face)
        for (int texel = 0; texel < 64; ++texel)
            std::memcpy(sky.GetFaceData(face) + texel * 4, faces[face], 4);
    sky.Apply(false, false);
    Material& skyMaterial = NewMaterial(BuiltinShader("Skybox/Cubemap"), ColorRGBAf(1, 1, 1, 1));
    skyMaterial.SetTexture(FastPropertyName("_Tex").index, &sky);
    skyMaterial.SetColor(FastPropertyName("_Tint").index, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));

    RenderTexture& feed = NewAsset<RenderTexture>();
    feed.Reset();
    feed.SetWidth(64);
    feed.SetHeight(48);
    feed.SetDepthFormat(kDepthFormat16);
    feed.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);

    GameObject& feedObject = NewGameObject("Feed", {Camera::kClassID, Skybox::kClassID});
    feedObject.GetTransformPtr()->SetPositionAndRotation(Vector3f(0.0f, 0.0f, -20.0f), EulerToQuaternion(Vector3f(-0.35f, 0.5f, 0.0f)));
    auto* feedCamera = static_cast<Camera*>(feedObject.GetComponentExactClassID(Camera::kClassID));
    feedCamera->SetClearFlags(kCameraClearSkybox);
    feedCamera->SetTargetTexture(PPtr<RenderTexture>(feed.GetInstanceID()));
    static_cast<Skybox*>(feedObject.GetComponentExactClassID(Skybox::kClassID))->SetMaterial(&skyMaterial);
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), NewMaterial(NewShader(OpaqueColourShader()), ColorRGBAf(0.9f, 0.6f, 0.2f, 1.0f)),
                Vector3f(1.4f, 0.8f, -16.0f), EulerToQuaternion(Vector3f(0.3f, 0.4f, 0.0f)));

    // The screen: the built-in quad, 2 wide and 1.5 high, shows the feed upright.
    NewCamera(ColorRGBAf(0.1f, 0.1f, 0.12f, 1.0f), Vector3f(0.0f, 0.0f, -2.0f));
    Material& screen = NewMaterial(BuiltinShader("Unlit/Texture"), ColorRGBAf(1, 1, 1, 1));
    screen.SetTexture(FastPropertyName("_MainTex").index, &feed);
    GameObject& quad = NewRenderer("Screen", NewPrimitiveMesh(PrimitiveMeshShape::kQuad), screen, Vector3f(0.0f, 0.0f, 0.0f));
    quad.GetTransformPtr()->SetLocalScale(Vector3f(2.0f, 1.5f, 1.0f));
    quad.SetLayer(0);

    ExpectMatchesReference("render-texture-monitor", {2, 8});
    EXPECT_EQ(feedCamera->GetScreenViewportRect(false).width, 64.0f) << "the feed's viewport is its texture's";
    EXPECT_EQ(feedCamera->GetScreenViewportRect(false).height, 48.0f);
}

// The floor's reflection as the stage's planar reflection makes it: a hidden camera renders the
// scene mirrored in the floor's plane (through the floor's clip-plane offset, with an oblique near
// plane just above the surface) into a render texture with the winding reverted, and the floor's
// "FX/Reflective Floor" material looks the texture up where the viewer's projection puts each of
// its points. The lit cube above the floor shows three shades, and so does its mirror image below
// the floor line: a reflection drawn with the wrong winding shows the cube's far faces, a wrong
// mirror or projection matrix moves it off the floor.
TEST_P(GoldenSceneTest, AFloorReflectsTheLitCubeAboveIt)
{
    constexpr int kFloorLayer = 14;
    constexpr float kClipPlaneOffset = 0.07f;
    Camera& viewer = NewCamera(ColorRGBAf(0.25f, 0.3f, 0.45f, 1.0f), Vector3f(0.0f, 2.0f, -5.0f));
    viewer.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.3f, 0.0f, 0.0f)));
    viewer.SetCullingMask(~0u);
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f)),
                Vector3f(0.0f, 1.0f, 0.0f), EulerToQuaternion(Vector3f(0.5f, 0.6f, 0.0f)));
    NewLight(kLightDirectional, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.6f, Vector3f(0.0f, 5.0f, 0.0f),
             EulerToQuaternion(Vector3f(0.6f, 0.4f, 0.0f)));
    Material& mirror = NewMaterial(BuiltinShader("FX/Reflective Floor"), ColorRGBAf(0.16f, 0.16f, 0.2f, 0.75f));
    GameObject& floor = NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), mirror, Vector3f(0.0f, 0.0f, 0.0f));
    floor.SetLayer(kFloorLayer);

    RenderTexture& reflection = NewAsset<RenderTexture>();
    reflection.Reset();
    reflection.SetWidth(128);
    reflection.SetHeight(128);
    reflection.SetDepthFormat(kDepthFormat16);
    reflection.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    Camera& mirrored = NewCamera(ColorRGBAf(0.25f, 0.3f, 0.45f, 1.0f), Vector3f(0.0f, -2.0f, -5.0f));
    mirrored.SetTargetTexture(PPtr<RenderTexture>(reflection.GetInstanceID()));
    mirrored.SetCullingMask(~(1u << kFloorLayer));

    // The mirror in the plane y = offset (normal up): rows (1 0 0 0), (0 -1 0 2 offset), (0 0 1 0).
    const Vector3f normal(0.0f, 1.0f, 0.0f);
    Matrix4x4f mirror4 = Matrix4x4f::identity();
    mirror4.Get(1, 1) = -1.0f;
    mirror4.Get(1, 3) = 2.0f * kClipPlaneOffset;
    const Matrix4x4f viewerView = viewer.GetWorldToCameraMatrix();
    const Matrix4x4f view = viewerView * mirror4;
    mirrored.SetWorldToCameraMatrix(view);
    // The clip plane in the mirrored camera's space, just above the floor, and the near plane of
    // the viewer's projection turned onto it.
    const Vector3f onPlane = view.MultiplyPoint3(normal * kClipPlaneOffset);
    Vector3f planeNormal = view.MultiplyVector3(normal);
    planeNormal = planeNormal / Magnitude(planeNormal);
    const float clip[4] = {planeNormal.x, planeNormal.y, planeNormal.z, -Dot(onPlane, planeNormal)};
    Matrix4x4f projection = viewer.GetProjectionMatrix();
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    const auto sign = [](float a) { return a > 0.0f ? 1.0f : (a < 0.0f ? -1.0f : 0.0f); };
    const float corner[4] = {sign(clip[0]), sign(clip[1]), 1.0f, 1.0f};
    float q[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            q[r] += inverse.Get(r, c) * corner[c];
    const float scale = 2.0f / (clip[0] * q[0] + clip[1] * q[1] + clip[2] * q[2] + clip[3] * q[3]);
    for (int c = 0; c < 4; ++c)
        projection.Get(2, c) = clip[c] * scale - projection.Get(3, c);
    mirrored.SetProjectionMatrix(projection);

    // The reflection's frame: the mirrored camera alone, the winding reverted.
    viewer.SetEnabled(false);
    m_Renderer.Device().SetUserBackfaceMode(true);
    m_Renderer.RenderFrame();
    m_Renderer.Device().SetUserBackfaceMode(false);
    mirrored.SetEnabled(false);
    viewer.SetEnabled(true);

    // The floor's lookup: [0.5 scale and offset] x the viewer's projection x its view x the floor's
    // unscaled local-to-world matrix.
    Matrix4x4f toTexture;
    toTexture.SetTRS(Vector3f(0.5f, 0.5f, 0.5f), Quaternionf::identity(), Vector3f(0.5f, 0.5f, 0.5f));
    const Matrix4x4f lookup = toTexture * viewer.GetProjectionMatrix() * viewerView * floor.GetTransformPtr()->GetLocalToWorldMatrix();
    mirror.SetTexture(FastPropertyName("_ReflectionTex").index, &reflection);
    mirror.SetMatrix(FastPropertyName("_ReflectionMatrix").index, lookup.GetPtr());
    ExpectMatchesReference("planar-reflection", {2, 8});
}

// A terrain of two splat layers, grass on the gentle ground and rock where it is steep (the alpha
// map made from the heights' slope), lit by a directional light from the side: a hill and a
// hollow through the terrain's quad-tree patches, its splat passes and the built-in
// "Nature/Terrain/Diffuse" shader. A wrong normal turns a whole slope's shade, a wrong winding
// drops the ground, a wrong alpha map swaps the layers.
TEST_P(GoldenSceneTest, ASplatTexturedTerrainOfHillsUnderTheSun)
{
    // Run on both devices in one process, the second terrain is made after the first one's engine
    // clean-up gave the property names new ids: a splat material that kept "_Control"'s old id
    // drew its layers without the alpha map's weights.
    StartTerrainScene();
    TerrainData& data = NewAsset<TerrainData>();
    // Heights in 0..1 over the terrain's 0..1 square: a hill and a hollow on a raised plain.
    const auto heightAt = [](float u, float v) {
        const float hill = std::exp(-((u - 0.35f) * (u - 0.35f) + (v - 0.6f) * (v - 0.6f)) * 18.0f);
        const float hollow = 0.5f * std::exp(-((u - 0.7f) * (u - 0.7f) + (v - 0.3f) * (v - 0.3f)) * 30.0f);
        return 0.3f + 0.6f * hill - 0.25f * hollow;
    };
    SetTerrainHeights(data, 1, Vector3f(0.25f, 2.5f, 0.25f), heightAt);
    SplatDatabase& splats = data.GetSplatDatabase();
    const uint8_t colours[2][3] = {{80, 150, 50}, {150, 130, 110}};
    for (const auto& colour : colours)
        AddCheckerSplatLayer(splats, colour, 2.0f);
    // The alpha map the terrain makes for its layers, filled with their weights (grass in red, rock
    // in green).
    constexpr int kAlpha = 32;
    splats.SetAlphamapResolution(kAlpha);
    splats.SetBaseMapResolution(64);
    data.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    Texture2D* alpha = splats.GetAlphaTexture(0);
    ASSERT_NE(alpha, nullptr);
    m_Assets.push_back(alpha->GetInstanceID());
    std::vector<uint8_t> weights(size_t(kAlpha) * kAlpha * 4, 0);
    for (int v = 0; v < kAlpha; ++v)
        for (int u = 0; u < kAlpha; ++u)
        {
            // Rows of the alpha map run along z (v), its columns along x (u). Rock where the
            // ground is steep: the height's gradient over a sample's step.
            const float fu = float(u) / (kAlpha - 1), fv = float(v) / (kAlpha - 1), step = 1.0f / 64.0f;
            const float du = (heightAt(fu + step, fv) - heightAt(fu - step, fv)) * 2.5f / (2.0f * step * 8.0f);
            const float dv = (heightAt(fu, fv + step) - heightAt(fu, fv - step)) * 2.5f / (2.0f * step * 8.0f);
            const float rock = std::clamp((std::sqrt(du * du + dv * dv) - 0.25f) * 4.0f, 0.0f, 1.0f);
            uint8_t* p = weights.data() + (size_t(v) * kAlpha + size_t(u)) * 4;
            p[1] = uint8_t(rock * 255.0f + 0.5f);
            p[0] = uint8_t(255 - p[1]);
        }
    alpha->SetPixels32(0, weights.data(), weights.size() / 4);
    alpha->UpdateImageData();
    splats.SetBaseMapDirty();

    Terrain* terrain = &NewTerrainObject(data);

    Camera& camera = NewCamera(ColorRGBAf(0.5f, 0.6f, 0.8f, 1.0f), Vector3f(4.0f, 7.0f, -3.0f));
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.85f, 0.0f, 0.0f)));
    camera.SetRenderingPath(kRenderPathForward);
    NewLight(kLightDirectional, ColorRGBAf(1.0f, 0.95f, 0.85f, 1.0f), 0.7f, Vector3f(0.0f, 5.0f, 0.0f),
             EulerToQuaternion(Vector3f(0.5f, -1.2f, 0.0f)));
    ExpectMatchesReference("terrain-splats", {2, 8});
    EXPECT_GT(terrain->GetEntry().lastDrawnPatches, 0) << "the terrain drew no patch";
}

// A meadow under a low sun from the left: a flat rolling terrain with three detail layers, tufts
// of billboard grass on the left half, waving grass on the right and stones (a cube prefab drawn
// through the vertex-lit detail shader) everywhere, and trees of one prototype (a trunk and a
// crown in two sub-meshes of the "Nature/Terrain Tree" shader) leaning in a steady wind: four near
// the camera drawn as meshes, rows far behind drawn as billboards that show the prototype's picture
// in the imposter render texture. A wrong normal turns the shade of a crown's side or the grass,
// a wrong winding or corner order drops or twists the quads, a flipped picture stands the far
// trees on their crowns.
TEST_P(GoldenSceneTest, AMeadowOfGrassStonesAndTreesNearAndFar)
{
    StartTerrainScene();
    constexpr float kHeight = 4.0f;
    TerrainData& data = NewAsset<TerrainData>();
    // Heights in 0..1: gentle swells on a plain, 64 x 64 m.
    const auto heightAt = [](float u, float v) { return 0.2f + 0.04f * std::sin(u * 9.0f) * std::cos(v * 7.0f); };
    SetTerrainHeights(data, 2, Vector3f(1.0f, kHeight, 1.0f), heightAt);
    const uint8_t soil[3] = {110, 120, 60};
    AddCheckerSplatLayer(data.GetSplatDatabase(), soil, 4.0f);
    data.GetSplatDatabase().SetAlphamapResolution(16);
    data.GetSplatDatabase().SetBaseMapResolution(32);

    // The detail layers. A grass texture of three tapering blades (cut out by alpha), lighter at
    // the tips; a stone texture of grey speckles.
    const auto blades = [](int x, int y) {
        const int width = 3 - y / 6;
        const bool blade = width > 0 && (std::abs(x - 3) < width || std::abs(x - 8) < width + 1 || std::abs(x - 13) < width);
        return ColorRGBA32(uint8_t(120 + y * 8), uint8_t(140 + y * 7), uint8_t(60 + y * 3), blade ? 255 : 0);
    };
    Texture2D& grass = NewPatternTexture(16, blades);
    Texture2D& stone = NewPatternTexture(16, [](int x, int y) {
        const uint8_t grey = uint8_t(150 + ((x * 7 + y * 13) % 5) * 15);
        return ColorRGBA32(grey, grey, uint8_t(grey - 10), 255);
    });
    Mesh& cube = NewPrimitiveMesh(PrimitiveMeshShape::kCube);
    Material& stoneMaterial = NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1, 1, 1, 1));
    stoneMaterial.SetTexture(FastPropertyName("_MainTex").index, &stone);
    GameObject& stonePrefab = NewRenderer("Stone", cube, stoneMaterial, Vector3f(0, 0, 0));
    stonePrefab.SetActive(false);

    DetailDatabase& details = data.GetDetailDatabase();
    DetailPrototype tufts, waving, stones;
    tufts.prototypeTexture = waving.prototypeTexture = PPtr<Texture2D>(&grass);
    tufts.renderMode = kDetailBillboardGrass;
    tufts.minWidth = 0.8f, tufts.maxWidth = 1.2f, tufts.minHeight = 0.6f, tufts.maxHeight = 0.9f;
    waving.renderMode = kDetailWavingGrass;
    waving.minWidth = 0.9f, waving.maxWidth = 1.3f, waving.minHeight = 0.5f, waving.maxHeight = 0.8f;
    waving.noiseSpread = 0.3f;
    waving.healthyColor = ColorRGBAf(0.4f, 0.9f, 0.3f, 1.0f);
    waving.dryColor = ColorRGBAf(0.9f, 0.8f, 0.3f, 1.0f);
    stones.prototype = PPtr<GameObject>(&stonePrefab);
    stones.usePrototypeMesh = 1;
    stones.renderMode = kDetailVertexLitMesh;
    stones.minWidth = 0.5f, stones.maxWidth = 0.8f, stones.minHeight = 0.4f, stones.maxHeight = 0.7f;
    stones.healthyColor = ColorRGBAf(0.9f, 0.9f, 0.95f, 1.0f);
    stones.dryColor = ColorRGBAf(0.75f, 0.7f, 0.65f, 1.0f);
    details.prototypes = {tufts, waving, stones};
    constexpr int kPatchCount = 8, kPatchSamples = 8, kCells = kPatchSamples * kPatchSamples;
    details.patchCount = kPatchCount;
    details.patchSamples = kPatchSamples;
    details.patches.assign(size_t(kPatchCount * kPatchCount), DetailPatch());
    for (int pz = 0; pz < kPatchCount; ++pz)
        for (int px = 0; px < kPatchCount; ++px)
        {
            DetailPatch& patch = details.patches[size_t(px + pz * kPatchCount)];
            patch.layerIndices = {0, 1, 2};
            patch.numberOfObjects.assign(size_t(3 * kCells), 0);
            for (int row = 0; row < kPatchSamples; ++row)
                for (int col = 0; col < kPatchSamples; ++col)
                {
                    // Grass in two of three cells, a stone in one of five.
                    const int cell = row * kPatchSamples + col;
                    const bool left = px * kPatchSamples + col < 32;
                    patch.numberOfObjects[size_t((left ? 0 : 1) * kCells + cell)] = (row + 2 * col) % 3 != 0 ? 1 : 0;
                    patch.numberOfObjects[size_t(2 * kCells + cell)] = (row + col) % 5 == 0 ? 1 : 0;
                }
        }

    // The tree: a trunk (a cylinder 0.4 wide and 2 m high) and a crown (a sphere stretched to
    // 2.6 x 3 x 2.6 m around 3.4 m), each with its own material.
    Mesh& treeMesh = NewAsset<Mesh>();
    {
        std::vector<Vector3f> vertices, normals;
        std::vector<Vector2f> uv;
        std::vector<uint16_t> parts[2];
        const auto append = [&](const PrimitiveMeshData& part, const Vector3f& scale, const Vector3f& offset, std::vector<uint16_t>& indices) {
            const uint16_t base = uint16_t(vertices.size());
            for (size_t i = 0; i < part.vertices.size(); ++i)
            {
                vertices.push_back(Scale(part.vertices[i], scale) + offset);
                normals.push_back(Normalize(Vector3f(part.normals[i].x / scale.x, part.normals[i].y / scale.y, part.normals[i].z / scale.z)));
                uv.push_back(part.uv[i]);
            }
            for (uint16_t index : part.indices)
                indices.push_back(uint16_t(base + index));
        };
        append(MakeCylinderMeshData(8), Vector3f(0.4f, 1.0f, 0.4f), Vector3f(0, 1.0f, 0), parts[0]);
        append(MakeSphereMeshData(12, 8), Vector3f(2.6f, 3.0f, 2.6f), Vector3f(0, 3.4f, 0), parts[1]);
        treeMesh.Reset();
        treeMesh.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        ASSERT_TRUE(treeMesh.SetVertices(vertices));
        treeMesh.SetNormals(normals);
        treeMesh.SetUV(uv);
        treeMesh.SetSubMeshCount(2);
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(treeMesh.SetIndices(i, parts[i], kPrimitiveTriangles));
        treeMesh.RecalculateBounds();
    }
    Texture2D& white = NewPatternTexture(4, [](int, int) { return ColorRGBA32(255, 255, 255, 255); });
    Shader& treeShader = BuiltinShader("Nature/Terrain Tree");
    Material& bark = NewMaterial(treeShader, ColorRGBAf(0.45f, 0.3f, 0.18f, 1.0f));
    Material& leaves = NewMaterial(treeShader, ColorRGBAf(0.2f, 0.6f, 0.2f, 1.0f));
    for (Material* material : {&bark, &leaves})
        material->SetTexture(FastPropertyName("_MainTex").index, &white);
    GameObject& treePrefab = NewRenderer("Tree", treeMesh, bark, Vector3f(0, 0, 0));
    auto* treeRenderer = static_cast<MeshRenderer*>(treePrefab.GetComponentExactClassID(MeshRenderer::kClassID));
    treeRenderer->SetMaterialCount(2);
    treeRenderer->SetMaterial(PPtr<Material>(&leaves), 1);
    treePrefab.SetActive(false);

    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&treePrefab);
    prototype.bendFactor = 1.0f;
    trees.prototypes = {prototype};
    const auto plant = [&](float x, float z, float size) {
        TreeInstance tree;
        const float u = x / 64.0f, v = z / 64.0f;
        tree.position = Vector3f(u, heightAt(u, v), v);
        tree.widthScale = tree.heightScale = size;
        trees.instances.push_back(tree);
    };
    // Near, as meshes: two on each side of the view, 9 to 13 m away.
    plant(27.0f, 13.0f, 1.0f);
    plant(38.0f, 16.0f, 1.1f);
    plant(24.0f, 19.0f, 0.9f);
    plant(35.0f, 11.0f, 0.8f);
    // Far, as billboards: three staggered rows 32 to 52 m away.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 9; ++i)
            plant(8.0f + float(i) * 6.0f + float(row % 2) * 3.0f, 36.0f + float(row) * 10.0f, 1.2f + 0.1f * float((i + row) % 3));
    data.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    ASSERT_EQ(trees.instances.size(), 31u);
    if (Texture2D* alpha = data.GetSplatDatabase().GetAlphaTexture(0))
        m_Assets.push_back(alpha->GetInstanceID());

    Terrain& terrain = NewTerrainObject(data);
    TerrainEntry& entry = terrain.GetEntry();
    entry.detailDistance = 30.0f;
    entry.treeBillboardDistance = 20.0f;
    entry.treeCrossFadeLength = 4.0f;
    entry.treeDistance = 200.0f;

    // A steady wind along +x leans the mesh trees to the right.
    WindSource wind;
    wind.strength = 1.5f;
    wind.turbulence = 0.0f;
    wind.pulseMagnitude = 0.0f;
    wind.localToWorld.SetTRS(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.0f, 1.5707963f, 0.0f)), Vector3f(1, 1, 1));
    WindSourceNode windNode;
    InsertWindSource(windNode, wind);
    struct RemoveWind
    {
        WindSourceNode& node;
        ~RemoveWind() { RemoveWindSource(node); }
    } removeWind{windNode};

    Camera& camera = NewCamera(ColorRGBAf(0.55f, 0.7f, 0.9f, 1.0f), Vector3f(32.0f, kHeight * 0.2f + 2.2f, 2.0f));
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.12f, 0.0f, 0.0f)));
    camera.SetRenderingPath(kRenderPathForward);
    camera.SetFar(200.0f);
    NewLight(kLightDirectional, ColorRGBAf(1.0f, 0.95f, 0.85f, 1.0f), 0.6f, Vector3f(0.0f, 10.0f, 0.0f),
             EulerToQuaternion(Vector3f(0.6f, 1.1f, 0.0f)));
    ExpectMatchesReference("terrain-meadow", {2, 8});
    EXPECT_GT(entry.lastDetailPatches, 0) << "no detail patch drawn";
    // The four near trees, and two of the far rows just outside the view, which are left to the
    // camera's own cull as meshes; the other 25 as billboards.
    EXPECT_EQ(entry.lastMeshTrees, 6);
    EXPECT_EQ(entry.lastBillboardTrees, 25);
}

TEST_P(GoldenSceneTest, ClearColour)
{
    NewCamera(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), Vector3f(0.0f, 0.0f, -10.0f));
    ExpectMatchesReference("clear", {1, 0});
}

// A cube turned to show three faces, drawn with the built-in Diffuse shader in an orange tint over
// its default mid-grey texture, under a white directional light from just above and behind the
// camera: the three faces meet the light at three different angles and take three distinct shades
// (a wrong normal or winding changes a whole face).
TEST_P(GoldenSceneTest, DiffuseCube)
{
    NewCamera(ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f), Vector3f(0.0f, 0.0f, -3.0f));
    Material& orange = NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.5f, 0.6f, 0.0f));
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), orange, Vector3f(0.0f, 0.0f, 0.0f), turned);
    NewLight(kLightDirectional, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.5f, Vector3f(0.0f, 5.0f, 0.0f),
             EulerToQuaternion(Vector3f(0.2f, 0.1f, 0.0f)));
    ExpectMatchesReference("diffuse-cube", {2, 8});
}

// Two opaque quads, the nearer one covering part of the farther (the depth test decides, whatever
// the order), and two see-through quads, blended back to front after the opaque ones: where they
// overlap the nearer one's colour lies on top. A see-through quad behind the nearer opaque one is
// hidden. Unlit colours, so that the order shows and not the lighting.
TEST_P(GoldenSceneTest, OpaqueAndTransparentQuads)
{
    NewCamera(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, -2.5f));
    Mesh& quad = NewPrimitiveMesh(PrimitiveMeshShape::kQuad);
    Shader& opaque = NewShader(OpaqueColourShader());
    Shader& transparent = NewShader(kTransparentColourShader);
    // Seen from -Z the quad faces the camera; opaque ones on the left, see-through on the right.
    const Quaternionf none = Quaternionf::identity();
    NewRenderer("Near red", quad, NewMaterial(opaque, ColorRGBAf(0.9f, 0.1f, 0.1f, 1.0f)), Vector3f(-0.55f, 0.15f, 0.0f));
    NewRenderer("Far white", quad, NewMaterial(opaque, ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f)), Vector3f(-0.25f, -0.15f, 1.0f));
    NewRenderer("Hidden green", quad, NewMaterial(transparent, ColorRGBAf(0.0f, 1.0f, 0.0f, 0.8f)),
                Vector3f(-0.55f, 0.15f, 0.5f), none, 0.6f);
    NewRenderer("Near blue", quad, NewMaterial(transparent, ColorRGBAf(0.0f, 0.3f, 1.0f, 0.5f)), Vector3f(0.45f, 0.15f, 0.0f));
    NewRenderer("Far yellow", quad, NewMaterial(transparent, ColorRGBAf(1.0f, 1.0f, 0.0f, 0.5f)), Vector3f(0.75f, -0.15f, 1.0f));
    ExpectMatchesReference("quads", {2, 8});
}

// The renderer's own sorting order and a non-uniform scale. Left: two see-through quads, the
// farther (yellow) with sorting order 1, so that it is drawn after the nearer (blue, order 0) and
// lies on top of it where they overlap, against their depth order. Right: a lit sphere stretched to
// (0.6, 1.4, 0.6), drawn through the renderer's private copy of the mesh with the scale in its
// vertices and normals, beside an unscaled one.
TEST_P(GoldenSceneTest, SortingOrderAndNonUniformScale)
{
    NewCamera(ColorRGBAf(0.05f, 0.05f, 0.1f, 1.0f), Vector3f(0.0f, 0.0f, -3.0f));
    Mesh& quad = NewPrimitiveMesh(PrimitiveMeshShape::kQuad);
    Shader& transparent = NewShader(kTransparentColourShader);
    NewRenderer("Near blue", quad, NewMaterial(transparent, ColorRGBAf(0.0f, 0.3f, 1.0f, 0.7f)), Vector3f(-0.9f, 0.15f, 0.0f),
                Quaternionf::identity(), 0.8f);
    GameObject& yellow = NewRenderer("Far yellow", quad, NewMaterial(transparent, ColorRGBAf(1.0f, 1.0f, 0.0f, 0.7f)),
                                     Vector3f(-0.6f, -0.15f, 1.0f), Quaternionf::identity(), 0.8f);
    static_cast<MeshRenderer*>(yellow.GetComponentExactClassID(MeshRenderer::kClassID))->SetSortingOrder(1);

    Mesh& sphere = NewPrimitiveMesh(PrimitiveMeshShape::kSphere);
    Material& white = NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    GameObject& stretched = NewRenderer("Stretched", sphere, white, Vector3f(0.55f, 0.0f, 0.5f));
    stretched.GetTransformPtr()->SetLocalScale(Vector3f(0.6f, 1.4f, 0.6f));
    NewRenderer("Round", sphere, white, Vector3f(1.3f, 0.0f, 0.5f), Quaternionf::identity(), 0.6f);
    NewLight(kLightDirectional, ColorRGBAf(1.0f, 0.95f, 0.85f, 1.0f), 0.8f, Vector3f(0.0f, 5.0f, 0.0f),
             EulerToQuaternion(Vector3f(0.4f, -0.7f, 0.0f)));
    const GoldenImage frame = m_Renderer.RenderFrame();
    auto* renderer = static_cast<MeshRenderer*>(stretched.GetComponentExactClassID(MeshRenderer::kClassID));
    ASSERT_NE(renderer->GetScaledMesh(), nullptr) << "the stretched sphere draws its scaled copy";
    ExpectMatchesReference("sorting-and-scale", {2, 8});
}

// The lit scene on the forward path: the directional light per pixel in the base pass, the two
// point lights each in an additive pass.
TEST_P(GoldenSceneTest, LitForward)
{
    BuildLitScene(kRenderPathForward);
    ExpectMatchesReference("lit-forward", {2, 8});
}

// Three lamps overlapping on a floor with a cube and a sphere, lit from above: a red spot light and
// a green point light, both unshadowed, which every object takes in one additive draw, and a blue
// spot light with hard shadows, which keeps a draw of its own (the shadows of the cube and the sphere
// lack blue only). The pair's draw writes what two draws of one light each would: the reference holds either
// way, and the draws show the pairing (per object the base pass, the pair and the shadowed lamp).
TEST_P(GoldenSceneTest, OverlappingLampsShareAnAdditiveDraw)
{
    UseShadowQuality(1, 0, 20.0f);
    Camera& camera = NewCamera(ColorRGBAf(0.05f, 0.05f, 0.08f, 1.0f), Vector3f(0.0f, 6.0f, -3.5f));
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(1.0f, 0.0f, 0.0f)));
    camera.SetRenderingPath(kRenderPathForward);
    Shader& diffuse = BuiltinShader("Diffuse");
    Material& white = NewMaterial(diffuse, ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f));
    NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), white, Vector3f(0.0f, 0.0f, 0.0f),
                Quaternionf::identity(), 0.6f);
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), white, Vector3f(-1.0f, 0.5f, -0.3f),
                EulerToQuaternion(Vector3f(0.0f, 0.5f, 0.0f)));
    NewRenderer("Sphere", NewPrimitiveMesh(PrimitiveMeshShape::kSphere), white, Vector3f(0.9f, 0.6f, 0.4f),
                Quaternionf::identity(), 1.2f);
    const Quaternionf down = EulerToQuaternion(Vector3f(1.5707963f, 0.0f, 0.0f));
    Light& red = *static_cast<Light*>(NewLight(kLightSpot, ColorRGBAf(1.0f, 0.2f, 0.1f, 1.0f), 1.6f,
                                               Vector3f(-0.8f, 3.0f, 0.0f), down, 6.0f)
                                          .GetComponentExactClassID(Light::kClassID));
    red.SetSpotAngle(75.0f);
    NewLight(kLightPoint, ColorRGBAf(0.2f, 1.0f, 0.3f, 1.0f), 1.4f, Vector3f(0.2f, 1.2f, -0.4f), Quaternionf::identity(),
             3.5f);
    Light& blue = *static_cast<Light*>(NewLight(kLightSpot, ColorRGBAf(0.2f, 0.4f, 1.0f, 1.0f), 1.6f,
                                                Vector3f(1.2f, 3.5f, 0.6f), down, 7.0f)
                                           .GetComponentExactClassID(Light::kClassID));
    blue.SetSpotAngle(90.0f);
    blue.SetShadows(1);
    // The most important light, so that it comes before the two it must not be paired with.
    blue.SetRenderMode(kLightRenderModeImportant);
    ExpectMatchesReference("overlapping-lamps", {2, 8});

    m_Renderer.Device().GetFrameStats().ResetFrameStats();
    ASSERT_FALSE(m_Renderer.RenderFrame().rgba.empty());
    const GfxDeviceStats& stats = m_Renderer.Device().GetFrameStats();
    EXPECT_EQ(stats.drawCalls - stats.shadowCasters, 3 * 3) << "base, pair and shadowed lamp for each of three objects";
}

// Immediate-mode drawing over the lit forward scene through the GL bindings' own bodies, as a
// camera script draws in OnPostRender. Without a pass of its own, in the 0..1 overlay space of
// LoadOrtho (GL's default pass): a colour-graded quad in the lower left, a triangle strip band along
// the top and two crossing lines. Then with a script's vertex-colour pass that ignores depth, after
// PopMatrix, in the camera's restored world space: a line from the cube to the sphere and a
// triangle standing on the floor behind the capsule, drawn over it.
TEST_P(GoldenSceneTest, GLImmediateModeOverTheLitScene)
{
    BuildLitScene(kRenderPathForward);
    const std::string body = R"(#ifdef VERTEX
IN vec4 _glesVertex;
IN vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
OUT lowp vec4 colour;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    colour = _glesColor;
}
#endif
#ifdef FRAGMENT
IN lowp vec4 colour;
void main() { FRAG_COLOR = colour; }
#endif
)";
    Shader& shader = NewShader("Shader \"Test/Vertex Colour\" { SubShader { Pass { ZTest Always Cull Off ZWrite Off Program \"vp\" { " +
                               BothDevicesProgram("", body) + "} } } }");
    struct Overlay
    {
        Material* material;
    } overlay{&NewMaterial(shader, ColorRGBAf(1, 1, 1, 1))};

    const auto drawOverlay = [](void* data) {
        const ScriptingInternalCallTable table = GetGLInternalCalls();
        const auto body = [&](const char* name) {
            for (int i = 0; i < table.count; ++i)
                if (table.calls[i].name == std::string("OrvelEngine.GL::") + name)
                    return table.calls[i].function;
            ADD_FAILURE() << "no GL body " << name;
            return static_cast<const void*>(nullptr);
        };
        const auto push = reinterpret_cast<void (*)()>(body("PushMatrix"));
        const auto pop = reinterpret_cast<void (*)()>(body("PopMatrix"));
        const auto loadOrtho = reinterpret_cast<void (*)()>(body("LoadOrtho"));
        const auto begin = reinterpret_cast<void (*)(int)>(body("Begin"));
        const auto end = reinterpret_cast<void (*)()>(body("End"));
        const auto vertex = reinterpret_cast<void (*)(float, float, float)>(body("Vertex3"));
        const auto colour = reinterpret_cast<void (*)(const float*)>(body("INTERNAL_CALL_Color"));
        const auto rgba = [&](float r, float g, float b) {
            const float c[4] = {r, g, b, 1.0f};
            colour(c);
        };
        push();
        loadOrtho();
        begin(7); // quads
        rgba(1, 0, 0);
        vertex(0.05f, 0.05f, 0);
        rgba(0, 1, 0);
        vertex(0.35f, 0.05f, 0);
        rgba(0, 0, 1);
        vertex(0.35f, 0.3f, 0);
        rgba(1, 1, 0);
        vertex(0.05f, 0.3f, 0);
        end();
        begin(5); // triangle strip
        for (int i = 0; i <= 4; ++i)
        {
            rgba(i / 4.0f, 0.2f, 1.0f - i / 4.0f);
            vertex(0.1f + i * 0.2f, 0.88f, 0);
            vertex(0.1f + i * 0.2f, 0.96f, 0);
        }
        end();
        begin(1); // lines
        rgba(1, 0.6f, 0);
        vertex(0.0f, 0.0f, 0);
        vertex(1.0f, 1.0f, 0);
        rgba(0, 1, 1);
        vertex(0.0f, 1.0f, 0);
        vertex(1.0f, 0.0f, 0);
        end();
        pop();
        // The camera's matrices again: world-space geometry, with the script's pass.
        ASSERT_TRUE(static_cast<Overlay*>(data)->material->SetPassFromScript(0));
        begin(1);
        rgba(1, 1, 1);
        vertex(-1.3f, 1.0f, 0.0f);
        vertex(1.3f, 1.2f, 0.2f);
        end();
        begin(4); // triangles
        rgba(0.9f, 0.1f, 0.8f);
        vertex(-0.6f, 0.0f, 2.8f);
        vertex(0.6f, 0.0f, 2.8f);
        rgba(0.1f, 0.9f, 0.3f);
        vertex(0.0f, 1.4f, 2.8f);
        end();
    };
    const GoldenImage first = m_Renderer.RenderFrame(drawOverlay, &overlay);
    const GoldenImage second = m_Renderer.RenderFrame(drawOverlay, &overlay);
    ASSERT_FALSE(first.rgba.empty()) << "the frame could not be read back";
    EXPECT_TRUE(first.rgba == second.rgba) << "two renders of the same scene differ";
    EXPECT_EQ(GetGLWorldMatrixStack().GetDepth(), 1) << "every push was popped";
    DestroyGLImmediateModeMaterial();
    EXPECT_TRUE(MatchesGoldenReference("gl-immediate-" + GoldenDeviceName(GetParam()), first, {2, 8}, DefaultGoldenFolders(),
                                       IsGoldenUpdateRequested()));
}

// The lit scene on the deferred lighting path: normals and depth first, the three lights drawn as
// volumes into the light buffer (the directional one as a screen quad, the point lights as
// spheres), then the objects again over the light buffer.
TEST_P(GoldenSceneTest, LitDeferred)
{
    UseLightVolumeMeshes();
    BuildLitScene(kRenderPathDeferredLighting);
    ExpectMatchesReference("deferred-lit", {2, 8});
}

// A grey floor seen from straight above, lit by one white point light, on the deferred path and
// then on the forward path; the two frames must agree. The light buffer holds exp2(-light) in 8
// bits: near a texel value t one step is 1 / (255 t ln 2) of light, so a pixel of albedo a moves by
// a 2^light / (2 ln 2) levels at most from rounding. The brightest floor pixel that is not white
// has light of about 1.25 (a = 0.8), where that is 1.4 levels; the forward frame rounds once more
// and the two paths filter the attenuation lookup at slightly different coordinates, so no pixel
// may differ by more than 3 levels and the mean (most of the floor sees little light) stays under
// 0.25. A surface point rebuilt a few centimetres off the drawn one (the depth read at too low a
// precision) breaks this first under a light close to the floor, where the light is steep: the
// centre under the light 0.25 m above the floor must match. A large light is drawn as the fine
// sphere, a small one (at most a quarter of the frame's height) as the icosahedron, whose faces lie
// at 0.795 of its corners' radius: the mesh must still hold the light's whole range, so every pixel
// the forward frame lights is lit in the deferred frame, also those near the edge of the range
// (the last case's floor meets the light's sphere between the faces and the corners).
TEST_P(GoldenSceneTest, DeferredPointLightFallsOffAndMatchesForward)
{
    struct Case
    {
        float range;
        Vector3f position;
        float intensity;
        const char* volume;
    };
    const Case cases[] = {
        {3.0f, Vector3f(-1.0f, 1.5f, 0.0f), 1.0f, "icosphere.fbx"},
        {0.7f, Vector3f(1.2f, 0.45f, 0.0f), 1.0f, "icosahedron.fbx"},
        {1.5f, Vector3f(0.0f, 0.25f, 0.0f), 0.5f, "icosphere.fbx"},
        {0.8f, Vector3f(0.8f, 0.4f, -0.6f), 3.0f, "icosahedron.fbx"},
    };
    UseShadowQuality(0, 0, 20.0f); // the point light per pixel on the forward path too
    UseLightVolumeMeshes();
    Camera& camera = NewCamera(ColorRGBAf(0.05f, 0.05f, 0.08f, 1.0f), Vector3f(0.0f, 7.0f, 0.0f));
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(1.5707964f, 0.0f, 0.0f)));
    NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane),
                NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f)), Vector3f(0.0f, 0.0f, 0.0f),
                Quaternionf::identity(), 0.7f);
    GameObject& lightObject = NewLight(kLightPoint, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, Vector3f(0, 0, 0),
                                       Quaternionf::identity());
    Light& light = *static_cast<Light*>(lightObject.GetComponentExactClassID(Light::kClassID));
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.volume << ", range " << test.range << " at height " << test.position.y);
        lightObject.GetTransformPtr()->SetPosition(test.position);
        light.SetRange(test.range);
        light.SetIntensity(test.intensity);
        camera.SetRenderingPath(kRenderPathDeferredLighting);
        ASSERT_EQ(camera.GetRenderingPath(), kRenderPathDeferredLighting);
        s_VolumeDraws.clear();
        const GoldenImage deferred = m_Renderer.RenderFrame();
        ASSERT_FALSE(deferred.rgba.empty());
        ASSERT_FALSE(s_VolumeDraws.empty()) << "the light was not drawn as a volume";
        EXPECT_EQ(s_VolumeDraws.front(), test.volume);
        camera.SetRenderingPath(kRenderPathForward);
        const GoldenImage forward = m_Renderer.RenderFrame();
        ASSERT_FALSE(forward.rgba.empty());

        const Vector3f below(test.position.x, 0.0f, test.position.z);
        const int unlit = PixelAt(deferred, camera, below + Vector3f(test.range * 1.2f, 0.0f, 0.0f));
        EXPECT_GT(PixelAt(deferred, camera, below), unlit + 30) << "brighter under the light than beyond its range";
        EXPECT_NEAR(PixelAt(deferred, camera, below), PixelAt(forward, camera, below), 3) << "under the light";
        const FrameDifference difference = DifferenceOf(deferred, forward);
        EXPECT_LE(difference.largest, 3) << "mean " << difference.mean;
        EXPECT_LT(difference.mean, 0.25);

        // Every pixel the forward frame lights (beyond the rounding of both) is lit in the deferred one.
        int litOnlyForward = 0;
        for (size_t i = 0; i < forward.rgba.size() && i < deferred.rgba.size(); i += 4)
            if (forward.rgba[i] > unlit + 2 && deferred.rgba[i] <= unlit)
                ++litOnlyForward;
        EXPECT_EQ(litOnlyForward, 0) << "pixels lit forward near the edge of the range get no deferred light";
    }
}

// The floor and cube under a directional light with hard shadows, on the deferred path: the main
// light's shadow is collected on screen and reaches the light buffer, so the floor behind the cube
// is darker than beside it.
TEST_P(GoldenSceneTest, DeferredMainLightShadowReachesTheFrame)
{
    UseShadowQuality(1, 0, 20.0f);
    BuildShadowScene(NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1, 1, 1, 1)),
                     EulerToQuaternion(Vector3f(0.8f, 0.0f, 0.0f)));
    m_Camera->SetRenderingPath(kRenderPathDeferredLighting);
    ASSERT_EQ(m_Camera->GetRenderingPath(), kRenderPathDeferredLighting);
    const GoldenImage frame = m_Renderer.RenderFrame();
    ASSERT_FALSE(frame.rgba.empty());
    const int shadowed = PixelAt(frame, *m_Camera, Vector3f(0.0f, 0.0f, 1.2f));
    const int beside = PixelAt(frame, *m_Camera, Vector3f(2.0f, 0.0f, 1.2f));
    EXPECT_LT(shadowed * 2, beside) << "in the cube's shadow " << shadowed << ", beside it " << beside;
    EXPECT_GT(PixelAt(frame, *m_Camera, Vector3f(0.0f, 0.0f, -1.5f)), beside - 10) << "in front of the cube";
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the shadow textures were given back";
}

// A deferred camera with a shadowed point light besides the shadowed main light: the main light's
// shadows are drawn before the light buffer is first bound and the point light's cube map is drawn
// after them, so the main light's pass must take back its own keywords and screen-space shadows.
// The cube's shadow still darkens the floor and every shadow texture goes back to the pool.
TEST_P(GoldenSceneTest, DeferredMainLightShadowHoldsAfterAShadowedPointLight)
{
    UseShadowQuality(1, 0, 20.0f);
    BuildShadowScene(NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1, 1, 1, 1)),
                     EulerToQuaternion(Vector3f(0.8f, 0.0f, 0.0f)));
    m_Camera->SetRenderingPath(kRenderPathDeferredLighting);
    ASSERT_EQ(m_Camera->GetRenderingPath(), kRenderPathDeferredLighting);
    GameObject& lamp = NewLight(kLightPoint, ColorRGBAf(1, 0, 0, 1), 2.0f, Vector3f(-1.5f, 1.0f, -0.5f),
                                Quaternionf::identity(), 2.0f);
    static_cast<Light*>(lamp.GetComponentExactClassID(Light::kClassID))->SetShadows(1);
    m_Renderer.Device().GetFrameStats().ResetFrameStats();
    const GoldenImage frame = m_Renderer.RenderFrame();
    ASSERT_FALSE(frame.rgba.empty());
    EXPECT_GT(m_Renderer.Device().GetFrameStats().shadowCasters, 2) << "the point light drew its cube map too";
    const int shadowed = PixelAt(frame, *m_Camera, Vector3f(0.0f, 0.0f, 1.2f));
    const int beside = PixelAt(frame, *m_Camera, Vector3f(2.0f, 0.0f, 1.2f));
    EXPECT_LT(shadowed * 2, beside) << "in the cube's shadow " << shadowed << ", beside it " << beside;
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the shadow textures were given back";
}

// A deferred camera whose floor has no deferred passes (a copy of Diffuse without them): the
// floor is a leftover the forward loop draws, and it samples the shadow map the deferred loop drew
// for the main light instead of drawing the map again. The cube's shadow still reaches the floor,
// the frame draws its two casters into one shadow map only, and the map is given back.
TEST_P(GoldenSceneTest, DeferredLeftoversSampleTheMainLightsShadowMapDrawnOnce)
{
    UseShadowQuality(1, 0, 20.0f);
    const std::string diffuse = BuiltinShaderText("Diffuse");
    std::string forwardOnly = WithoutPasses(diffuse, {"PrePassBase", "PrePassFinal"});
    const size_t name = forwardOnly.find("Shader \"Diffuse\"");
    ASSERT_NE(name, std::string::npos);
    forwardOnly.replace(name, std::strlen("Shader \"Diffuse\""), "Shader \"Test/Diffuse Forward Only\"");
    Shader& floorShader = NewShader(forwardOnly);
    ASSERT_TRUE(floorShader.IsSupported());
    BuildShadowScene(NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1, 1, 1, 1)),
                     EulerToQuaternion(Vector3f(0.8f, 0.0f, 0.0f)));
    auto* floor = static_cast<MeshRenderer*>(m_Floor->GetComponentExactClassID(MeshRenderer::kClassID));
    floor->SetMaterial(PPtr<Material>(&NewMaterial(floorShader, ColorRGBAf(1, 1, 1, 1))), 0);
    m_Camera->SetRenderingPath(kRenderPathDeferredLighting);
    ASSERT_EQ(m_Camera->GetRenderingPath(), kRenderPathDeferredLighting);
    m_Renderer.Device().GetFrameStats().ResetFrameStats();
    const GoldenImage frame = m_Renderer.RenderFrame();
    ASSERT_FALSE(frame.rgba.empty());
    EXPECT_EQ(m_Renderer.Device().GetFrameStats().shadowCasters, 2) << "the floor and the cube go into one shadow map";
    const int shadowed = PixelAt(frame, *m_Camera, Vector3f(0.0f, 0.0f, 1.2f));
    const int beside = PixelAt(frame, *m_Camera, Vector3f(2.0f, 0.0f, 1.2f));
    EXPECT_LT(shadowed * 2, beside) << "in the cube's shadow " << shadowed << ", beside it " << beside;
    EXPECT_GT(PixelAt(frame, *m_Camera, Vector3f(0.0f, 0.0f, -1.5f)), beside - 10) << "in front of the cube";
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the shadow textures were given back";
}

// A soft-shadowed main light on the deferred path: where the device allows soft shadows (not
// OpenGL ES 2.0) the collected shadows are blurred on the screen (the blur material gets its tap
// offsets), and the cube's shadow still darkens the floor behind it.
TEST_P(GoldenSceneTest, DeferredSoftShadowIsBlurredWhereTheDeviceAllowsIt)
{
    UseShadowQuality(2, 0, 20.0f);
    Light& sun = BuildShadowScene(NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1, 1, 1, 1)),
                                  EulerToQuaternion(Vector3f(0.8f, 0.0f, 0.0f)));
    sun.SetShadows(2);
    m_Camera->SetRenderingPath(kRenderPathDeferredLighting);
    ASSERT_EQ(m_Camera->GetRenderingPath(), kRenderPathDeferredLighting);
    std::string reported;
    const GoldenImage frame = RenderFrameCapturingReports(reported);
    ASSERT_FALSE(frame.rgba.empty());
    EXPECT_EQ(reported, "");
    const int shadowed = PixelAt(frame, *m_Camera, Vector3f(0.0f, 0.0f, 1.2f));
    const int beside = PixelAt(frame, *m_Camera, Vector3f(2.0f, 0.0f, 1.2f));
    EXPECT_LT(shadowed * 2, beside) << "in the cube's shadow " << shadowed << ", beside it " << beside;
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the shadow textures were given back";

    float softness = 4.0f;
    Material* blur = ChooseShadowBlurMaterial(softness);
    ASSERT_NE(blur, nullptr);
    const ColorRGBAf firstTap = blur->GetColor(FastPropertyName("_BlurOffsets0").index);
    EXPECT_EQ(firstTap.r != 0.0f, SoftShadowsAllowed()) << "blurred exactly where soft shadows are allowed";
    EXPECT_EQ(SoftShadowsAllowed(), GetParam() != 2) << "OpenGL ES 2.0 refuses soft shadows";
}

// A white sphere near the camera and the same sphere far down the floor, lit per vertex by the sun
// from the upper left (hard shadows) and by a red point light close to the near sphere's left side,
// on the forward path. Drawn with the meshes' simplified lists where their error stays under half a
// pixel (the near sphere's shadow-map caster, the far sphere) and with the full meshes: both match
// the one reference. A wrong list, a lost seam or normals the lists do not keep would darken or cut
// the far sphere and move the near sphere's shadow on the floor.
TEST_P(GoldenSceneTest, SimplifiedListsKeepTheLitSpheresNearAndFar)
{
    // A map of half the size, where the near sphere's caster takes a simplified list too.
    UseShadowQuality(1, 0, 40.0f);
    Camera& camera = NewCamera(ColorRGBAf(0.05f, 0.05f, 0.08f, 1.0f), Vector3f(0.0f, 1.6f, -3.0f));
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.25f, 0.0f, 0.0f)));
    camera.SetRenderingPath(kRenderPathForward);
    Shader& diffuse = BuiltinShader("Diffuse");
    Material& grey = NewMaterial(diffuse, ColorRGBAf(0.7f, 0.7f, 0.7f, 1.0f));
    Material& white = NewMaterial(diffuse, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    Mesh& sphere = NewPrimitiveMesh(PrimitiveMeshShape::kSphere);
    NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), grey, Vector3f(0.0f, 0.0f, 4.0f), Quaternionf::identity(),
                1.2f);
    NewRenderer("Near", sphere, white, Vector3f(-0.3f, 0.5f, 0.5f));
    NewRenderer("Far", sphere, white, Vector3f(0.8f, 0.3f, 24.0f), Quaternionf::identity(), 0.6f);
    GameObject& sun = NewLight(kLightDirectional, ColorRGBAf(1.0f, 0.95f, 0.85f, 1.0f), 0.6f, Vector3f(0.0f, 5.0f, 0.0f),
                               EulerToQuaternion(Vector3f(1.0f, 0.9f, 0.0f)));
    static_cast<Light*>(sun.GetComponentExactClassID(Light::kClassID))->SetShadows(1);
    NewLight(kLightPoint, ColorRGBAf(1.0f, 0.2f, 0.1f, 1.0f), 1.2f, Vector3f(-1.4f, 0.9f, 0.0f), Quaternionf::identity(), 3.0f);

    const std::string name = "lit-spheres-near-far-" + GoldenDeviceName(GetParam());
    SetMeshLodEnabled(false);
    m_Renderer.Device().GetFrameStats().ResetFrameStats();
    const GoldenImage full = m_Renderer.RenderFrame();
    const int fullTriangles = m_Renderer.Device().GetFrameStats().triangles;
    SetMeshLodEnabled(true);
    ASSERT_FALSE(full.rgba.empty());
    EXPECT_TRUE(MatchesGoldenReference(name, full, {2, 8}, DefaultGoldenFolders(), IsGoldenUpdateRequested()));
    m_Renderer.Device().GetFrameStats().ResetFrameStats();
    const GoldenImage simplified = m_Renderer.RenderFrame();
    const int simplifiedTriangles = m_Renderer.Device().GetFrameStats().triangles;
    EXPECT_TRUE(MatchesGoldenReference(name, simplified, {2, 8}, DefaultGoldenFolders(), false)) << "the simplified lists";
    EXPECT_LT(simplifiedTriangles, fullTriangles - 360) << "the lists were drawn (" << fullTriangles << " triangles in full)";
}

// The same scene on the vertex-lit path: every object lit per vertex by its most important lights
// (the VertexLit subshader Diffuse falls back to).
TEST_P(GoldenSceneTest, LitVertex)
{
    BuildLitScene(kRenderPathVertexLit);
    ExpectMatchesReference("lit-vertex", {2, 8});
}

// A grey floor with an orange cube on it, drawn with Diffuse on the forward path under a
// directional light from the upper left with hard shadows, seen from the front above: the cube's
// top, its front face and its unlit right face each take their own shade, and its shadow falls on
// the floor to the right of it, where the floor keeps only the ambient.
TEST_P(GoldenSceneTest, ShadowForward)
{
    UseShadowQuality(2, 1, 20.0f);
    Camera& camera = NewCamera(ColorRGBAf(0.2f, 0.2f, 0.5f, 1.0f), Vector3f(0.0f, 4.0f, -5.0f));
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.65f, 0.0f, 0.0f)));
    camera.SetRenderingPath(kRenderPathForward);
    Shader& diffuse = BuiltinShader("Diffuse");
    NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), NewMaterial(diffuse, ColorRGBAf(0.7f, 0.7f, 0.7f, 1.0f)),
                Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), 0.6f);
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), NewMaterial(diffuse, ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f)),
                Vector3f(-0.7f, 0.6f, 0.0f), EulerToQuaternion(Vector3f(0.0f, 0.3f, 0.0f)), 1.2f);
    GameObject& lightObject = NewLight(kLightDirectional, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.6f, Vector3f(0.0f, 5.0f, 0.0f),
                                       EulerToQuaternion(Vector3f(0.65f, 1.4f, 0.0f)));
    static_cast<Light*>(lightObject.GetComponentExactClassID(Light::kClassID))->SetShadows(1);
    ExpectMatchesReference("shadow-forward", {2, 8});
}

// Where the cube's shadow falls the floor draws in its shadowed variant, outside it lit; the map
// goes back to the pool and the keywords end with shadows off. Lit from the front above, the
// shadow falls behind the cube (towards +z).
TEST_P(GoldenSceneTest, ForwardLoopDarkensTheFloorInTheCubesShadow)
{
    UseShadowQuality(1, 0, 20.0f);
    BuildShadowScene(NewMaterial(NewShader(ShadowTestShader()), ColorRGBAf(1, 1, 1, 1)),
                     EulerToQuaternion(Vector3f(0.8f, 0.0f, 0.0f)));
    m_Renderer.Device().GetFrameStats().ResetFrameStats();
    const GoldenImage frame = m_Renderer.RenderFrame();
    ASSERT_FALSE(frame.rgba.empty());
    const Vector3f shadowed(0.0f, 0.0f, 1.2f);
    const Vector3f beside(2.0f, 0.0f, 1.2f);
    EXPECT_LT(PixelAt(frame, *m_Camera, shadowed), 40) << "in the cube's shadow";
    EXPECT_GT(PixelAt(frame, *m_Camera, beside), 215) << "beside it";
    EXPECT_GT(PixelAt(frame, *m_Camera, Vector3f(0.0f, 0.0f, -1.5f)), 215) << "in front of the cube";
    EXPECT_GT(m_Renderer.Device().GetFrameStats().shadowCasters, 0);
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the shadow map was given back";
    const ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsOff));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsDepth));

    // Without memory for a map the floor draws unshadowed, and the keywords are off all the same.
    const float savedVideoMemory = gGraphicsCaps.videoMemoryMB;
    gGraphicsCaps.videoMemoryMB = 0.0f;
    const GoldenImage noMap = m_Renderer.RenderFrame();
    gGraphicsCaps.videoMemoryMB = savedVideoMemory;
    EXPECT_GT(PixelAt(noMap, *m_Camera, shadowed), 215);
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(kKeywordShadowsOff));
    EXPECT_FALSE(GetGlobalShaderKeywords().IsEnabled(kKeywordShadowsDepth));
}

// Which targets a frame's draws went to, in order: true for a target with no colour attachment
// (a depth-only shadow map), false for one with colour (a camera's).
class DrawTargetRecorder
{
public:
    DrawTargetRecorder()
    {
        s_Kinds.clear();
        s_Saved = g_GL;
        g_GL.DrawElements = &RecordedDrawElements;
        g_GL.DrawArrays = &RecordedDrawArrays;
    }
    ~DrawTargetRecorder()
    {
        g_GL.DrawElements = s_Saved.DrawElements;
        g_GL.DrawArrays = s_Saved.DrawArrays;
    }
    DrawTargetRecorder(const DrawTargetRecorder&) = delete;
    DrawTargetRecorder& operator=(const DrawTargetRecorder&) = delete;
    const std::vector<bool>& DepthOnlyDraws() const { return s_Kinds; }

private:
    static void Record()
    {
        GLint type = GL_NONE;
        GLint framebuffer = 0;
        s_Saved.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        if (framebuffer != 0)
            s_Saved.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        s_Kinds.push_back(framebuffer != 0 && type == GL_NONE);
    }
    static void GL_APIENTRY RecordedDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
    {
        Record();
        s_Saved.DrawElements(mode, count, type, indices);
    }
    static void GL_APIENTRY RecordedDrawArrays(GLenum mode, GLint first, GLsizei count)
    {
        Record();
        s_Saved.DrawArrays(mode, first, count);
    }
    static inline std::vector<bool> s_Kinds;
    static inline GLESFunctions s_Saved;
};

// Two forward cameras under a shadowing sun: an off-screen one draws the cube on its floor into a
// render texture, and the on-screen one shows the same cube and floor from above with that
// texture on a quad beside them. Both cameras' shadow maps are drawn before either camera draws
// (the rasteriser then finishes them all before the first draw that samples one, instead of once
// per camera), each render takes the map drawn for it, and the frame is the same to the byte as
// one drawn with each camera's map made just before the camera. The cube's shadow darkens both
// floors.
TEST_P(GoldenSceneTest, EveryCamerasShadowMapIsDrawnBeforeTheFirstCameraDraws)
{
    UseShadowQuality(2, 1, 20.0f);
    Shader& diffuse = BuiltinShader("Diffuse");
    NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), NewMaterial(diffuse, ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f)),
                Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), 0.6f);
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), NewMaterial(diffuse, ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f)),
                Vector3f(-0.7f, 0.6f, 0.0f), EulerToQuaternion(Vector3f(0.0f, 0.3f, 0.0f)), 1.2f);
    GameObject& lightObject = NewLight(kLightDirectional, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.6f, Vector3f(0.0f, 5.0f, 0.0f),
                                       EulerToQuaternion(Vector3f(0.65f, 1.4f, 0.0f)));
    static_cast<Light*>(lightObject.GetComponentExactClassID(Light::kClassID))->SetShadows(1);

    RenderTexture& feed = NewAsset<RenderTexture>();
    feed.Reset();
    feed.SetWidth(64);
    feed.SetHeight(64);
    feed.SetDepthFormat(kDepthFormat16);
    feed.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    GameObject& feedObject = NewGameObject("Feed", {Camera::kClassID});
    feedObject.GetTransformPtr()->SetPositionAndRotation(Vector3f(3.0f, 3.0f, -3.0f), EulerToQuaternion(Vector3f(0.6f, -0.8f, 0.0f)));
    auto* feedCamera = static_cast<Camera*>(feedObject.GetComponentExactClassID(Camera::kClassID));
    feedCamera->SetClearFlags(kCameraClearSolidColor);
    feedCamera->SetBackgroundColor(ColorRGBAf(0.1f, 0.3f, 0.1f, 1.0f));
    feedCamera->SetRenderingPath(kRenderPathForward);
    feedCamera->SetTargetTexture(PPtr<RenderTexture>(feed.GetInstanceID()));

    Camera& camera = NewCamera(ColorRGBAf(0.2f, 0.2f, 0.5f, 1.0f), Vector3f(0.0f, 4.0f, -5.0f));
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.65f, 0.0f, 0.0f)));
    camera.SetRenderingPath(kRenderPathForward);
    Material& screen = NewMaterial(BuiltinShader("Unlit/Texture"), ColorRGBAf(1, 1, 1, 1));
    screen.SetTexture(FastPropertyName("_MainTex").index, &feed);
    // Upright before the camera, above the floor's far left corner, out of the sun.
    GameObject& quad = NewRenderer("Screen", NewPrimitiveMesh(PrimitiveMeshShape::kQuad), screen, Vector3f(-1.7f, 2.5f, 2.2f),
                                   EulerToQuaternion(Vector3f(0.65f, 0.0f, 0.0f)));
    quad.GetTransformPtr()->SetLocalScale(Vector3f(2.4f, 2.4f, 1.0f));
    static_cast<MeshRenderer*>(quad.GetComponentExactClassID(MeshRenderer::kClassID))->SetCastShadows(false);

    RenderManager& manager = GetRenderManager();
    EXPECT_FALSE(manager.GetShadowMapsAhead()) << "off unless turned on";
    manager.SetShadowMapsAhead(true);
    ResetShadowMapAheadStats();
    GoldenImage ahead;
    std::vector<bool> aheadDraws;
    {
        DrawTargetRecorder recorder;
        ahead = m_Renderer.RenderFrame();
        aheadDraws = recorder.DepthOnlyDraws();
    }
    const ShadowMapAheadStats stats = GetShadowMapAheadStats();
    EXPECT_EQ(stats.drawn, 2) << "one map for each camera";
    EXPECT_EQ(stats.taken, 2) << "each camera's render took its map";
    EXPECT_EQ(stats.unused, 0);
    EXPECT_EQ(GetShadowMapsDrawnAheadCount(), 0);
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the maps went back to the pool";

    manager.SetShadowMapsAhead(false);
    GoldenImage inline_;
    std::vector<bool> inlineDraws;
    {
        DrawTargetRecorder recorder;
        inline_ = m_Renderer.RenderFrame();
        inlineDraws = recorder.DepthOnlyDraws();
    }
    ASSERT_FALSE(ahead.rgba.empty());
    EXPECT_TRUE(ahead.rgba == inline_.rgba) << "the maps drawn ahead make the same picture";

    // The order, where the maps are depth textures (a device without them draws the map's depth
    // into colour).
    const auto depthAfterColour = [](const std::vector<bool>& draws) {
        const auto firstColour = std::find(draws.begin(), draws.end(), false);
        return std::find(firstColour, draws.end(), true) != draws.end();
    };
    if (std::count(aheadDraws.begin(), aheadDraws.end(), true) > 0)
    {
        EXPECT_FALSE(depthAfterColour(aheadDraws)) << "a shadow map drawn after a camera began drawing";
        EXPECT_TRUE(depthAfterColour(inlineDraws)) << "each camera's map drawn just before it";
        EXPECT_EQ(aheadDraws.size(), inlineDraws.size()) << "as many draws either way";
    }
    else
        EXPECT_NE(GetParam(), 3) << "the ES 3 device's maps are depth textures";
    manager.SetShadowMapsAhead(true);
    ExpectMatchesReference("shadow-maps-ahead", {2, 8});
    manager.SetShadowMapsAhead(false);
}

// The golden scene of the camera's depth texture: a turned cube before a sphere further back, the
// frame replaced after the scene's draws by the depth texture shown in grey (nearer is brighter,
// the cleared far depth black).
TEST_P(GoldenSceneTest, CameraDepthTexture)
{
    Camera& camera = NewCamera(ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f), Vector3f(0.0f, 0.0f, -3.0f));
    camera.SetRenderingPath(kRenderPathForward);
    camera.SetDepthTextureMode(kDepthTexDepthBit);
    Material& orange = NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), orange, Vector3f(-0.4f, 0.0f, 0.0f),
                EulerToQuaternion(Vector3f(0.5f, 0.6f, 0.0f)));
    NewRenderer("Sphere", NewPrimitiveMesh(PrimitiveMeshShape::kSphere), orange, Vector3f(0.6f, 0.2f, 1.5f),
                Quaternionf::identity(), 1.5f);
    static Material* s_Grey = nullptr;
    s_Grey = &NewMaterial(NewShader(TextureQuadShader("Test/Depth Grey", R"(uniform highp sampler2D _MainTex;
IN highp vec2 uv;
void main()
{
    highp float depth = TEX2D(_MainTex, uv).r;
    FRAG_COLOR = vec4(vec3(clamp((1.0 - depth) * 6.0, 0.0, 1.0)), 1.0);
}
)")),
                          ColorRGBAf(1, 1, 1, 1));
    const auto showDepth = [](Camera& camera, const CullResults&, void*) {
        if (RenderTexture* depth = camera.GetDepthTexture())
            BlitWithMaterial(depth, nullptr, s_Grey, 0, true);
        camera.SetupRender(GetGfxDevice(), kCameraRenderSetupViewport);
    };
    GetRenderManager().SetCameraRenderFunction(showDepth, nullptr);
    ExpectMatchesReference("camera-depth", {2, 8});
    GetRenderManager().SetCameraRenderFunction(nullptr, nullptr);
    s_Grey = nullptr;
}

// A spot light's map (one perspective view) and a point light's cube map (six faces) shadow the
// floor on the far side of the cube from the light, drawn in the forward loop's additive pass with
// the built-in Diffuse shader: there the floor takes only the ambient, while a floor point as far
// from the light that it reaches past the cube is lit. The maps go back to the pool.
TEST_P(GoldenSceneTest, SpotAndPointLightsShadowTheFloorBehindTheCube)
{
    UseShadowQuality(1, 0, 20.0f);
    const Vector3f lightPosition(-2.0f, 2.5f, 0.0f);
    // 3.2 m across the floor from below the light, one behind the cube, one past its side.
    const Vector3f behindCube(1.2f, 0.0f, 0.0f);
    const Vector3f pastCube(-2.0f + 3.2f * 0.5f, 0.0f, 3.2f * 0.8660254f);
    const struct
    {
        const char* what;
        LightType type;
        Quaternionf rotation;
    } cases[] = {
        {"spot", kLightSpot, EulerToQuaternion(Vector3f(0.6f, 1.2f, 0.0f))},
        {"point", kLightPoint, Quaternionf::identity()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Camera& camera = NewCamera(ColorRGBAf(0.2f, 0.2f, 0.5f, 1.0f), Vector3f(0.0f, 8.0f, -1.0f));
        camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(1.3f, 0.0f, 0.0f)));
        camera.SetRenderingPath(kRenderPathForward);
        Material& white = NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), white, Vector3f(0.0f, 0.0f, 0.0f),
                    Quaternionf::identity(), 0.6f);
        NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), white, Vector3f(0.0f, 0.5f, 0.0f));
        GameObject& lightObject =
            NewLight(c.type, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 2.0f, lightPosition, c.rotation, 10.0f);
        Light& light = *static_cast<Light*>(lightObject.GetComponentExactClassID(Light::kClassID));
        light.SetSpotAngle(120.0f);
        light.SetShadows(1);

        m_Renderer.Device().GetFrameStats().ResetFrameStats();
        std::string reported;
        const GoldenImage frame = RenderFrameCapturingReports(reported);
        ASSERT_FALSE(frame.rgba.empty());
        EXPECT_EQ(reported, "");
        const int shadowed = PixelAt(frame, camera, behindCube);
        const int lit = PixelAt(frame, camera, pastCube);
        EXPECT_GT(lit - shadowed, 40) << "behind the cube " << shadowed << ", past its side " << lit;
        EXPECT_GT(m_Renderer.Device().GetFrameStats().shadowCasters, 0);
        EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the shadow map was given back";
        // Without shadows the floor behind the cube is lit as brightly as past it.
        light.SetShadows(0);
        const GoldenImage unshadowed = m_Renderer.RenderFrame();
        EXPECT_LE(std::abs(PixelAt(unshadowed, camera, behindCube) - lit), 12) << "unshadowed";
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        m_GameObjects.clear();
    }
}

// The directional light's map itself, read back through a shader that draws the sampled depth:
// where the cube stands between the light and the floor the map holds the cube, nearer the light
// than the floor behind it; beside the cube it holds the floor's own depth, and over the cube's top
// that top's depth. The one-pixel border round a single cascade is left as cleared (the far
// plane). Where the device compares natively the map is a shadow-map texture, else a plain depth
// texture.
TEST_P(GoldenSceneTest, DirectionalShadowMapHoldsTheCubeNearerThanTheFloorItShadows)
{
    UseShadowQuality(1, 0, 20.0f);
    BuildShadowScene(NewMaterial(NewShader(ShadowTestShader()), ColorRGBAf(1, 1, 1, 1)),
                     EulerToQuaternion(Vector3f(0.8f, 0.0f, 0.0f)));
    struct Capture
    {
        Material* readback = nullptr;
        MinMaxAABB receivers;
        bool rendered = false;
        int format = -1;
        int width = 0;
        int height = 0;
        Matrix4x4f worldToShadow[4];
        std::vector<uint8_t> texels;
    } capture;
    capture.readback = &NewMaterial(NewShader(DepthReadbackShader()), ColorRGBAf(1, 1, 1, 1));
    auto* floorRenderer = static_cast<MeshRenderer*>(m_Floor->GetComponentExactClassID(MeshRenderer::kClassID));
    capture.receivers = MinMaxAABB(floorRenderer->GetWorldAABB());
    capture.receivers.m_Min.y -= 0.01f;
    capture.receivers.m_Max.y += 0.01f;

    const Camera::RenderFunction renderMap = [](Camera& camera, CullResults& results, void* user) {
        Capture& c = *static_cast<Capture*>(user);
        ActiveLight* sun = nullptr;
        for (ActiveLight& light : results.activeLights.lights)
            if (light.lightType == kLightDirectional)
                sun = &light;
        if (sun == nullptr || results.shadowCullData == nullptr)
            return;
        RenderTexture* map = RenderLightShadowMap(*results.shadowCullData, *sun, c.receivers, false, c.worldToShadow);
        c.rendered = map != nullptr;
        if (map == nullptr)
            return;
        c.format = map->GetColorFormat();
        c.width = map->GetWidth();
        c.height = map->GetHeight();
        // A shadow-map texture compares when sampled; the read-back wants the stored value.
        const unsigned name = static_cast<unsigned>(TextureIdMap::QueryNativeTexture(TextureID(map->GetTextureID())));
        const auto setCompare = [&](GLint mode) {
            GLint bound = 0;
            g_GL.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            g_GL.BindTexture(GL_TEXTURE_2D, name);
            g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, mode);
            g_GL.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        };
        if (c.format == kRTFormatShadowMap)
            setCompare(GL_NONE);
        RenderTexture* target = GetRenderBufferManager().GetTempBuffer(c.width, c.height, 0, kRTFormatARGB32, 0);
        if (target != nullptr)
        {
            BlitWithMaterial(map, target, c.readback, 0, true);
            c.texels.resize(static_cast<size_t>(c.width) * c.height * 4);
            if (!GetGfxDevice().ReadPixels(0, 0, c.width, c.height, c.texels.data()))
                c.texels.clear();
            GetRenderBufferManager().ReleaseTempBuffer(target);
        }
        if (c.format == kRTFormatShadowMap)
            setCompare(GL_COMPARE_REF_TO_TEXTURE);
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().ReleaseTempBuffer(map);
        camera.SetupRender(GetGfxDevice(), kCameraRenderSetupViewport);
    };

    GfxDevice& device = m_Renderer.Device();
    std::string reported;
    {
        // Nothing is reported on the way: an incomplete framebuffer for the map would be.
        CapturedReports reports;
        device.BeginFrame();
        UpdatePendingRenderers();
        GetRendererScene()->BeginCameraRender();
        CullResults results;
        m_Camera->Cull(results);
        m_Camera->SetupRender(device, kCameraRenderSetupViewport);
        m_Camera->DoRender(device, results, renderMap, &capture, 0);
        GetRendererScene()->EndCameraRender();
        device.EndFrame();
        reported = reports.Text();
    }
    EXPECT_EQ(reported, "");

    ASSERT_TRUE(capture.rendered) << "no shadow map";
    EXPECT_EQ(capture.format, gGraphicsCaps.shadowSamplers ? kRTFormatShadowMap : kRTFormatDepth);
    ASSERT_EQ(capture.texels.size(), static_cast<size_t>(capture.width) * capture.height * 4) << "no read-back";
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);

    // The depth the map holds where a world point falls in it, and the point's own depth there.
    const auto stored = [&](int x, int y) {
        const uint8_t* texel = &capture.texels[(static_cast<size_t>(y) * capture.width + x) * 4];
        return texel[0] / 255.0f + texel[1] / 65025.0f + texel[2] / 16581375.0f + texel[3] / 4228250625.0f;
    };
    struct Seen
    {
        float stored;
        float own;
    };
    const auto look = [&](const Vector3f& world) {
        const Vector3f coord = capture.worldToShadow[0].MultiplyPoint3(world);
        const int x = static_cast<int>(coord.x * capture.width);
        const int y = static_cast<int>(coord.y * capture.height);
        EXPECT_TRUE(x > 0 && y > 0 && x < capture.width - 1 && y < capture.height - 1) << "off the map";
        return Seen{stored(std::clamp(x, 0, capture.width - 1), std::clamp(y, 0, capture.height - 1)), coord.z};
    };
    const Seen shadowed = look(Vector3f(0.0f, 0.0f, 1.2f));
    const Seen beside = look(Vector3f(2.0f, 0.0f, 1.2f));
    const Seen top = look(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_LT(shadowed.stored, shadowed.own - 0.1f) << "the cube lies nearer the light than the shadowed floor";
    // The casters' bias pushes every stored depth a small step away from the light.
    for (const auto& [seen, what] : {std::pair{beside, "beside the cube the floor itself"}, std::pair{top, "over the cube its top"}})
    {
        EXPECT_GE(seen.stored, seen.own) << what;
        EXPECT_LT(seen.stored, seen.own + 0.02f) << what;
    }
    EXPECT_LT(shadowed.stored, beside.stored - 0.1f);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{capture.width - 1, capture.height / 2}})
        EXPECT_GT(stored(x, y), 0.999f) << "the border at " << x << ", " << y << " is not drawn";
}

// A forward camera asked for the depth texture draws its visible objects into a depth texture of its
// own before its frame, which it holds through the render and gives back at the end: read back
// through a shader that draws the sampled depth, the cube in front stands nearer than the cleared
// far depth around it.
TEST_P(GoldenSceneTest, AForwardCameraAskedForTheDepthTextureDrawsTheSceneIntoIt)
{
    Camera& camera = NewCamera(ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f), Vector3f(0.0f, 0.0f, -3.0f));
    camera.SetRenderingPath(kRenderPathForward);
    camera.SetDepthTextureMode(kDepthTexDepthBit);
    Material& orange = NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), orange, Vector3f(0.0f, 0.0f, 0.0f),
                EulerToQuaternion(Vector3f(0.5f, 0.6f, 0.0f)));
    struct Capture
    {
        Material* readback = nullptr;
        int width = 0;
        int height = 0;
        int format = -1;
        std::vector<uint8_t> texels;
    } capture;
    capture.readback = &NewMaterial(NewShader(DepthReadbackShader()), ColorRGBAf(1, 1, 1, 1));
    const auto readDepth = [](Camera& camera, const CullResults&, void* user) {
        Capture& c = *static_cast<Capture*>(user);
        RenderTexture* depth = camera.GetDepthTexture();
        if (depth == nullptr)
            return;
        c.width = depth->GetWidth();
        c.height = depth->GetHeight();
        c.format = depth->GetColorFormat();
        RenderTexture* target = GetRenderBufferManager().GetTempBuffer(c.width, c.height, 0, kRTFormatARGB32, 0);
        if (target != nullptr)
        {
            BlitWithMaterial(depth, target, c.readback, 0, true);
            c.texels.resize(static_cast<size_t>(c.width) * c.height * 4);
            if (!GetGfxDevice().ReadPixels(0, 0, c.width, c.height, c.texels.data()))
                c.texels.clear();
            GetRenderBufferManager().ReleaseTempBuffer(target);
        }
        RenderTexture::SetActive(nullptr);
        camera.SetupRender(GetGfxDevice(), kCameraRenderSetupViewport);
    };
    GetRenderManager().SetCameraRenderFunction(readDepth, &capture);
    std::string reported;
    {
        CapturedReports reports;
        m_Renderer.RenderFrame();
        reported = reports.Text();
    }
    GetRenderManager().SetCameraRenderFunction(nullptr, nullptr);
    EXPECT_EQ(reported, "");
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the depth texture was given back";
    EXPECT_EQ(camera.GetDepthTexture(), nullptr);
    ASSERT_EQ(capture.format, kRTFormatDepth) << "no depth texture during the render";
    ASSERT_EQ(capture.texels.size(), static_cast<size_t>(capture.width) * capture.height * 4) << "no read-back";
    const auto stored = [&](int x, int y) {
        const uint8_t* texel = &capture.texels[(static_cast<size_t>(y) * capture.width + x) * 4];
        return texel[0] / 255.0f + texel[1] / 65025.0f + texel[2] / 16581375.0f + texel[3] / 4228250625.0f;
    };
    EXPECT_LT(stored(capture.width / 2, capture.height / 2), 0.99f) << "the cube";
    EXPECT_GT(stored(2, 2), 0.999f) << "the far depth the texture was cleared to";
}

// A camera that clears only depth draws its objects' colour after rendering a shadow map: the
// depth-only target of the map turns colour writes off, and the next target turns them on again
// even when its first pass has the same blend state as the casters.
TEST_P(GoldenSceneTest, ColourIsWrittenAfterTheShadowMapWhenTheCameraClearsOnlyDepth)
{
    UseShadowQuality(1, 0, 20.0f);
    BuildShadowScene(NewMaterial(NewShader(ShadowTestShader()), ColorRGBAf(1, 1, 1, 1)),
                     EulerToQuaternion(Vector3f(0.8f, 0.0f, 0.0f)));
    const Vector3f inFront(0.0f, 0.0f, -1.5f);
    // First a red frame with nothing drawn, then the scene over it with a depth-only clear.
    m_Camera->SetBackgroundColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    m_Camera->SetCullingMask(0);
    const GoldenImage red = m_Renderer.RenderFrame();
    ASSERT_FALSE(red.rgba.empty());
    ASSERT_GT(PixelAt(red, *m_Camera, inFront), 215);
    m_Camera->SetCullingMask(0xFFFFFFFFu);
    m_Camera->SetClearFlags(kCameraClearDepth);
    m_Renderer.Device().GetFrameStats().ResetFrameStats();
    const GoldenImage frame = m_Renderer.RenderFrame();
    ASSERT_FALSE(frame.rgba.empty());
    const Vector3f screen = m_Camera->WorldToScreenPoint(inFront);
    const size_t at = (static_cast<size_t>(kGoldenHeight - 1 - static_cast<int>(screen.y)) * kGoldenWidth +
                       static_cast<size_t>(screen.x)) * 4;
    EXPECT_GT(frame.rgba[at + 1], 215) << "the lit floor (white), not the red left behind";
    EXPECT_GT(m_Renderer.Device().GetFrameStats().shadowCasters, 0);
}

// The blur takes the rotated kernel where its shader runs, with a shorter reach; otherwise the
// plain blur at full softness; without either, no blur.
TEST_P(GoldenSceneTest, ShadowBlurFallsBackToThePlainKernel)
{
    float softness = 4.0f;
    Material* chosen = ChooseShadowBlurMaterial(softness);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetShader(), m_Mapper->FindShader("Hidden/Shadow-ScreenBlurRotated"));
    EXPECT_FLOAT_EQ(softness, 3.2f);

    CleanupShadowBlurMaterials();
    // The mapper left with the plain blur and a rotated blur with a program for no device here.
    Shader* plain = m_Mapper->FindShader("Hidden/Shadow-ScreenBlur");
    m_Mapper->ClearShaders();
    m_Mapper->AddShader(plain, "Hidden/Shadow-ScreenBlur");
    Shader& unsupported = NewShader("Shader \"Hidden/Shadow-ScreenBlurRotated\" { SubShader { Pass { Program \"vp\" { "
                                    "SubProgram \"d3d9\" { \"vs_2_0\" } } } } }");
    m_Mapper->AddShader(&unsupported, "Hidden/Shadow-ScreenBlurRotated");
    ASSERT_FALSE(unsupported.IsSupported());
    softness = 4.0f;
    chosen = ChooseShadowBlurMaterial(softness);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetShader(), m_Mapper->FindShader("Hidden/Shadow-ScreenBlur"));
    EXPECT_FLOAT_EQ(softness, 4.0f);

    // Without either blur shader the blur step is skipped, silently: the collected shadows come
    // back as they are, still taken from the pool.
    CleanupShadowBlurMaterials();
    m_Mapper->ClearShaders();
    RenderTexture* collected = GetRenderBufferManager().GetTempBuffer(64, 64, 0, kRTFormatARGB32, 0);
    ASSERT_NE(collected, nullptr);
    {
        CapturedReports reports;
        EXPECT_EQ(BlurScreenSpaceShadows(collected, 2, 50.0f, 4.0f, 1.0f), collected);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 1);
    GetRenderBufferManager().ReleaseTempBuffer(collected);
}

// An end-of-camera image filter on a camera drawing into the back buffer: the camera draws into
// the filters' intermediate texture, the filter gets it as its source with the back buffer as its
// destination, and what the filter draws is the frame (here every colour inverted).
struct InvertFilter
{
    static inline Material* s_Material = nullptr;
    static inline int s_Calls = 0;
    static inline int s_SourceWidth = 0;
    static inline bool s_DestinationIsBackBuffer = false;
    static void Run(Object*, Object* sourceObject, Object* destinationObject)
    {
        auto* source = static_cast<RenderTexture*>(sourceObject);
        auto* destination = static_cast<RenderTexture*>(destinationObject);
        ++s_Calls;
        s_SourceWidth = source != nullptr ? source->GetWidth() : 0;
        s_DestinationIsBackBuffer = destination == nullptr;
        BlitWithMaterial(source, destination, s_Material, 0, true);
    }
};

std::string InvertShader()
{
    return TextureQuadShader("Test/Invert", R"(uniform lowp sampler2D _MainTex;
IN highp vec2 uv;
void main()
{
    FRAG_COLOR = vec4(1.0 - TEX2D(_MainTex, uv).rgb, 1.0);
}
)");
}

TEST_P(GoldenSceneTest, AnEndImageFilterDrawsTheFrameFromTheCamerasPicture)
{
    Camera& camera = NewCamera(ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f), Vector3f(0.0f, 0.0f, -3.0f));
    Material& orange = NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), orange, Vector3f(0.0f, 0.0f, 0.0f),
                EulerToQuaternion(Vector3f(0.5f, 0.6f, 0.0f)));
    const GoldenImage plain = m_Renderer.RenderFrame();
    ASSERT_FALSE(plain.rgba.empty());

    InvertFilter::s_Material = &NewMaterial(NewShader(InvertShader()), ColorRGBAf(1, 1, 1, 1));
    InvertFilter::s_Calls = 0;
    camera.InsertImageFilter(&camera, &InvertFilter::Run, false, false);
    CapturedReports reports;
    const GoldenImage filtered = m_Renderer.RenderFrame();
    camera.RemoveImageFilter(&camera, &InvertFilter::Run);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    ASSERT_FALSE(filtered.rgba.empty());
    EXPECT_EQ(InvertFilter::s_Calls, 1);
    EXPECT_EQ(InvertFilter::s_SourceWidth, kGoldenWidth) << "the camera drew into a texture of its own size";
    EXPECT_TRUE(InvertFilter::s_DestinationIsBackBuffer);
    int largest = 0;
    for (size_t i = 0; i < plain.rgba.size(); ++i)
        if (i % 4 != 3)
            largest = std::max(largest, std::abs(int(filtered.rgba[i]) - (255 - int(plain.rgba[i]))));
    EXPECT_LE(largest, 2) << "every channel of the frame inverted";
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the intermediate textures given back";

    // Without the filter the camera draws straight into the back buffer again.
    const GoldenImage again = m_Renderer.RenderFrame();
    EXPECT_EQ(again.rgba, plain.rgba);
}

// A see-through-queue shader that first grabs the frame (into "_GrabTexture", or into the named
// texture) and then draws it inverted where it lies: each fragment samples the grab at its own
// place on the screen, from its clip position.
std::string GrabInvertShader(const std::string& grabName)
{
    const std::string sampler = grabName.empty() ? "_GrabTexture" : grabName;
    const std::string body = R"(#ifdef VERTEX
IN vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
OUT highp vec4 clipPosition;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    clipPosition = gl_Position;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D )" + sampler + R"(;
IN highp vec4 clipPosition;
void main()
{
    highp vec2 uv = clipPosition.xy / clipPosition.w * 0.5 + 0.5;
    FRAG_COLOR = vec4(1.0 - TEX2D()" + sampler + R"(, uv).rgb, 1.0);
}
#endif
)";
    const std::string grab = grabName.empty() ? "GrabPass { }" : "GrabPass { \"" + grabName + "\" }";
    return "Shader \"Test/Grab Invert\" { SubShader { Tags { \"Queue\" = \"Transparent\" } " + grab +
           " Pass { ZWrite Off Program \"vp\" { " + BothDevicesProgram("", body) + "} } } }";
}

// Two cameras side by side, each with a backdrop of its own, see an opaque orange quad and, in the
// see-through queue, a grabbing quad that covers its right part and the backdrop beside it. Where
// the grabbing quad lies each camera shows its own picture inverted: the orange quad and its own
// backdrop, so the second camera grabbed anew rather than reusing the first one's texture (a named
// grab is grabbed once per camera). After the frame the pool has every grab texture back.
TEST_P(GoldenSceneTest, AGrabPassDrawsTheFrameBehindItInverted)
{
    for (const std::string grabName : {"", "_NamedGrab"})
    {
        SCOPED_TRACE(grabName.empty() ? "unnamed grab" : "named grab");
        const ColorRGBAf backdrops[2] = {ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f), ColorRGBAf(0.3f, 0.1f, 0.1f, 1.0f)};
        Camera* cameras[2];
        for (int i = 0; i < 2; ++i)
        {
            cameras[i] = &NewCamera(backdrops[i], Vector3f(0.0f, 0.0f, -2.5f));
            cameras[i]->SetNormalizedViewportRect(Rectf(0.5f * i, 0.0f, 0.5f, 1.0f));
            cameras[i]->SetDepth(float(i));
        }
        Mesh& quad = NewPrimitiveMesh(PrimitiveMeshShape::kQuad);
        const ColorRGBAf orange(0.9f, 0.6f, 0.2f, 1.0f);
        NewRenderer("Opaque", quad, NewMaterial(NewShader(OpaqueColourShader()), orange), Vector3f(-0.2f, 0.0f, 0.5f));
        NewRenderer("Grabbing", quad, NewMaterial(NewShader(GrabInvertShader(grabName)), ColorRGBAf(1, 1, 1, 1)),
                    Vector3f(0.3f, 0.0f, 0.0f), Quaternionf::identity(), 0.5f);

        CapturedReports reports;
        const GoldenImage frame = m_Renderer.RenderFrame();
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        ASSERT_FALSE(frame.rgba.empty());
        EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "the grab textures given back";

        // The colour where a world point shows through a camera (its screen points lie in its half).
        const auto colourAt = [&](int camera, const Vector3f& world) {
            const Vector3f screen = cameras[camera]->WorldToScreenPoint(world);
            const int x = static_cast<int>(screen.x);
            const int y = kGoldenHeight - 1 - static_cast<int>(screen.y);
            const uint8_t* pixel = &frame.rgba[(static_cast<size_t>(y) * kGoldenWidth + x) * 4];
            return Vector3f(pixel[0], pixel[1], pixel[2]);
        };
        const auto expectColour = [](const Vector3f& actual, const ColorRGBAf& expected, bool inverted, const char* what) {
            const float want[3] = {expected.r, expected.g, expected.b};
            const float got[3] = {actual.x, actual.y, actual.z};
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], (inverted ? 1.0f - want[c] : want[c]) * 255.0f, 3.0f) << what << ", channel " << c;
        };
        // The grabbing quad spans x 0.05..0.55 at z 0; the opaque one x -0.7..0.3 at z 0.5, which
        // seen from the camera lies behind the grabbing one's left part only.
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i == 0 ? "left camera" : "right camera");
            expectColour(colourAt(i, Vector3f(-0.5f, 0.0f, 0.5f)), orange, false, "the uncovered opaque quad");
            expectColour(colourAt(i, Vector3f(0.15f, 0.0f, 0.0f)), orange, true, "the opaque quad under the grab");
            expectColour(colourAt(i, Vector3f(0.45f, 0.0f, 0.0f)), backdrops[i], true, "the backdrop under the grab");
            expectColour(colourAt(i, Vector3f(0.45f, 0.4f, 0.0f)), backdrops[i], false, "the backdrop beside it");
        }
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        m_GameObjects.clear();
    }
}

// Two lights with halos over a dark backdrop: each a soft round glow of the built-in falloff in the
// light's colour, at its place and of the size the render settings' halo strength gives its range
// (0.5 x 3). The blue one stands behind the edge of an opaque grey quad, which hides the right half
// of its glow (the halos are depth-tested, drawn at queue 3000 after the opaque geometry).
TEST_P(GoldenSceneTest, LightHalosGlowAroundTheirLights)
{
    auto& settings = NewAsset<RenderSettings>();
    settings.Reset();
    SetManagerInContext(ManagerContext::kRenderSettings, &settings);
    settings.ApplyHaloTexture();
    auto& halos = NewAsset<HaloManager>();
    halos.Reset();
    halos.AwakeAfterLoad(kAwakeMadeFromCode);
    SetManagerInContext(ManagerContext::kHaloManager, &halos);

    NewCamera(ColorRGBAf(0.05f, 0.05f, 0.12f, 1.0f), Vector3f(0.0f, 0.0f, -5.0f));
    NewRenderer("Grey quad", NewPrimitiveMesh(PrimitiveMeshShape::kQuad),
                NewMaterial(NewShader(OpaqueColourShader()), ColorRGBAf(0.4f, 0.4f, 0.4f, 1.0f)), Vector3f(1.5f, -0.3f, 0.0f),
                Quaternionf::identity(), 1.2f);
    const Quaternionf none = Quaternionf::identity();
    for (const auto& [colour, position] : {std::pair{ColorRGBAf(1.0f, 0.35f, 0.2f, 1.0f), Vector3f(-1.1f, 0.5f, 1.0f)},
                                           std::pair{ColorRGBAf(0.3f, 0.5f, 1.0f, 1.0f), Vector3f(0.9f, -0.3f, 1.0f)}})
    {
        GameObject& lamp = NewLight(kLightPoint, colour, 1.0f, position, none, 3.0f);
        static_cast<Light*>(lamp.GetComponentExactClassID(Light::kClassID))->SetDrawHalo(true);
    }
    ASSERT_EQ(halos.GetHalos().size(), 2u);
    ExpectMatchesReference("light-halos", {2, 8});
    // The halo material, made on the first frame from the scene's shader, goes with it.
    Object::DestroySingleObject(GetHaloMaterial());
}

// A blob-shadow projector (the built-in "Projector/Multiply" with its default cookie, a flat
// mid-grey, and a white fall-off) looking straight down onto an unlit floor with a cube and a
// sphere on it: inside its square footprint the floor and the cube's lit part are halved, outside
// they keep their colour. The sphere's shader ignores projectors, so it stays whole even inside.
TEST_P(GoldenSceneTest, ProjectorHalvesTheColourInsideItsFootprint)
{
    Camera& camera = NewCamera(ColorRGBAf(0.1f, 0.1f, 0.2f, 1.0f), Vector3f(0.0f, 5.0f, -4.0f));
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.85f, 0.0f, 0.0f)));
    camera.SetRenderingPath(kRenderPathForward);
    Shader& opaque = NewShader(OpaqueColourShader());
    std::string ignoring = OpaqueColourShader();
    ignoring.replace(ignoring.find("Golden/Opaque Colour"), std::string("Golden/Opaque Colour").size(), "Golden/No Projectors");
    const std::string tags = R"("Queue" = "Geometry")";
    ignoring.replace(ignoring.find(tags), tags.size(), tags + R"( "IgnoreProjector" = "True")");
    const ColorRGBAf floorColour(0.8f, 0.8f, 0.8f, 1.0f);
    const ColorRGBAf cubeColour(0.9f, 0.5f, 0.2f, 1.0f);
    NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), NewMaterial(opaque, floorColour),
                Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), 0.6f);
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), NewMaterial(opaque, cubeColour),
                Vector3f(-1.2f, 0.5f, 0.0f));
    NewRenderer("Sphere", NewPrimitiveMesh(PrimitiveMeshShape::kSphere),
                NewMaterial(NewShader(ignoring), ColorRGBAf(0.2f, 0.6f, 1.0f, 1.0f)), Vector3f(0.8f, 0.5f, 0.2f));
    // 4 above the floor with a 40 degree frustum: a footprint 2.9 wide on the floor (x and z within
    // -1.46..1.46), 2.2 wide on the cube's top (within -1.09..1.09).
    GameObject& projectorObject = NewGameObject("Blob shadow", {Projector::kClassID});
    projectorObject.GetTransformPtr()->SetPositionAndRotation(Vector3f(0.0f, 4.0f, 0.0f),
                                                              AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 1.5707963f));
    auto& projector = *static_cast<Projector*>(projectorObject.GetComponentExactClassID(Projector::kClassID));
    projector.SetFieldOfView(40.0f);
    projector.SetNearClipPlane(0.5f);
    projector.SetFarClipPlane(10.0f);
    projector.SetMaterial(&NewMaterial(BuiltinShader("Projector/Multiply"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)));
    // The material changed after the projector was added: added again, it takes the shader's queue.
    projector.SetEnabled(false);
    projector.SetEnabled(true);
    ExpectMatchesReference("projector", {2, 8});

    const GoldenImage frame = m_Renderer.RenderFrame();
    const int lit = static_cast<int>(std::lround(floorColour.r * 255.0f));
    EXPECT_NEAR(PixelAt(frame, camera, Vector3f(0.0f, 0.0f, -0.8f)), lit / 2, 3) << "the floor inside the footprint";
    EXPECT_NEAR(PixelAt(frame, camera, Vector3f(0.0f, 0.0f, -2.2f)), lit, 3) << "the floor outside it";
    EXPECT_NEAR(PixelAt(frame, camera, Vector3f(-0.85f, 1.0f, -0.2f)), static_cast<int>(cubeColour.r * 255.0f) / 2, 3)
        << "the cube's top inside the footprint";
    EXPECT_NEAR(PixelAt(frame, camera, Vector3f(0.8f, 1.0f, 0.2f)), static_cast<int>(std::lround(0.2f * 255.0f)), 3)
        << "the sphere's top, not darkened";
}

// A lens flare of two elements over a dark backdrop, drawn by the camera's flare layer with the
// built-in "Hidden/Internal-Flare" (added over the frame): a round white-hot glow on the source,
// up and right of the centre, tinted by the lens flare's orange, and a smaller fixed-colour blue
// disc beyond the centre on the line from the source through it (position 1.6). The atlas is one
// soft disc over the whole texture (layout 2). Out of play the flare takes its full brightness on
// the first frame.
TEST_P(GoldenSceneTest, ALensFlareDrawsItsElementsAlongTheLineThroughTheCentre)
{
    Camera& camera = NewCamera(ColorRGBAf(0.05f, 0.05f, 0.1f, 1.0f), Vector3f(0.0f, 0.0f, -5.0f));
    ASSERT_NE(AddComponent(*camera.GetGameObjectPtr(), FlareLayer::kClassID), nullptr);

    constexpr int kSize = 32;
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float dx = (x + 0.5f) / (kSize / 2) - 1.0f;
            const float dy = (y + 0.5f) / (kSize / 2) - 1.0f;
            const float falloff = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
            const uint8_t value = static_cast<uint8_t>(std::lround(255.0f * falloff * falloff));
            uint8_t* texel = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
            texel[0] = texel[1] = texel[2] = texel[3] = value;
        }
    auto& atlas = NewAsset<Texture2D>();
    ASSERT_TRUE(atlas.InitTexture(kSize, kSize, kTexFormatRGBA32, 0, 1));
    ASSERT_TRUE(atlas.SetPixels32(0, pixels.data(), kSize * kSize));
    atlas.Apply(false, false);

    auto& flare = NewAsset<Flare>();
    flare.Reset();
    flare.SetTexture(PPtr<Texture>(&atlas));
    flare.SetTextureLayout(2);
    flare.SetUseFog(false);
    FlareElement glow;
    glow.m_Size = 30.0f;
    glow.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    FlareElement disc;
    disc.m_Position = 1.6f;
    disc.m_Size = 12.0f;
    disc.m_Color = ColorRGBAf(0.2f, 0.4f, 0.9f, 1.0f);
    disc.m_UseLightColor = false;
    flare.SetElements({glow, disc});

    GameObject& source = NewGameObject("Flare source", {LensFlare::kClassID});
    source.GetTransformPtr()->SetPosition(Vector3f(1.0f, 0.7f, 1.0f));
    auto& lensFlare = *static_cast<LensFlare*>(source.GetComponentExactClassID(LensFlare::kClassID));
    lensFlare.SetFlare(PPtr<Flare>(&flare));
    lensFlare.SetColor(ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
    ExpectMatchesReference("lens-flare", {2, 8});
    // The flare material, made on the first draw from the scene's shader, goes with the scene.
    CleanupFlareManager();
}

// Sprites through the built-in sprite shader: one 8 x 8 sprite (a disc of four coloured quarters,
// clear outside it, point filtered) drawn by three sprite renderers in a row, untinted, tinted red
// and tinted a half-transparent blue; the three are merged into one dynamic batch and blended over
// the backdrop by the disc's alpha times the tint's. The material holds the texture too: each
// renderer also puts it in its own property block, but on the OpenGL ES 2.0 device a block's
// texture does not reach the sampler yet, so the scene pins batching, tints and blending on both.
TEST_P(GoldenSceneTest, SpritesDrawnInOneBatchWithTheirTints)
{
    NewCamera(ColorRGBAf(0.15f, 0.2f, 0.15f, 1.0f), Vector3f(0.0f, 0.0f, -2.5f));
    std::vector<uint8_t> disc(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            uint8_t* p = &disc[(y * 8 + x) * 4];
            const float dx = x - 3.5f;
            const float dy = y - 3.5f;
            p[0] = x >= 4 ? 240 : 40;
            p[1] = y >= 4 ? 220 : 60;
            p[2] = (x >= 4) != (y >= 4) ? 230 : 30;
            p[3] = dx * dx + dy * dy <= 16.0f ? 255 : 0;
        }
    Texture2D& texture = NewAsset<Texture2D>();
    texture.Reset();
    texture.GetSettings().m_FilterMode = 0;
    texture.GetSettings().m_WrapMode = 1;
    ASSERT_TRUE(texture.InitTexture(8, 8, kTexFormatRGBA32));
    ASSERT_TRUE(texture.SetPixels32(0, disc.data(), 64));
    texture.Apply(false, false);
    Sprite& sprite = NewAsset<Sprite>();
    sprite.SetRect(Rectf(0.0f, 0.0f, 8.0f, 8.0f));
    sprite.SetPixelsToUnits(12.0f);
    SpriteRenderData& rd = sprite.GetRenderData();
    rd.texture = PPtr<Texture2D>(&texture);
    const float half = 4.0f / 12.0f;
    rd.vertices = {{{-half, -half, 0.0f}}, {{half, -half, 0.0f}}, {{half, half, 0.0f}}, {{-half, half, 0.0f}}};
    rd.indices = {0, 2, 1, 0, 3, 2};
    rd.settingsRaw = SpriteRenderData::kGenerateTexCoordsBit;
    rd.uvTransform = {12.0f, 4.0f, 12.0f, 4.0f};
    sprite.AwakeAfterLoad(kAwakeReadOnMainThread);
    Material& material = NewMaterial(BuiltinShader("Sprites/Default"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    material.SetTexture(FastPropertyName("_MainTex").index, &texture);
    const ColorRGBAf tints[] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.3f, 0.3f, 1.0f}, {0.3f, 0.5f, 1.0f, 0.5f}};
    for (int i = 0; i < 3; ++i)
    {
        GameObject& gameObject = NewGameObject("Sprite", {SpriteRenderer::kClassID});
        gameObject.GetTransformPtr()->SetPosition(Vector3f(-0.8f + 0.8f * float(i), 0.0f, 0.0f));
        auto* renderer = static_cast<SpriteRenderer*>(gameObject.GetComponentExactClassID(SpriteRenderer::kClassID));
        renderer->SetSprite(PPtr<Sprite>(&sprite));
        renderer->SetColor(tints[i]);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(&material), 0);
    }
    ExpectMatchesReference("sprites", {2, 8});
}

// Two pictures decoded from image files and drawn unlit on quads: left an 8 x 8 PNG of four
// coloured quarters with a white diagonal (ARGB32, point filtered, so every texel shows as a
// square), right a 32 x 16 JPEG of a red-to-blue ramp over a green one (RGB24, bilinear, a size
// that is no power of two). The quads show the pictures upright, the files' first rows at the top.
TEST_P(GoldenSceneTest, PicturesDecodedFromPNGAndJPEGFiles)
{
    NewCamera(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), Vector3f(0.0f, 0.0f, -2.2f));
    std::vector<uint8_t> quarters(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            uint8_t* p = &quarters[(y * 8 + x) * 4];
            const bool right = x >= 4;
            const bool top = y >= 4;
            p[0] = x == y ? 255 : (right ? 230 : 30);
            p[1] = x == y ? 255 : (top ? 200 : 40);
            p[2] = x == y ? 255 : (right != top ? 220 : 20);
            p[3] = 255;
        }
    std::vector<uint8_t> ramps(32 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
        {
            uint8_t* p = &ramps[(y * 32 + x) * 4];
            p[0] = static_cast<uint8_t>(255 - x * 8);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = static_cast<uint8_t>(x * 8);
            p[3] = 255;
        }
    dynamic_array<uint8_t> png;
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(8, 8, 32, kTexFormatRGBA32, quarters.data()), png));
    ASSERT_TRUE(EncodeImageToJPEG(ImageReference(32, 16, 128, kTexFormatRGBA32, ramps.data()), 95, jpeg));
    Texture2D& pngTexture = NewAsset<Texture2D>();
    Texture2D& jpegTexture = NewAsset<Texture2D>();
    pngTexture.Reset();
    jpegTexture.Reset();
    pngTexture.GetSettings().m_FilterMode = 0;
    pngTexture.GetSettings().m_WrapMode = 1;
    jpegTexture.GetSettings().m_WrapMode = 1;
    ASSERT_TRUE(LoadMemoryImageIntoTexture(pngTexture, png.data(), png.size(), false));
    ASSERT_TRUE(LoadMemoryImageIntoTexture(jpegTexture, jpeg.data(), jpeg.size(), false));
    ASSERT_EQ(pngTexture.GetTextureFormat(), kTexFormatARGB32);
    ASSERT_EQ(jpegTexture.GetTextureFormat(), kTexFormatRGB24);
    Shader& unlit = BuiltinShader("Unlit/Texture");
    Material& pngMaterial = NewMaterial(unlit, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    Material& jpegMaterial = NewMaterial(unlit, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    pngMaterial.SetTexture(FastPropertyName("_MainTex").index, &pngTexture);
    jpegMaterial.SetTexture(FastPropertyName("_MainTex").index, &jpegTexture);
    Mesh& quad = NewPrimitiveMesh(PrimitiveMeshShape::kQuad);
    NewRenderer("PNG", quad, pngMaterial, Vector3f(-0.55f, 0.0f, 0.0f));
    NewRenderer("JPEG", quad, jpegMaterial, Vector3f(0.55f, 0.0f, 0.0f));
    ExpectMatchesReference("decoded-images", {2, 8});
}

// The compressed formats a device may lack, each on a quad drawn texel for texel (point
// filtering): ETC2 (top left; the ES 3.0 device samples it natively, the ES 2.0 one gets it decoded
// by the upload), ATC (top right), PVRTC at 4 and at 2 bits per pixel (bottom left and right; both
// always decoded by the upload here). The blocks are made from their position, so that each
// texture shows a pattern of colours.
std::vector<uint8_t> GoldenCompressedBlocks(int format, int width, int height)
{
    std::vector<uint8_t> data(ComputeTextureSize(width, height, format));
    for (size_t block = 0; block < data.size() / 8; ++block)
    {
        uint8_t* b = data.data() + block * 8;
        const int i = static_cast<int>(block);
        if (format == kTexFormatETC2_RGB)
        {
            // Individual mode: base colours from the block number, table and flip varying, every
            // index used.
            b[0] = static_cast<uint8_t>(((i * 5) % 16) << 4 | (15 - i % 16));
            b[1] = static_cast<uint8_t>(((i * 3) % 16) << 4 | ((i * 7) % 16));
            b[2] = static_cast<uint8_t>((15 - (i * 2) % 16) << 4 | ((i * 11) % 16));
            b[3] = static_cast<uint8_t>((i % 8) << 5 | ((i + 3) % 8) << 2 | (i & 1));
            b[4] = 0xF0;
            b[5] = 0x3C;
            b[6] = 0x0F;
            b[7] = 0x96;
        }
        else if (format == kTexFormatATC_RGB4)
        {
            const uint16_t c0 = static_cast<uint16_t>(((i * 2) % 32) << 10 | ((31 - i) % 32) << 5 | 16 | (i % 3 == 0 ? 0x8000 : 0));
            const uint16_t c1 = static_cast<uint16_t>(((31 - i * 2) % 32) << 11 | ((i * 4) % 64) << 5 | 31);
            b[0] = static_cast<uint8_t>(c0);
            b[1] = static_cast<uint8_t>(c0 >> 8);
            b[2] = static_cast<uint8_t>(c1);
            b[3] = static_cast<uint8_t>(c1 >> 8);
            b[4] = 0xE4;
            b[5] = 0x1B;
            b[6] = 0xE4;
            b[7] = 0x1B;
        }
        else
        {
            // PVRTC: modulation word, then colour B (opaque 5-5-5) and colour A (opaque 5-5-4).
            const uint32_t modulation = 0xE4E41B1Bu ^ (static_cast<uint32_t>(i) * 0x01010101u);
            const uint32_t colourB = 0x8000u | static_cast<uint32_t>(((i * 4) % 32) << 10 | ((i * 9) % 32) << 5 | (31 - i % 32));
            const uint32_t colourA = 0x8000u | static_cast<uint32_t>(((31 - i * 3) % 32) << 10 | ((i * 5) % 32) << 5 | ((i * 2) % 16) << 1);
            const uint32_t colour = colourB << 16 | colourA;
            for (int k = 0; k < 4; ++k)
            {
                b[k] = static_cast<uint8_t>(modulation >> (8 * k));
                b[4 + k] = static_cast<uint8_t>(colour >> (8 * k));
            }
        }
    }
    return data;
}

TEST_P(GoldenSceneTest, CompressedFormatsTheDeviceLacksAreDecodedForTheirQuads)
{
    for (int format : {kTexFormatATC_RGB4, kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGB2})
        gGraphicsCaps.textureFormats[format] = false;
    NewCamera(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, -2.5f));
    Mesh& quad = NewPrimitiveMesh(PrimitiveMeshShape::kQuad);
    Shader& shader = NewShader(TextureQuadShader("Test/Texture", R"(uniform lowp sampler2D _MainTex;
IN highp vec2 uv;
void main() { FRAG_COLOR = TEX2D(_MainTex, uv); }
)"));
    struct Placed
    {
        int format;
        float x, y;
    };
    for (const Placed& placed : {Placed{kTexFormatETC2_RGB, -0.55f, 0.55f}, Placed{kTexFormatATC_RGB4, 0.55f, 0.55f},
                                 Placed{kTexFormatPVRTC_RGB4, -0.55f, -0.55f}, Placed{kTexFormatPVRTC_RGB2, 0.55f, -0.55f}})
    {
        constexpr int kSize = 16;
        auto& texture = NewAsset<Texture2D>();
        ASSERT_TRUE(texture.InitTexture(kSize, kSize, placed.format, 0, 1));
        const std::vector<uint8_t> blocks = GoldenCompressedBlocks(placed.format, kSize, kSize);
        ASSERT_EQ(blocks.size(), texture.GetCompleteImageSize());
        std::copy(blocks.begin(), blocks.end(), texture.GetRawImageData());
        texture.GetSettings().m_FilterMode = 0;
        CapturedReports reports;
        texture.Apply(false, false);
        EXPECT_FALSE(reports.Contains("failed")) << placed.format << ": " << reports.Text();
        Material& material = NewMaterial(shader, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        material.SetTexture(FastPropertyName("_MainTex").index, &texture);
        NewRenderer("Compressed quad", quad, material, Vector3f(placed.x, placed.y, 0.0f));
    }
    ExpectMatchesReference("compressed-textures", {2, 8});
}

// A procedural material's texture on a quad (Unlit/Texture): our kit's graph blends a warm
// ground with Perlin noise by its "Blend" input (0.6), linked and generated on the procedural
// worker as a level load would have it (32 x 32 with its mip chain, drawn texel for texel).
TEST_P(GoldenSceneTest, AProceduralTextureGeneratedOnTheWorkerShowsItsNoiseAndBlend)
{
    NewCamera(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), Vector3f(0.0f, 0.0f, -1.4f));
    ASSERT_TRUE(CreateProceduralSystem());
    SubstanceAssemblyWriter assembly;
    assembly.AddInput(1, "$outputsize", 8, 5, 5);
    assembly.AddInput(2, "Blend", 0, 0.6f);
    const uint32_t ground = assembly.AddConstant(0.95f, 0.6f, 0.2f, 1.0f);
    const uint32_t noise = assembly.AddNoise(3.0f, 3, 1.0f);
    assembly.AddOutput(10, assembly.AddBlend(ground, noise, 0.6f, 2));
    SubstanceArchive& package = NewAsset<SubstanceArchive>();
    package.SetData(assembly.Write());
    ProceduralTexture& texture = NewAsset<ProceduralTexture>();
    texture.SetName("Golden Pattern");
    texture.SetSubstanceTextureUIDs(uint64_t(10) << 32 | 10);
    texture.SetFormatSelector(1);
    texture.GetSettings().m_FilterMode = 0;
    texture.GetSettings().m_WrapMode = 1;
    ProceduralMaterial& material = NewAsset<ProceduralMaterial>();
    material.SetShader(&BuiltinShader("Unlit/Texture"));
    material.SetSubstancePackage(&package);
    material.SetPrototypeName("Golden");
    material.SetTextureReferences({PPtr<ProceduralTexture>(&texture)});
    for (uint32_t i = 0; i < 2; ++i)
    {
        SubstanceInput input;
        input.name = i == 0 ? "$outputsize" : "Blend";
        input.internalType = i == 0 ? 8 : 0;
        input.internalIndex = i;
        input.internalIdentifier = i + 1;
        input.value.scalar[0] = input.value.scalar[1] = i == 0 ? 5.0f : 0.6f;
        material.GetInputs().push_back(input);
    }
    material.AwakeAfterLoad(kAwakeReadOnMainThread);
    material.SetTexture(FastPropertyName("_MainTex").index, &texture);
    GetProceduralSystem()->WaitForLoad(nullptr);
    EXPECT_EQ(texture.GetUploadState(), ProceduralTexture::kUploadGenerated);
    Mesh& quad = NewPrimitiveMesh(PrimitiveMeshShape::kQuad);
    NewRenderer("Procedural", quad, material, Vector3f(0.0f, 0.0f, 0.0f));
    ExpectMatchesReference("procedural-texture", {2, 8});
    DestroyProceduralSystem();
}

// --- A camera drawing into target buffers with its own replacement shader -------------------------------

// World normals as colours (n / 2 + 1/2) for objects whose "RenderType" is "Opaque"; a first
// subshader for "Glass" objects draws magenta, so that a replacement that took subshader 0 instead
// of the matching one shows at once.
std::string WorldNormalsReplacementShader()
{
    const std::string body = R"(#ifdef VERTEX
IN vec4 _glesVertex;
IN vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
OUT lowp vec3 normalColour;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    normalColour = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz) * 0.5 + 0.5;
}
#endif
#ifdef FRAGMENT
IN lowp vec3 normalColour;
void main() { FRAG_COLOR = vec4(normalColour, 1.0); }
#endif
)";
    return "Shader \"Golden/World Normals\" { SubShader { Tags { \"RenderType\" = \"Glass\" } Pass { Color (1, 0, 1, 1) } } "
           "SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Program \"vp\" { " +
           BothDevicesProgram("", body) + "} } } }";
}

// A monitor in the upper right of the lit scene. Its feed camera has the main camera's pose and no
// target texture: it draws into the target buffers of a 64 x 64 render texture (so it stays in the
// on-screen list, renders first by its depth, and takes its viewport from the buffers, not from
// the 128 x 128 window), with a replacement shader set on the camera and matched by "RenderType".
// The main camera draws the floor, cube and sphere with Diffuse under a warm directional light and a
// red point light, and an orange capsule whose shader has no "RenderType"; the monitor shows the
// same view in world-normal colours, without the capsule, and without itself (its layer is not in
// the feed's culling mask).
TEST_P(GoldenSceneTest, ACameraDrawsIntoTargetBuffersWithItsOwnReplacementShader)
{
    const Vector3f eye(0.0f, 3.5f, -6.0f);
    const Quaternionf look = EulerToQuaternion(Vector3f(0.5f, 0.0f, 0.0f));
    Camera& camera = NewCamera(ColorRGBAf(0.05f, 0.05f, 0.08f, 1.0f), eye);
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(look);
    camera.SetRenderingPath(kRenderPathForward);
    Shader& diffuse = BuiltinShader("Diffuse");
    Material& grey = NewMaterial(diffuse, ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f));
    Material& white = NewMaterial(diffuse, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), grey, Vector3f(0.0f, 0.0f, 0.0f),
                Quaternionf::identity(), 0.6f);
    NewRenderer("Cube", NewPrimitiveMesh(PrimitiveMeshShape::kCube), white, Vector3f(-1.3f, 0.5f, 0.0f),
                EulerToQuaternion(Vector3f(0.0f, 0.6f, 0.0f)));
    NewRenderer("Sphere", NewPrimitiveMesh(PrimitiveMeshShape::kSphere), white, Vector3f(1.3f, 0.6f, 0.2f),
                Quaternionf::identity(), 1.2f);
    std::string untagged = OpaqueColourShader();
    const std::string tag = R"( "RenderType" = "Opaque")";
    untagged.erase(untagged.find(tag), tag.size());
    NewRenderer("Capsule", NewPrimitiveMesh(PrimitiveMeshShape::kCapsule),
                NewMaterial(NewShader(untagged), ColorRGBAf(0.9f, 0.5f, 0.1f, 1.0f)), Vector3f(0.0f, 1.0f, 1.6f));
    NewLight(kLightDirectional, ColorRGBAf(1.0f, 0.9f, 0.75f, 1.0f), 0.5f, Vector3f(0.0f, 5.0f, 0.0f),
             EulerToQuaternion(Vector3f(0.9f, 0.6f, 0.0f)));
    NewLight(kLightPoint, ColorRGBAf(1.0f, 0.15f, 0.1f, 1.0f), 1.0f, Vector3f(-2.2f, 0.8f, -1.2f),
             Quaternionf::identity(), 4.0f);

    RenderTexture& feed = NewAsset<RenderTexture>();
    feed.Reset();
    feed.SetWidth(64);
    feed.SetHeight(64);
    feed.SetDepthFormat(kDepthFormat16);
    feed.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    ASSERT_TRUE(feed.Create());
    constexpr int kMonitorLayer = 8;
    Camera& feedCamera = NewCamera(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), eye);
    feedCamera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(look);
    feedCamera.SetRenderingPath(kRenderPathForward);
    feedCamera.SetDepth(-1.0f);
    feedCamera.SetCullingMask(~(1u << kMonitorLayer));
    const RenderSurfaceHandle colour = feed.GetColorSurfaceHandle();
    feedCamera.SetTargetBuffers(PPtr<RenderTexture>(), 1, &colour, feed.GetDepthSurfaceHandle(), &feed);
    feedCamera.SetReplacementShader(&NewShader(WorldNormalsReplacementShader()), "RenderType");

    // The monitor faces the main camera and shows the feed upright.
    Material& screen = NewMaterial(BuiltinShader("Unlit/Texture"), ColorRGBAf(1, 1, 1, 1));
    screen.SetTexture(FastPropertyName("_MainTex").index, &feed);
    const Vector3f at = eye + look * Vector3f(0.55f, 0.55f, 2.0f);
    GameObject& monitor = NewRenderer("Monitor", NewPrimitiveMesh(PrimitiveMeshShape::kQuad), screen, at, look, 0.8f);
    monitor.SetLayer(kMonitorLayer);

    ExpectMatchesReference("camera-target-buffers-replacement", {2, 8});
    EXPECT_EQ(GetRenderManager().GetOffscreenCameraIDs().size(), 0u) << "buffers without a target texture";
    EXPECT_EQ(feedCamera.GetScreenViewportRect(false).width, 64.0f) << "the feed's viewport is its buffers'";
}

// Scene fog in each mode over a lit orange cube on a grey floor with a second cube far behind it,
// seen from the front above: the fog's rose colour, unlike the dark blue backdrop, grows with the
// distance from the camera (linear from 3 m to 16 m, exponential and exponential squared by their
// densities), so the far cube and the far floor all but vanish in it. A green cube drawn with a
// shader that writes its colour through a macro cannot take the fog code: it draws unfogged, in its
// own colour, and the failure is said once (for the one fog variant, over both frames).
TEST_P(GoldenSceneTest, FogInEachMode)
{
    const struct
    {
        const char* name;
        int mode;
        float density;
    } cases[] = {{"fog-linear", kFogLinear, 0.0f}, {"fog-exp", kFogExp, 0.12f}, {"fog-exp2", kFogExp2, 0.1f}};
    const std::string macroColourBody = R"(#ifdef VERTEX
IN vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main() { FRAG_COLOR = _Color; }
#endif
)";
    const std::string macroColourShader = "Shader \"Test/Macro Colour\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } "
                                          "SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Program \"vp\" { " +
                                          BothDevicesProgram("", macroColourBody) + "} } } }";
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto& settings = NewAsset<RenderSettings>();
        settings.Reset();
        SetManagerInContext(ManagerContext::kRenderSettings, &settings);
        settings.SetUseFog(true);
        settings.SetFogMode(test.mode);
        settings.SetFogColor(ColorRGBAf(0.85f, 0.55f, 0.6f, 1.0f));
        settings.SetFogDensity(test.density);
        settings.SetLinearFogStart(3.0f);
        settings.SetLinearFogEnd(16.0f);

        Camera& camera = NewCamera(ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f), Vector3f(0.0f, 3.0f, -6.0f));
        camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.3f, 0.0f, 0.0f)));
        camera.SetRenderingPath(kRenderPathForward);
        Shader& diffuse = BuiltinShader("Diffuse");
        Material& orange = NewMaterial(diffuse, ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
        NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane), NewMaterial(diffuse, ColorRGBAf(0.6f, 0.6f, 0.6f, 1.0f)),
                    Vector3f(0.0f, 0.0f, 5.0f), Quaternionf::identity(), 1.6f);
        Mesh& cube = NewPrimitiveMesh(PrimitiveMeshShape::kCube);
        NewRenderer("Near cube", cube, orange, Vector3f(-0.6f, 0.5f, 0.0f), EulerToQuaternion(Vector3f(0.0f, 0.6f, 0.0f)));
        NewRenderer("Far cube", cube, orange, Vector3f(1.5f, 1.0f, 9.0f), EulerToQuaternion(Vector3f(0.0f, 0.6f, 0.0f)), 2.0f);
        const Vector3f greenAt(1.6f, 0.4f, 1.0f);
        NewRenderer("Green", cube, NewMaterial(NewShader(macroColourShader), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f)), greenAt,
                    Quaternionf::identity(), 0.8f);
        NewLight(kLightDirectional, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.5f, Vector3f(0.0f, 5.0f, 0.0f),
                 EulerToQuaternion(Vector3f(0.8f, 0.7f, 0.0f)));

        CapturedReports reports;
        ExpectMatchesReference(test.name, {2, 8});
        const std::string said = reports.Text();
        const std::string failure = "failed to patch fog code into shader";
        size_t times = 0;
        for (size_t at = said.find(failure); at != std::string::npos; at = said.find(failure, at + 1))
            ++times;
        EXPECT_EQ(times, 1u) << said;
        // The unpatched cube draws, in its own colour.
        const GoldenImage frame = m_Renderer.RenderFrame();
        ASSERT_FALSE(frame.rgba.empty());
        const Vector3f screen = camera.WorldToScreenPoint(greenAt);
        const size_t pixel = (static_cast<size_t>(kGoldenHeight - 1 - int(screen.y)) * kGoldenWidth + int(screen.x)) * 4;
        EXPECT_LT(frame.rgba[pixel], 8);
        EXPECT_GT(frame.rgba[pixel + 1], 247);

        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        m_GameObjects.clear();
        settings.SetUseFog(false); // the scene fog mode is process-wide
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
    }
}

// Textures set through renderers' property blocks reach the sampler in place of the material's.
// Two lit cubes share one Diffuse material with a red and white checker texture, under a
// directional light from above and behind the camera; the right one's renderer sets a blue and
// yellow checker through its property block. Below them a sprite renderer draws a sprite of a
// green and magenta checker with the built-in sprite shader, whose material has no texture: the
// sprite's texture reaches the shader only through the block the renderer keeps. The ids the
// blocks name must be those of the shader runtime running now (each case starts it anew).
TEST_P(GoldenSceneTest, ATextureSetThroughAPropertyBlockReachesTheSampler)
{
    const auto checker = [&](const uint8_t a[4], const uint8_t b[4]) -> Texture2D& {
        std::vector<uint8_t> texels(4 * 4 * 4);
        for (int i = 0; i < 16; ++i)
            std::memcpy(&texels[i * 4], ((i % 4) + (i / 4)) % 2 == 0 ? a : b, 4);
        Texture2D& texture = NewAsset<Texture2D>();
        texture.Reset();
        texture.GetSettings().m_FilterMode = 0;
        EXPECT_TRUE(texture.InitTexture(4, 4, kTexFormatRGBA32));
        EXPECT_TRUE(texture.SetPixels32(0, texels.data(), 16));
        texture.Apply(false, false);
        return texture;
    };
    const uint8_t red[4] = {230, 30, 30, 255}, white[4] = {240, 240, 240, 255};
    const uint8_t blue[4] = {30, 60, 230, 255}, yellow[4] = {240, 220, 40, 255};
    Texture2D& materialTexture = checker(red, white);
    Texture2D& blockTexture = checker(blue, yellow);

    NewCamera(ColorRGBAf(0.1f, 0.1f, 0.15f, 1.0f), Vector3f(0.0f, 0.0f, -4.0f));
    Material& material = NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    const int mainTex = FastPropertyName("_MainTex").index;
    material.SetTexture(mainTex, &materialTexture);
    Mesh& cube = NewPrimitiveMesh(PrimitiveMeshShape::kCube);
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.5f, 0.6f, 0.0f));
    NewRenderer("Material's texture", cube, material, Vector3f(-1.0f, 0.0f, 0.0f), turned);
    GameObject& overridden = NewRenderer("Block's texture", cube, material, Vector3f(1.0f, 0.0f, 0.0f), turned);
    ShaderPropertyBlock block;
    block.AddPropertyTexture(mainTex, kTexDim2D, blockTexture.GetTextureID());
    static_cast<MeshRenderer*>(overridden.GetComponentExactClassID(MeshRenderer::kClassID))->SetPropertyBlock(&block);
    NewLight(kLightDirectional, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.5f, Vector3f(0.0f, 5.0f, 0.0f),
             EulerToQuaternion(Vector3f(0.2f, 0.1f, 0.0f)));

    const uint8_t green[4] = {40, 220, 60, 255}, magenta[4] = {220, 40, 200, 255};
    Texture2D& spriteTexture = checker(green, magenta);
    Sprite& sprite = NewAsset<Sprite>();
    sprite.SetRect(Rectf(0.0f, 0.0f, 4.0f, 4.0f));
    sprite.SetPixelsToUnits(5.0f);
    SpriteRenderData& rd = sprite.GetRenderData();
    rd.texture = PPtr<Texture2D>(&spriteTexture);
    const float half = 2.0f / 5.0f;
    rd.vertices = {{{-half, -half, 0.0f}}, {{half, -half, 0.0f}}, {{half, half, 0.0f}}, {{-half, half, 0.0f}}};
    rd.indices = {0, 2, 1, 0, 3, 2};
    rd.settingsRaw = SpriteRenderData::kGenerateTexCoordsBit;
    rd.uvTransform = {5.0f, 2.0f, 5.0f, 2.0f};
    sprite.AwakeAfterLoad(kAwakeReadOnMainThread);
    GameObject& spriteObject = NewGameObject("Sprite", {SpriteRenderer::kClassID});
    spriteObject.GetTransformPtr()->SetPosition(Vector3f(0.0f, -1.4f, 0.0f));
    auto* spriteRenderer = static_cast<SpriteRenderer*>(spriteObject.GetComponentExactClassID(SpriteRenderer::kClassID));
    spriteRenderer->SetSprite(PPtr<Sprite>(&sprite));
    spriteRenderer->SetMaterialCount(1);
    spriteRenderer->SetMaterial(PPtr<Material>(&NewMaterial(BuiltinShader("Sprites/Default"), ColorRGBAf(1, 1, 1, 1))), 0);
    ExpectMatchesReference("property-block-texture", {2, 8});
}

// Particles lit by a directional light: on the left a grid of camera-facing billboards whose
// corner normals point outwards from each quad's centre (normal direction 0), so that each quad
// shades from its lit corner to its dark one; on the right mesh particles, cubes each turned by
// its own rotation about its own axis and scaled by its size. A wrong normal, corner order or
// winding changes many pixels of either half.
TEST_P(GoldenSceneTest, LitParticles)
{
    NewCamera(ColorRGBAf(0.08f, 0.05f, 0.12f, 1.0f), Vector3f(0.0f, 0.0f, -4.0f));
    Material& white = NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(1.0f, 0.9f, 0.8f, 1.0f));
    const auto newSystem = [&](const char* name, size_t count) -> ParticleSystem& {
        GameObject& gameObject = NewGameObject(name, {ParticleSystem::kClassID});
        auto& system = *static_cast<ParticleSystem*>(gameObject.GetComponentExactClassID(ParticleSystem::kClassID));
        system.Stop();
        system.Clear();
        system.GetSettings().randomSeed = 5;
        system.GetInitialModule().SeedRandom(system.GetSettings());
        system.Emit(static_cast<int>(count));
        auto& renderer = *system.GetRenderer();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(&white), 0);
        return system;
    };
    ParticleSystem& quads = newSystem("Billboards", 9);
    ParticleBuffer& q = quads.GetParticles();
    for (size_t i = 0; i < 9; ++i)
    {
        q.position[i] = Vector3f(-1.9f + 0.6f * float(i % 3), 0.6f - 0.6f * float(i / 3), 0.0f);
        q.size[i] = 0.5f;
        q.rotation[i] = 0.3f * float(i);
        q.color[i] = ColorRGBA32(255, 255, 255, 255);
    }
    quads.GetRenderer()->SetNormalDirection(0.0f);

    ParticleSystem& cubes = newSystem("Cubes", 4);
    ParticleSystemRenderer& cubeRenderer = *cubes.GetRenderer();
    cubeRenderer.SetRenderMode(kParticleRenderMesh);
    cubeRenderer.SetMesh(0, PPtr<Mesh>(&NewPrimitiveMesh(PrimitiveMeshShape::kCube)));
    cubeRenderer.UpdateCachedMeshes();
    ParticleSystemRenderer::AddAxisOfRotationRecursive(cubes, true);
    ParticleBuffer& c = cubes.GetParticles();
    for (size_t i = 0; i < 4; ++i)
    {
        c.position[i] = Vector3f(0.7f + 0.9f * float(i % 2), 0.5f - 1.0f * float(i / 2), 0.0f);
        c.size[i] = 0.55f;
        c.rotation[i] = 0.5f + 0.4f * float(i);
        c.axisOfRotation[i] = Vector3f(1.0f, float(i), 0.5f);
        c.color[i] = ColorRGBA32(255, 255, 255, 255);
    }
    for (ParticleSystem* system : {&quads, &cubes})
    {
        system->UpdateBounds(system->GetParticles());
        system->FinishUpdate();
    }
    NewLight(kLightDirectional, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.7f, Vector3f(0.0f, 5.0f, 0.0f),
             EulerToQuaternion(Vector3f(0.6f, 0.9f, 0.0f)));
    ExpectMatchesReference("lit-particles", {2, 8});
    for (ParticleSystem* system : {&quads, &cubes})
        system->Clear();
}

// Four billboards drawn from a 2 x 2 texture sheet (red and green frames in the texture's top
// row, blue and yellow below), each particle at an age that shows the next frame: from left to
// right red, green, blue, yellow. A wrong tile count, frame order or row direction swaps or splits
// the colours of whole quads.
TEST_P(GoldenSceneTest, ParticleTextureSheetFrames)
{
    NewCamera(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), Vector3f(0.0f, 0.0f, -4.0f));
    // Rows from the bottom: blue, yellow; then red, green.
    const uint8_t texels[16] = {40, 70, 230, 255, 240, 220, 40, 255, 230, 30, 30, 255, 40, 200, 60, 255};
    Texture2D& sheet = NewAsset<Texture2D>();
    sheet.Reset();
    sheet.GetSettings().m_FilterMode = 0;
    EXPECT_TRUE(sheet.InitTexture(2, 2, kTexFormatRGBA32));
    EXPECT_TRUE(sheet.SetPixels32(0, texels, 4));
    sheet.Apply(false, false);
    Material& material = NewMaterial(BuiltinShader("Sprites/Default"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    material.SetTexture(FastPropertyName("_MainTex").index, &sheet);

    GameObject& gameObject = NewGameObject("Sheet", {ParticleSystem::kClassID});
    auto& system = *static_cast<ParticleSystem*>(gameObject.GetComponentExactClassID(ParticleSystem::kClassID));
    system.Stop();
    system.Clear();
    system.GetShapeModule().enabled = false;
    system.Emit(4);
    UVModule& uv = system.GetUVModule();
    uv.enabled = true;
    uv.tilesX = uv.tilesY = 2;
    uv.frameOverTime.minMaxState = kMMCCurve;
    const Keyframe keys[2] = {Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)};
    uv.frameOverTime.maxCurve.Assign(keys, keys + 2);
    uv.CheckConsistency();
    ParticleBuffer& ps = system.GetParticles();
    for (size_t i = 0; i < 4; ++i)
    {
        ps.position[i] = Vector3f(-1.5f + 1.0f * float(i), 0.0f, 0.0f);
        ps.size[i] = 0.9f;
        ps.rotation[i] = 0.0f;
        ps.color[i] = ColorRGBA32(255, 255, 255, 255);
        ps.startLifetime[i] = 1.0f;
        ps.lifetime[i] = 1.0f - (0.1f + 0.25f * float(i));
    }
    auto& renderer = *system.GetRenderer();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(&material), 0);
    system.UpdateBounds(ps);
    system.FinishUpdate();
    ExpectMatchesReference("particle-sheet", {2, 8});
    system.Clear();
}

// A burst whose particles die in the air, each throwing out sparks (a death sub-emitter) that a
// downward force pulls onto a lit floor, off whose collision plane they bounce: the sparks hang
// over the floor in front of the camera. Sparks that miss the plane fall through the floor and
// vanish below it; a sub-emitter that does not receive them leaves the picture empty.
TEST_P(GoldenSceneTest, ParticleSparksBounceOffTheFloor)
{
    Camera& camera = NewCamera(ColorRGBAf(0.06f, 0.05f, 0.1f, 1.0f), Vector3f(0.0f, 0.6f, -4.0f));
    camera.GetGameObjectPtr()->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.25f, 0.0f, 0.0f)));
    GameObject& floor = NewRenderer("Floor", NewPrimitiveMesh(PrimitiveMeshShape::kPlane),
                                    NewMaterial(BuiltinShader("Diffuse"), ColorRGBAf(0.5f, 0.55f, 0.7f, 1.0f)),
                                    Vector3f(0.0f, -1.0f, 0.0f), Quaternionf::identity(), 0.5f);
    NewLight(kLightDirectional, ColorRGBAf(1.0f, 0.95f, 0.9f, 1.0f), 0.8f, Vector3f(0.0f, 5.0f, 0.0f),
             EulerToQuaternion(Vector3f(0.8f, 0.4f, 0.0f)));
    Material& glow = NewMaterial(BuiltinShader("Sprites/Default"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    const auto newSystem = [&](const char* name, uint32_t seed) -> ParticleSystem& {
        GameObject& gameObject = NewGameObject(name, {ParticleSystem::kClassID});
        auto& system = *static_cast<ParticleSystem*>(gameObject.GetComponentExactClassID(ParticleSystem::kClassID));
        system.Stop();
        system.Clear();
        system.GetSettings().randomSeed = seed;
        system.GetInitialModule().SeedRandom(system.GetSettings());
        system.GetShapeModule().SeedRandom(system.GetSettings());
        system.GetSettings().looping = false;
        system.GetEmissionModule().rate.SetScalar(0.0f);
        system.GetEmissionModule().m_BurstCount = 1;
        system.GetEmissionModule().burstTime[0] = 0.0f;
        auto& renderer = *system.GetRenderer();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(&glow), 0);
        return system;
    };
    ParticleSystem& burst = newSystem("Burst", 7);
    burst.GetTransform()->SetPositionAndRotation(Vector3f(0.0f, -0.6f, 0.0f), Quaternionf(-0.70710678f, 0.0f, 0.0f, 0.70710678f));
    burst.GetEmissionModule().burstCount[0] = 6;
    burst.GetInitialModule().startLifetime.SetScalar(0.3f);
    burst.GetInitialModule().startSpeed.SetScalar(2.5f);
    burst.GetInitialModule().startSize.SetScalar(0.2f);
    burst.GetShapeModule().angle = 35.0f;
    ParticleSystem& sparks = newSystem("Sparks", 8);
    sparks.GetSettings().moveWithTransform = false;
    sparks.GetEmissionModule().burstCount[0] = 5;
    sparks.GetInitialModule().startLifetime.SetScalar(3.0f);
    sparks.GetInitialModule().startSpeed.SetScalar(1.5f);
    sparks.GetInitialModule().startSize.SetScalar(0.12f);
    sparks.GetInitialModule().startColor.maxColor = ColorRGBA32(255, 220, 90, 255);
    sparks.GetShapeModule().type = kShapeSphere;
    sparks.GetShapeModule().radius = 0.05f;
    ForceModule& force = sparks.GetForceModule();
    force.enabled = true;
    force.inWorldSpace = true;
    force.y.SetScalar(-12.0f);
    CollisionModule& collision = sparks.GetCollisionModule();
    collision.enabled = true;
    collision.planes[0] = floor.GetTransformPtr();
    collision.bounce = 0.6f;
    collision.particleRadius = 0.06f;
    burst.GetSubModule().enabled = true;
    burst.GetSubModule().subEmitterDeath = &sparks;
    // The burst lives its 0.3 s and hands its sparks over; they fall, bounce and rise again.
    burst.Simulate(0.5f, true);
    EXPECT_EQ(burst.GetParticleCount(), 0u);
    sparks.Simulate(0.75f, false);
    ASSERT_EQ(sparks.GetParticleCount(), 30u);
    for (size_t i = 0; i < sparks.GetParticleCount(); ++i)
        EXPECT_GE(sparks.GetParticles().position[i].y, -1.0f) << i;
    ExpectMatchesReference("particle-sparks-bounce", {2, 8});
    burst.Clear();
    sparks.Clear();
}

// A trail left by an object that swept a rising spiral in front of the camera: a camera-facing
// ribbon two units wide at the object, narrowing to nothing at its oldest point, its colour
// running from opaque orange through magenta to a transparent blue tail. A wrong side vector,
// width or colour step changes the ribbon's outline and shading along its whole length.
TEST_P(GoldenSceneTest, TrailRibbon)
{
    NewCamera(ColorRGBAf(0.05f, 0.06f, 0.1f, 1.0f), Vector3f(0.0f, 0.0f, -6.0f));
    GameObject& gameObject = NewGameObject("Trail", {TrailRenderer::kClassID});
    auto& trail = *static_cast<TrailRenderer*>(gameObject.GetComponentExactClassID(TrailRenderer::kClassID));
    trail.m_StartWidth = 0.6f;
    trail.m_EndWidth = 0.0f;
    trail.m_Colors[0] = ColorRGBA32(255, 150, 30, 255);
    trail.m_Colors[1] = ColorRGBA32(255, 90, 60, 255);
    trail.m_Colors[2] = ColorRGBA32(230, 40, 200, 255);
    trail.m_Colors[3] = ColorRGBA32(80, 90, 255, 200);
    trail.m_Colors[4] = ColorRGBA32(40, 120, 255, 0);
    trail.SetMaterialCount(1);
    trail.SetMaterial(PPtr<Material>(&NewMaterial(BuiltinShader("Sprites/Default"), ColorRGBAf(1, 1, 1, 1))), 0);
    Transform& transform = *gameObject.GetTransformPtr();
    for (int i = 0; i <= 60; ++i)
    {
        const float a = 0.16f * static_cast<float>(i);
        const float r = 0.5f + 0.03f * static_cast<float>(i);
        transform.SetPosition(Vector3f(std::cos(a) * r, -1.4f + 0.045f * static_cast<float>(i), std::sin(a) * r));
        trail.UpdateInScene();
    }
    ASSERT_GE(trail.GetPoints().GetCount(), 60u);
    ExpectMatchesReference("trail-ribbon", {2, 8});
}

INSTANTIATE_TEST_SUITE_P(Devices, GoldenSceneTest, ::testing::Values(3, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return GoldenDeviceName(info.param); });
} // namespace
