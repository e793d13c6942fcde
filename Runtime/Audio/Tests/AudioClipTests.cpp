// Clips from their encoded bytes (WAV made here, damaged bytes), the sample formats' precision,
// the offset checks of GetData and SetData, sound types by extension and the download-fed clip's
// reading of its stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Audio/Tests/AudioTestWorld.h"

namespace
{
// A PCM WAV file of the samples (as integers of bits 16 or 24), mono.
std::vector<uint8_t> MakeWav(const std::vector<int32_t>& samples, int bits, int rate)
{
    const uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
    const uint32_t dataSize = static_cast<uint32_t>(samples.size()) * bytesPerSample;
    std::vector<uint8_t> out;
    // Takes exactly four characters, so the tags must be four long; "fmt " needs its trailing
    // space.
    const auto text = [&out](const char* s) { out.insert(out.end(), s, s + 4); };
    // Lowest byte first, as WAV stores its numbers: 44100 is 0xAC44 and goes out as 44 AC 00 00.
    const auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    const auto u16 = [&out](uint32_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples. The whole header is thus 44 bytes.
    u32(36 + dataSize);
    text("WAVE");
    text("fmt ");
    u32(16);
    // Format tag 1 is plain PCM; the 1 after it is the channel count.
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    // Bytes per second, which for mono is the rate times the sample size: 44100 x 2 = 88,200 at 16
    // bits.
    u32(static_cast<uint32_t>(rate) * bytesPerSample);
    u16(bytesPerSample);
    u16(static_cast<uint32_t>(bits));
    text("data");
    u32(dataSize);
    for (int32_t sample : samples)
        for (uint32_t i = 0; i < bytesPerSample; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(sample) >> (8 * i)));
    return out;
}

class AudioClipTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartAudioTestWorld(); }
    void TearDown() override
    {
        // Clips go before the manager is reset. A test that destroys a clip itself must take it
        // out of the list first.
        for (AudioClip* clip : m_Clips)
            Object::DestroySingleObject(clip);
        GetAudioManager().Reset();
    }
    AudioClip* NewClip()
    {
        auto* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // Listed as soon as it is made, so the clip is destroyed even when a later assertion ends
        // the test early.
        m_Clips.push_back(clip);
        return clip;
    }
    std::vector<AudioClip*> m_Clips;
};

// One second of 16-bit sound at 44.1 kHz: 44,100 samples, length 1.0, and GetData gives each
// sample / 32768.
TEST_F(AudioClipTest, A16BitWavDecodesToItsSamplesOver32768)
{
    std::vector<int32_t> samples(44100);
    // A ramp over the whole 16-bit range, starting at -32768. As 37 is odd, no value repeats
    // within 65536 steps, so a sample read from a wrong position would show.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>((i * 37) % 65536) - 32768;
    const std::vector<uint8_t> wav = MakeWav(samples, 16, 44100);
    AudioClip* clip = NewClip();
    ASSERT_TRUE(clip->LoadFromMemory(wav.data(), wav.size(), false, false, 0, kAudioTypeWAV, 0));
    EXPECT_EQ(clip->GetSampleCount(), 44100);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_FLOAT_EQ(clip->GetLength(), 1.0f);
    EXPECT_EQ(clip->GetFormat(), 2);
    EXPECT_TRUE(clip->IsReadyToPlay());
    std::vector<float> data(44100);
    ASSERT_TRUE(clip->GetData(data.data(), 44100, 0));
    // Every 997th sample is compared, 45 in all. Exact equality holds because dividing a 16-bit
    // integer by a power of two loses nothing in a float.
    for (size_t i = 0; i < data.size(); i += 997)
        ASSERT_EQ(data[i], samples[i] / 32768.0f) << "sample " << i;

    // A read longer than the clip copies what there is and warns.
    CapturedReports reports;
    // -7 cannot come from decoded sound, so it marks untouched elements. From offset 100 the clip
    // has 44,000 samples left: index 43999 receives the last one, 44099, and index 44000 keeps the
    // mark.
    std::vector<float> longer(50000, -7.0f);
    EXPECT_FALSE(clip->GetData(longer.data(), 50000, 100));
    EXPECT_TRUE(reports.Contains("Data longer than the AudioClip: "));
    EXPECT_EQ(longer[43999], samples[44099] / 32768.0f);
    EXPECT_EQ(longer[44000], -7.0f);
}

// Damaged bytes: no sound after the retry as MPEG, not ready to play, the kit's format error kept.
TEST_F(AudioClipTest, DamagedBytesGiveNoSound)
{
    std::vector<uint8_t> wav = MakeWav(std::vector<int32_t>(1000, 100), 16, 44100);
    for (size_t i = 0; i < 16; ++i)
        wav[i] = 0xA5; // the RIFF header is gone
    // Leaves the 44 header bytes and 16 bytes of samples, so the file is also shorter than its
    // data size claims.
    wav.resize(60);
    AudioClip* clip = NewClip();
    EXPECT_FALSE(clip->LoadFromMemory(wav.data(), wav.size(), false, false, 0, kAudioTypeWAV, 0));
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetSampleCount(), 0);
    EXPECT_EQ(GetAudioManager().GetLastErrorCode(), kSoundBadFormat);
    // The 3 is a mark as well: a refused read must leave the caller's buffer alone.
    float sample = 3.0f;
    EXPECT_FALSE(clip->GetData(&sample, 1, 0));
    EXPECT_EQ(sample, 3.0f);
}

// SetData stores what the clip's format holds: a 24-bit clip takes truncate(f x 2^23) / 2^23
// (bytes a 24-bit clip would hold), a 16-bit one truncate(f x 32768) / 32768; offsets outside
// the clip are refused by both SetData and GetData.
TEST_F(AudioClipTest, SetDataConvertsToTheFormatAndOffsetsAreChecked)
{
    struct Case
    {
        int bits;
        double scale;
    } cases[] = {{16, 32768.0}, {24, 8388608.0}};
    for (const Case& c : cases)
    {
        // A silent clip of 100 samples, so what is read back at offset 10 can only come from the
        // write there.
        const std::vector<uint8_t> wav = MakeWav(std::vector<int32_t>(100, 0), c.bits, 22050);
        AudioClip* clip = NewClip();
        ASSERT_TRUE(clip->LoadFromMemory(wav.data(), wav.size(), false, false, 0, kAudioTypeWAV, 0)) << c.bits;
        EXPECT_EQ(clip->GetFormat(), c.bits == 16 ? 2 : 3);
        const float written[3] = {0.123456789f, -0.987654321f, 1.0f};
        ASSERT_TRUE(clip->SetData(written, 3, 10));
        float read[3] = {};
        ASSERT_TRUE(clip->GetData(read, 3, 10));
        for (int i = 0; i < 3; ++i)
        {
            // At 16 bits 0.123456789 scales to 4045.43 and is stored as 4045, while -0.987654321
            // gives -32363, cut towards zero. 1.0 would scale to 32768, one past the largest
            // value, so the limit makes it 32767.
            const double expected = std::min(std::trunc(written[i] * c.scale), c.scale - 1.0) / c.scale;
            EXPECT_EQ(read[i], static_cast<float>(expected)) << c.bits << " bits, sample " << i;
        }
        CapturedReports reports;
        EXPECT_FALSE(clip->SetData(written, 1, -1));
        // Valid offsets run from 0 to 99, so 100 is the first one past the end.
        EXPECT_FALSE(clip->SetData(written, 1, 100));
        EXPECT_FALSE(clip->GetData(read, 1, -1));
        EXPECT_TRUE(reports.Contains("AudioClip.SetData failed; invalid offsetSamples"));
        EXPECT_TRUE(reports.Contains("AudioClip.GetData failed; invalid offsetSamples"));
        // The offset itself is valid here, but 98 + 3 = 101 exceeds the 100 samples, which gives a
        // different message from a bad offset.
        EXPECT_FALSE(clip->SetData(written, 3, 98));
        EXPECT_TRUE(reports.Contains("Data too long to fit the audioclip: "));
    }
}

TEST(AudioSoundTypes, ExtensionsGiveTypes)
{
    // Type and support are separate answers: "ogg" has a known type yet is not supported. The
    // upper-case "MP3" checks that case is ignored.
    struct Case
    {
        const char* name;
        int type;
        bool supported;
    } cases[] = {
        {"song.MP3", kAudioTypeMPEG, true}, {"a.ogg", kAudioTypeOggVorbis, false}, {"b.wav", kAudioTypeWAV, true},
        {"c.xm", kAudioTypeXM, true},       {"noextension", kAudioTypeUnknown, false}, {"d.flac", kAudioTypeUnknown, false},
    };
    for (const Case& c : cases)
    {
        const std::string name = c.name;
        const size_t dot = name.find('.');
        EXPECT_EQ(GetAudioTypeFromExtension(dot == std::string::npos ? "" : name.substr(dot + 1)), c.type) << c.name;
        EXPECT_EQ(IsAudioFormatSupported(c.name), c.supported) << c.name;
    }
}

// A download stand-in: bytes arrive as the test says.
class FakeDownload final : public AudioDownloadStream
{
public:
    // A balance rather than a flag: a missing Unlock leaves it above 0, which the test can check
    // afterwards.
    void Lock() override { ++locks; }
    void Unlock() override { --locks; }
    const uint8_t* GetBytes() const override { return bytes.data(); }
    size_t GetBytesReceived() const override { return bytes.size(); }
    float GetProgress() const override { return progress; }
    std::string GetURL() const override { return url; }
    bool IsDone() const override { return done; }
    void Retain() override { ++references; }
    void Release() override { --references; }
    void SetAudioClip(AudioClip* audioClip) override { clip = audioClip; }

    std::vector<uint8_t> bytes;
    float progress = 0.0f;
    std::string url = "http://example.invalid/sound.wav";
    bool done = false;
    // Starts at 1 for the test's own hold. Release only counts and does not delete, so the object
    // can live on the stack.
    int references = 1;
    int locks = 0;
    AudioClip* clip = nullptr;
};

// The file callbacks over a download: not ready before the first byte, an unknown size while the
// progress is 0, end of file past the bytes so far; the clip decodes once the download is done.
TEST_F(AudioClipTest, ADownloadFedClipReadsItsStream)
{
    FakeDownload download;
    AudioDownloadReader reader;
    EXPECT_EQ(reader.Open(nullptr), kSoundInvalidParam);
    EXPECT_EQ(reader.Open(&download), kSoundNotReady);
    const std::vector<uint8_t> wav = MakeWav(std::vector<int32_t>(441, 1000), 16, 44100);
    // The full file is 44 + 441 x 2 = 926 bytes, of which 100 have arrived.
    download.bytes.assign(wav.begin(), wav.begin() + 100);
    EXPECT_EQ(reader.Open(&download), kSoundOK);
    EXPECT_EQ(reader.GetFileSize(), 0u); // progress 0: the size is unknown
    download.progress = 0.25f;
    EXPECT_EQ(reader.Open(&download), kSoundOK);
    // The size is an estimate from bytes and progress, 100 / 0.25 = 400, not the file's real 926.
    EXPECT_EQ(reader.GetFileSize(), 400u);
    uint8_t buffer[64];
    size_t read = 0;
    EXPECT_EQ(reader.Seek(80), kSoundOK);
    // From position 80 there are 20 of the 100 received bytes left, so a request for 64 returns
    // those 20 together with end of file.
    EXPECT_EQ(reader.Read(buffer, sizeof(buffer), read), kSoundFileEOF);
    EXPECT_EQ(read, 20u);
    EXPECT_EQ(std::memcmp(buffer, wav.data() + 80, 20), 0);
    // One past the 100 bytes received so far, although the complete file would reach that far.
    EXPECT_EQ(reader.Seek(101), kSoundSeekFailed);
    EXPECT_EQ(download.locks, 0);

    AudioClip* clip = NewClip();
    ASSERT_TRUE(clip->InitFromStream(&download, false, 0));
    // The clip holds its own reference beside the test's, and the download knows its clip.
    EXPECT_EQ(download.references, 2);
    EXPECT_EQ(download.clip, clip);
    EXPECT_FALSE(clip->IsReadyToPlay());
    download.bytes = wav;
    download.done = true;
    EXPECT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetSampleCount(), 441);
    // Taken off the list so that TearDown does not destroy it a second time. It is destroyed here,
    // while the download still exists, to check that the clip drops its reference and its link.
    m_Clips.pop_back();
    Object::DestroySingleObject(clip);
    EXPECT_EQ(download.references, 1);
    EXPECT_EQ(download.clip, nullptr);
}

TEST_F(AudioClipTest, DownloadsWithoutAPlayableTypeAreRefused)
{
    // One refusal per case: no extension to tell the type by, a tracker file asked to stream, and
    // a type the platform does not play. The last URL ends in a query, yet the message names
    // "ogg", so the query is not taken as part of the extension.
    struct Case
    {
        const char* url;
        bool streamed;
        const char* message;
    } cases[] = {
        {"http://example.invalid/sound", false,
         "Unable to determine the audio type from the URL (http://example.invalid/sound) . Please specify the type."},
        {"http://example.invalid/tune.xm", true,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://example.invalid/a.ogg?x=1", false, "Streaming of 'ogg' on this platform is not supported"},
    };
    for (const Case& c : cases)
    {
        FakeDownload download;
        download.url = c.url;
        CapturedReports reports;
        EXPECT_FALSE(NewClip()->InitFromStream(&download, c.streamed, 0)) << c.url;
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        // A refused clip must not keep a hold on the download, which leaves the test's own
        // reference alone.
        EXPECT_EQ(download.references, 1);
    }
}
} // namespace
