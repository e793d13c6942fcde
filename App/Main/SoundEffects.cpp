/*
 * Plays short interface sounds from fully decoded buffers, each player owning one buffer and one
 * voice on the device. CAudioManager finds a sound's path, decodes it and either starts a new
 * player kept in m_Playing or restarts one held in m_Cache. Update must run regularly to drop the
 * finished players of m_Playing, and the device has to outlive all players, whose destructors call
 * it. m_PlayingMutex guards the playing list and the play counts.
 */
#include "App/Main/SoundEffects.h"

#include <filesystem>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Sound/SoundDevice.h"

SoundEffectPlayer::SoundEffectPlayer(SoundDevice* device, const std::vector<float>& stereo) : m_Device(device)
{
    // Leaving here keeps m_Voice at 0, which makes play() only count and isPlaying() answer false.
    if (m_Device == nullptr || !m_Device->IsOpen() || stereo.empty())
        return;
    m_Buffer = m_Device->CreateBuffer(stereo.data(), stereo.size() / 2, 2, 44100);
    m_Voice = m_Device->CreateVoice();
    m_Device->SetVoiceBuffer(m_Voice, m_Buffer);
}

SoundEffectPlayer::~SoundEffectPlayer()
{
    if (m_Device == nullptr)
        return;
    // The voice goes first, as it still refers to the buffer.
    m_Device->DeleteVoice(m_Voice);
    m_Device->ReleaseBuffer(m_Buffer);
}

void SoundEffectPlayer::play()
{
    ++m_Plays;
    if (m_Voice != 0)
        m_Device->PlayVoice(m_Voice, m_StartFrame);
    // A start position serves one play: setCurrentTime(2.0) makes the next play begin at frame
    // 88,200 and the one after at 0 again.
    m_StartFrame = 0;
}

bool SoundEffectPlayer::isPlaying() const { return m_Voice != 0 && m_Device->IsVoicePlaying(m_Voice); }

CAudioManager& CAudioManager::sharedInstance()
{
    static CAudioManager instance;
    return instance;
}

std::string CAudioManager::PathFor(const std::string& name, const std::string& type) const
{
    if (m_Folder.empty())
        return GetMainBundle().PathForResource(name, type);
    // The same rule as the bundle's: a name cannot leave the folder.
    return Bundle(m_Folder).PathForResource(name, type);
}

std::unique_ptr<SoundEffectPlayer> CAudioManager::initSoundWithFile(const std::string& name, const std::string& type)
{
    const std::string path = PathFor(name, type);
    // Only a sound that is not found gives no player; one that is found but fails to decode gives
    // a silent one with no samples.
    if (path.empty())
        return nullptr;
    std::string error;
    std::vector<float> samples;
    if (std::unique_ptr<AudioReader> reader = AudioReader::Open(path, error, 44100, 2))
    {
        std::vector<float> chunk;
        while (reader->Read(chunk))
            samples.insert(samples.end(), chunk.begin(), chunk.end());
    }
    // A load error is ignored: the player plays nothing.
    return std::make_unique<SoundEffectPlayer>(m_Device, samples);
}

std::unique_ptr<SoundEffectPlayer> CAudioManager::prepareSoundWithFile(const std::string& name, const std::string& type)
{
    std::unique_ptr<SoundEffectPlayer> player = initSoundWithFile(name, type);
    if (player != nullptr)
        player->prepareToPlay();
    return player;
}

SoundEffectPlayer* CAudioManager::playSoundWithFile(const std::string& name, const std::string& type)
{
    std::unique_ptr<SoundEffectPlayer> player = prepareSoundWithFile(name, type);
    if (player == nullptr)
        return nullptr;
    // Taken after the decoding, so that loading a file does not hold up Update or the counters.
    // Starting and storing the player happen under the same lock.
    Mutex::AutoLock lock(m_PlayingMutex);
    player->play();
    ++m_Plays;
    ++m_PlaysByName[name];
    m_Playing.push_back(std::move(player));
    // The list owns the player: the pointer is good only until Update finds it finished or Clear
    // runs.
    return m_Playing.back().get();
}

int CAudioManager::GetPlayingCount() const
{
    Mutex::AutoLock lock(m_PlayingMutex);
    return static_cast<int>(m_Playing.size());
}

int64_t CAudioManager::GetPlays() const
{
    Mutex::AutoLock lock(m_PlayingMutex);
    return m_Plays;
}

std::map<std::string, int64_t> CAudioManager::GetPlaysByName() const
{
    Mutex::AutoLock lock(m_PlayingMutex);
    return m_PlaysByName;
}

void CAudioManager::playSound(const std::string& name) { sharedInstance().playSoundWithFileCaf(name); }

void CAudioManager::playSoundCache(const std::string& name)
{
    CAudioManager& manager = sharedInstance();
    auto it = manager.m_Cache.find(name);
    // A name that loadCache did not load is neither played nor counted.
    if (it == manager.m_Cache.end() || it->second == nullptr)
        return;
    Mutex::AutoLock lock(manager.m_PlayingMutex);
    it->second->setCurrentTime(0.0);
    it->second->play();
    ++manager.m_Plays;
    ++manager.m_PlaysByName[name];
}

void CAudioManager::loadCache()
{
    CAudioManager& manager = sharedInstance();
    manager.m_HasCache = true;
    // Loading again replaces the player of a name, which ends its sound if it was still playing.
    for (const char* name : kSoundCacheNames)
        if (std::unique_ptr<SoundEffectPlayer> player = manager.initSoundWithFile(name, "caf"))
            manager.m_Cache[name] = std::move(player);
}

void CAudioManager::unloadCache()
{
    CAudioManager& manager = sharedInstance();
    manager.m_Cache.clear();
    manager.m_HasCache = false;
}

SoundEffectPlayer* CAudioManager::GetCached(const std::string& name) const
{
    auto it = m_Cache.find(name);
    return it != m_Cache.end() ? it->second.get() : nullptr;
}

void CAudioManager::Update()
{
    // Without a device nothing sounds, so a fire-and-forget player ends at once.
    Mutex::AutoLock lock(m_PlayingMutex);
    // Cached players are not in this list, so they stay loaded when they fall silent.
    std::erase_if(m_Playing, [](const std::unique_ptr<SoundEffectPlayer>& player) { return !player->isPlaying(); });
}

void CAudioManager::Clear()
{
    Mutex::AutoLock lock(m_PlayingMutex);
    // Destroying the players releases their voices and buffers, so this has to run while the
    // device still exists. The play counts are kept.
    m_Playing.clear();
    m_Cache.clear();
}
