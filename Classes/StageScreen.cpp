/*
 * Plays a movie on a material of the scene, starting it again whenever it ends. StartStageScreen
 * loads the movie, UpdateStageScreen advances the player each frame and passes on a changed
 * texture, and StopStageScreen takes everything down. All of them share one state record, which
 * refers to engine objects by instance ID, so that an object destroyed elsewhere is noticed at the
 * next lookup. The player's sampling owns the GL texture; the Texture2D made here only wraps it
 * and must be released first.
 */
#include "Classes/StageScreen.h"

#include <cstdio>
#include <memory>

#include "Classes/Video/VideoPlayer.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
struct StageScreenState
{
    std::unique_ptr<VideoPlayer> player;
    std::string movieName;
    int materialID = 0;
    int textureID = 0;   // the Texture2D that wraps the sampling's texture
    // The GL name the wrapper was last pointed at; a differing name means it has to be registered
    // again.
    unsigned lastGLName = 0;
    long framesShown = 0;
    int loops = 0;
    bool playing = false;
    bool reported = false;
};
StageScreenState s_StageScreen;

// Tries the remembered ID first and searches all materials only when that object is gone, so a
// material reloaded with a level is found again. The first one with the right name wins.
Material* FindStageScreenMaterial()
{
    if (s_StageScreen.materialID != 0)
        if (Object* known = Object::IDToPointer(s_StageScreen.materialID))
            return static_cast<Material*>(known);
    dynamic_array<Object*> materials;
    Object::FindAllDerivedObjectPtrs(Material::kClassID, &materials, false);
    for (Object* object : materials)
        if (std::string(static_cast<Material*>(object)->GetName()) == "Stage Screen")
        {
            s_StageScreen.materialID = object->GetInstanceID();
            return static_cast<Material*>(object);
        }
    s_StageScreen.materialID = 0;
    return nullptr;
}

void ShowStageScreenTexture(unsigned glName, int width, int height)
{
    Material* material = FindStageScreenMaterial();
    if (material == nullptr || !IsGfxDevice())
        return;
    auto* texture = s_StageScreen.textureID != 0 ? static_cast<Texture2D*>(Object::IDToPointer(s_StageScreen.textureID)) : nullptr;
    if (texture == nullptr)
    {
        // Made on the first frame, and again if the wrapper has been destroyed. An ID of 0 or a
        // dead ID both lead here.
        texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        if (texture == nullptr)
            return;
        texture->Reset();
        // The last argument hands over the existing GL texture, so no storage of its own is meant
        // for the wrapper; if that fails, the half-made object is destroyed and the next new frame
        // tries again.
        if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, static_cast<intptr_t>(glName)))
        {
            Object::DestroySingleObject(texture);
            return;
        }
        texture->SetName("Stage Screen Video");
        texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        s_StageScreen.textureID = texture->GetInstanceID();
    }
    else if (glName != s_StageScreen.lastGLName)
    {
        GfxDevice& device = GetGfxDevice();
        // Points the same Texture2D at the other GL texture, so the material's reference stays
        // valid.
        device.RegisterNativeTexture(TextureID(texture->GetTextureID()), glName);
    }
    s_StageScreen.lastGLName = glName;
    const int mainTex = FastPropertyName("_MainTex").index;
    material->SetTexture(mainTex, texture);
    // The movie's rows come top first: the card shows them upright with its V coordinate turned.
    material->SetTextureScale(mainTex, Vector2f(1.0f, -1.0f));
    // With scale -1 and offset 1, V becomes 1 - V: 0 reads the row at 1, and 1 the row at 0.
    material->SetTextureOffset(mainTex, Vector2f(0.0f, 1.0f));
    // The sampling bound and unbound textures behind the device's back.
    GetGfxDevice().InvalidateState();
}
}  // namespace

bool StartStageScreen(const std::string& moviePath)
{
    // Ends a movie that is still running, so that a second start begins from a fresh state.
    StopStageScreen();
    // Opened only to see whether the file is there; a missing movie returns false before a player
    // is made.
    std::FILE* file = std::fopen(moviePath.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    s_StageScreen.player = std::make_unique<VideoPlayer>();
    if (!s_StageScreen.player->LoadVideo(moviePath))
    {
        s_StageScreen.player.reset();
        return false;
    }
    const size_t slash = moviePath.find_last_of('/');
    s_StageScreen.movieName = slash == std::string::npos ? moviePath : moviePath.substr(slash + 1);
    return true;
}

void UpdateStageScreen()
{
    VideoPlayer* player = s_StageScreen.player.get();
    if (player == nullptr)
        return;
    player->Update();
    if (!player->ReadyToPlay())
        return;
    if (!s_StageScreen.playing)
    {
        s_StageScreen.playing = player->PlayToTexture();
        if (!s_StageScreen.playing)
            return;
    }
    // Read before CurFrameTexture, which may move the sampling on; comparing the two tells whether
    // a new frame arrived.
    const unsigned before = player->Sampling().LastTexture();
    unsigned texture = player->CurFrameTexture();
    if (texture == 0)
    {
        // The end of the movie (or a track that cannot be read on, reported by the player): the
        // screen plays it again from the start; the last frame stays up meanwhile.
        ++s_StageScreen.loops;
        player->Rewind();
        // If the restart fails, playing is false and the next update tries PlayToTexture again.
        s_StageScreen.playing = player->PlayToTexture();
        return;
    }
    // The framesShown test lets the very first frame through even when its texture equals the one
    // already sampled.
    if (texture != before || s_StageScreen.framesShown == 0)
    {
        ++s_StageScreen.framesShown;
        ShowStageScreenTexture(texture, player->VideoWidth(), player->VideoHeight());
    }
}

void StopStageScreen()
{
    if (s_StageScreen.textureID != 0)
    {
        if (Object* texture = Object::IDToPointer(s_StageScreen.textureID))
        {
            // The material lets go of the texture before it is destroyed, so it is not left
            // pointing at a dead object.
            if (Material* material = FindStageScreenMaterial())
                material->SetTexture(FastPropertyName("_MainTex").index, nullptr);
            // The wrapped GL texture is the sampling's: the wrapper forgets it before it goes.
            if (IsGfxDevice())
                GetGfxDevice().RegisterNativeTexture(TextureID(static_cast<Texture*>(texture)->GetTextureID()), 0);
            Object::DestroySingleObject(texture);
        }
    }
    // The player goes after the wrapper has given up its GL texture; the assignment below then
    // clears the IDs and counters for the next start.
    s_StageScreen.player.reset();
    s_StageScreen = StageScreenState();
}

std::string DescribeStageScreen()
{
    if (s_StageScreen.player == nullptr)
        return "";
    char line[256];
    // snprintf cuts a long movie name off at the buffer's size instead of writing past it.
    std::snprintf(line, sizeof(line), "stage screen: %s %d x %d, %.2f s, %ld frames shown, %d %s", s_StageScreen.movieName.c_str(),
                  s_StageScreen.player->VideoWidth(), s_StageScreen.player->VideoHeight(), s_StageScreen.player->Duration(),
                  s_StageScreen.framesShown, s_StageScreen.loops, s_StageScreen.loops == 1 ? "loop" : "loops");
    return line;
}
