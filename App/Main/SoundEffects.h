#pragma once
// CAudioManager: the native screens' interface sounds, files "<name>.caf" of the bundle. A sound
// played with playSound is fire-and-forget: a fresh player each time (two plays overlap), dropped
// once it finished. The sounds of the cache list ("enter") are loaded once by loadCache into
// players that stay loaded; playSoundCache restarts one from its beginning, so it never overlaps
// itself. A sound missing from the bundle plays nothing and reports nothing.
//
// The players are static buffers of the sound kit (Platform/Sound), decoded whole at 44,100 Hz
// stereo. Without a device a player is still made and counts its plays, silently.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Mutex.h"

class SoundDevice;

class SoundEffectPlayer
{
public:
    SoundEffectPlayer(SoundDevice* device, const std::vector<float>& stereo);
    ~SoundEffectPlayer();
    SoundEffectPlayer(const SoundEffectPlayer&) = delete;
    SoundEffectPlayer& operator=(const SoundEffectPlayer&) = delete;

    void prepareToPlay() {}
    // From the playing position.
    void play();
    void setCurrentTime(double seconds) { m_StartFrame = static_cast<int64_t>(seconds * 44100.0); }
    bool isPlaying() const;
    int64_t playCount() const { return m_Plays; }
    uint32_t voice() const { return m_Voice; }

private:
    SoundDevice* m_Device;
    uint32_t m_Buffer = 0;
    uint32_t m_Voice = 0;
    int64_t m_StartFrame = 0;
    int64_t m_Plays = 0;
};

class CAudioManager
{
public:
    static CAudioManager& sharedInstance();

    // The device the players sound on and the folder of the sounds (the main bundle's when "").
    void setDevice(SoundDevice* device) { m_Device = device; }
    void setSoundFolder(std::string folder) { m_Folder = std::move(folder); }

    static void playSound(const std::string& name);
    static void playSoundCache(const std::string& name);
    static void loadCache();
    static void unloadCache();

    // A new player on the sound "<name>.<type>", or none when there is no such readable sound.
    std::unique_ptr<SoundEffectPlayer> initSoundWithFile(const std::string& name, const std::string& type);
    std::unique_ptr<SoundEffectPlayer> prepareSoundWithFile(const std::string& name, const std::string& type);
    // Started and kept until it finished.
    SoundEffectPlayer* playSoundWithFile(const std::string& name, const std::string& type);
    SoundEffectPlayer* playSoundWithFileCaf(const std::string& name) { return playSoundWithFile(name, "caf"); }

    // Drops the fire-and-forget players that finished (once per frame).
    void Update();
    int GetPlayingCount() const;
    SoundEffectPlayer* GetCached(const std::string& name) const;
    int64_t GetPlays() const;
    // The plays so far of each sound that played (a missing sound plays nothing and is not counted).
    std::map<std::string, int64_t> GetPlaysByName() const;
    // Drops every player (the device is closing).
    void Clear();

private:
    std::string PathFor(const std::string& name, const std::string& type) const;

    SoundDevice* m_Device = nullptr;
    std::string m_Folder;
    // The fire-and-forget players and the play count: a worker queue plays sounds too (the egg's
    // crack sounds), so they are guarded.
    mutable Mutex m_PlayingMutex;
    std::vector<std::unique_ptr<SoundEffectPlayer>> m_Playing;
    std::map<std::string, std::unique_ptr<SoundEffectPlayer>> m_Cache;
    bool m_HasCache = false;
    int64_t m_Plays = 0;
    std::map<std::string, int64_t> m_PlaysByName;
};

// The names of the sounds the cache keeps loaded.
inline const char* const kSoundCacheNames[] = {"enter"};
