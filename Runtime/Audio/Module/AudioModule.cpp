/*
 * Forwards the engine core's audio and video calls to the manager, the textures, the clips and the
 * script filters. The two clip makers share one pattern: produce a blank clip, fill it, and
 * destroy it again if the fill fails, so the caller gets a loaded or stream-bound clip or null.
 * The filter calls pass null through as null.
 */
#include "Runtime/Audio/Module/AudioModule.h"

#include <string>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptFilter/AudioCustomFilter.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/WebCamTexture.h"

// The static is built on the first call and keeps one address until the program ends, so the
// holder can store a plain pointer to it.
AudioModule& GetAudioModuleInstance()
{
    static AudioModule module;
    return module;
}

void AudioModule::SetPause(bool paused) { GetAudioManager().SetPause(paused); }
void AudioModule::FixedUpdate() { GetAudioManager().FixedUpdate(); }
void AudioModule::Update() { GetAudioManager().Update(); }
void AudioModule::StopVideoTextures() { BaseVideoTexture::StopVideoTextures(); }
void AudioModule::UpdateVideoTextures() { BaseVideoTexture::UpdateVideoTextures(); }
void AudioModule::PauseVideoTextures() { BaseVideoTexture::PauseVideoTextures(); }

namespace
{
AudioClip* NewModuleClip()
{
    auto* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (clip != nullptr)
        clip->Reset();
    return clip;
}
} // namespace

AudioClip* AudioModule::CreateAudioClipFromStream(AudioDownloadStream* stream, bool is3D, bool streamed, int type)
{
    AudioClip* clip = NewModuleClip();
    if (clip == nullptr)
        return nullptr;
    clip->Set3D(is3D);
    if (!clip->InitFromStream(stream, streamed, type))
    {
        // Nothing else has been handed the clip yet, so it must be destroyed here or it would
        // leak.
        Object::DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}

AudioClip* AudioModule::CreateAudioClipFromMovie(AudioDownloadStream* stream)
{
    if (stream == nullptr)
        return nullptr;
    AudioClip* clip = NewModuleClip();
    if (clip == nullptr)
        return nullptr;
    std::string url = stream->GetURL();
    // The query or fragment goes first, because it may hold a slash itself:
    // "films/intro.ogv?t=a/b" becomes "films/intro.ogv", then the name "intro.ogv".
    url = url.substr(0, url.find_first_of("?#"));
    const size_t slash = url.find_last_of('/');
    clip->SetName(slash == std::string::npos ? url.c_str() : url.substr(slash + 1).c_str());
    // The lock keeps pointer and count consistent while the bytes are copied; decoding then works
    // on the copy with the stream unlocked.
    stream->Lock();
    const std::vector<uint8_t> bytes(stream->GetBytes(), stream->GetBytes() + stream->GetBytesReceived());
    stream->Unlock();
    if (!clip->LoadFromMemory(bytes.data(), bytes.size(), false, false, 1, kAudioTypeOggVorbis, 2))
    {
        Object::DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}

bool AudioModule::IsFormatSupported(const char* fileName) { return fileName != nullptr && IsAudioFormatSupported(fileName); }

void AudioModule::AudioManagerAwakeAfterLoad(int) { GetAudioManager().AwakeAfterLoad(); }

AudioFilterDSP* AudioModule::GetOrCreateAudioCustomFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

AudioCustomFilter* AudioModule::CreateAudioCustomFilter(MonoBehaviour* behaviour)
{
    // The caller owns the new filter, which keeps a pointer to the behaviour.
    return behaviour != nullptr ? new AudioCustomFilter(*behaviour) : nullptr;
}

AudioFilterDSP* AudioModule::GetAudioCustomFilterDSP(AudioCustomFilter* filter) { return filter != nullptr ? filter->GetDSP() : nullptr; }

void AudioModule::SetDSPBypass(AudioFilterDSP* unit, bool bypass)
{
    if (unit != nullptr)
        unit->bypass.store(bypass, std::memory_order_release);
}
