/*
 * Runs requests for local files from the transfer to their final use: as plain bytes, as a web
 * file decoded in memory or into the bundle cache, and as the stream of an audio clip. The fixture
 * gives each test a temporary folder with its own cache root and a web file of two entries; Put
 * stores bytes there and returns their URL. A web file needs its loader updated as well as its
 * transfer, so tests call RunFrames or WaitUntilDone before they look at results. Cache lookups
 * happen in the request's constructor and can be checked at once.
 */
#include "Classes/WebRequest/WWW.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Classes/WebRequest/DownloadSelfCheck.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Serialization/CachingManager.h"
#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/Tests/WebFileTestWriter.h"
#include "Runtime/Serialization/WebFileLoader.h"

namespace
{
using webfiletest::NoiseBytes;

// Ignores the duration asked for and sleeps 1 ms, which keeps the loader's waits short in tests.
void ShortWait(double) { Thread::Sleep(0.001); }

// Runs the request the way the player loop does: the loaders' update once per frame.
void RunFrames(WWW& request)
{
    // IsDone takes the arrived bytes and feeds the loader, and UpdateAll then advances it. The
    // frame limit turns a stuck request into a failed check in the caller instead of a hang.
    for (int frame = 0; frame < 20000 && !request.IsDone(); ++frame)
    {
        WebFileLoader::UpdateAll();
        Thread::Sleep(0.001);
    }
    // IsDone asks the loader whether it is ready, while GetCachedFiles asks whether it is
    // finished; the loop stops at the first, so one more update follows.
    WebFileLoader::UpdateAll();
}

class WWWTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWebFileLoaderSleepFunction(&ShortWait);
        m_Folder = MakeTemporaryFolder("orvel-www");
        ASSERT_FALSE(m_Folder.empty());
        // A manager left from an earlier test goes before the root changes, so the one fetched
        // below works in this test's folder.
        DestroyCachingManager();
        SetCacheRootFolderOverride(JoinPath(m_Folder, "cache"));
        GetCachingManager().GetCurrentCache().WaitForScan();

        // The order counts: the CRC runs over the entries in sequence, and the cache test compares
        // files by index.
        m_Entries = {{"CAB-www", NoiseBytes(400000, 1)}, {"CAB-www.resS", NoiseBytes(3000, 2)}};
        m_WebFile = webfiletest::MakeWebFile(webfiletest::Layout(), webfiletest::MakePayloadData(m_Entries));
        m_CRC = webfiletest::CRCOfEntries(m_Entries);
    }
    void TearDown() override
    {
        // The manager goes first, while the folder that holds its cache still exists.
        DestroyCachingManager();
        SetCacheRootFolderOverride("");
        SetWebFileLoaderSleepFunction(nullptr);
        DeleteFileOrDirectory(m_Folder);
    }

    // A failed write is recorded as a test failure, but the URL is returned all the same.
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = JoinPath(m_Folder, name);
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
        return "file://" + path;
    }

    std::string m_Folder;
    std::vector<webfiletest::Entry> m_Entries;
    std::vector<uint8_t> m_WebFile;
    // Covers the bytes of the contained files, not those of the web file around them, just as
    // LookUpCache computes it from the entry folder.
    uint32_t m_CRC = 0;
};

TEST_F(WWWTest, OtherDataStaysBytesAWebFileGoesThroughALoader)
{
    const std::vector<uint8_t> text = {'n', 'o', ' ', 'w', 'e', 'b', ' ', 'f', 'i', 'l', 'e'};
    WWW plain(Put("plain.txt", text));
    plain.WaitUntilDone();
    EXPECT_TRUE(plain.IsDone());
    EXPECT_EQ(plain.GetError(), "");
    EXPECT_EQ(plain.GetBytes(), text);
    EXPECT_EQ(plain.GetLoader(), nullptr);

    // This constructor makes an uncached request, so the loader gets no cache name and decodes
    // into memory.
    WWW web(Put("memory.web", m_WebFile));
    RunFrames(web);
    ASSERT_TRUE(web.IsDone());
    EXPECT_EQ(web.GetError(), "");
    // The request keeps its own copy of the bytes after feeding them to the loader.
    EXPECT_EQ(web.GetBytes().size(), m_WebFile.size());
    EXPECT_EQ(web.GetExpectedSize(), static_cast<int64_t>(m_WebFile.size()));
    EXPECT_FLOAT_EQ(web.GetProgress(), 1.0f);
    ASSERT_NE(web.GetLoader(), nullptr);
    dynamic_array<FileEntry> entries;
    EXPECT_EQ(web.GetLoader()->CopyStreamEntries(entries), kFileStreamCompressedMemory);
    EXPECT_EQ(entries.size(), m_Entries.size());
    std::vector<WWW::CachedFile> files;
    EXPECT_FALSE(web.GetCachedFiles(files)); // not a cached request
}

TEST_F(WWWTest, ErrorsAreTheRequestsOwnOrTheLoadersWithTheURL)
{
    struct Case
    {
        const char* what;
        std::string url;
        std::string error; // a part of the expected text
    };
    // Cutting the end leaves the header whole, so a loader is created and finds the length wrong
    // once it is told that the data has ended.
    const std::string shortURL =
        Put("short.web", std::vector<uint8_t>(m_WebFile.begin(), m_WebFile.end() - 1000));
    // The first two errors come from the connection and are returned as they are; the third is the
    // loader's, to which GetError adds the URL.
    const Case cases[] = {
        {"unsupported scheme", "ftp://127.0.0.1/x.web", "Unsupported URL"},
        {"missing file", "file://" + JoinPath(m_Folder, "missing.web"), "missing.web"},
        {"cut web file", shortURL, std::string(kWebFileBadFileLengthError) + " URL: " + shortURL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WWW request(c.url);
        // WaitUntilDone also runs the loader to its end, so no frames are needed here.
        request.WaitUntilDone();
        EXPECT_TRUE(request.IsDone());
        EXPECT_NE(request.GetError().find(c.error), std::string::npos) << request.GetError();
    }
}

TEST_F(WWWTest, ACachedRequestIsServedFromACompleteEntryOnly)
{
    const std::string url = Put("bundle.web", m_WebFile);
    {
        // The scope ends this request before its source is deleted and its entry is looked up
        // again.
        WWW first(url, 1, m_CRC);
        EXPECT_FALSE(first.IsFoundInCache());
        RunFrames(first);
        ASSERT_TRUE(first.IsDone());
        EXPECT_EQ(first.GetError(), "");
        std::vector<WWW::CachedFile> files;
        ASSERT_TRUE(first.GetCachedFiles(files));
        ASSERT_EQ(files.size(), m_Entries.size());
        for (size_t i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ(files[i].name, m_Entries[i].name);
            EXPECT_EQ(files[i].path, JoinPath(first.GetCacheEntryFolder(), m_Entries[i].name));
            dynamic_array<uint8_t> bytes;
            ASSERT_TRUE(ReadFileIntoArray(files[i].path, bytes));
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing the entry's whole
            // content.
            EXPECT_TRUE(std::vector<uint8_t>(bytes.begin(), bytes.end()) == m_Entries[i].bytes);
        }
    }
    // The source is gone: only the cache can serve the next request.
    DeleteFileOrDirectory(JoinPath(m_Folder, "bundle.web"));
    // With 0 a complete entry is enough; with m_CRC the lookup also reads the files back and
    // compares their CRC. Both must hit.
    for (const uint32_t crc : {0u, m_CRC})
    {
        WWW again(url, 1, crc);
        EXPECT_TRUE(again.IsFoundInCache());
        EXPECT_TRUE(again.IsDone());
        EXPECT_EQ(again.GetError(), "");
        EXPECT_EQ(again.GetLoader(), nullptr);
        std::vector<WWW::CachedFile> files;
        EXPECT_TRUE(again.GetCachedFiles(files));
        EXPECT_EQ(files.size(), m_Entries.size());
    }

    // Another CRC, another version, or a folder that never got its information file: downloaded.
    WWW otherCRC(url, 1, m_CRC ^ 1);
    // Flipping one bit makes the expected CRC differ from the stored files' CRC, so the complete
    // entry is found but refused.
    EXPECT_FALSE(otherCRC.IsFoundInCache());
    // The version is part of the entry's name, and with CRC 0 nothing else can cause the miss.
    WWW otherVersion(url, 2, 0);
    EXPECT_FALSE(otherVersion.IsFoundInCache());
    // A lookup that misses still sets the entry folder, so this request serves to learn the path
    // for version 3.
    WWW probe(url, 3, 0);
    ASSERT_FALSE(probe.GetCacheEntryFolder().empty());
    ASSERT_TRUE(CreateDirectoryRecursive(probe.GetCacheEntryFolder()));
    WriteBytesToFile("x", 1, JoinPath(probe.GetCacheEntryFolder(), "CAB-www"));
    WWW halfWritten(url, 3, 0);
    EXPECT_FALSE(halfWritten.IsFoundInCache());
    halfWritten.WaitUntilDone();
    // The source no longer exists, so an error shows that the request tried to download and did
    // not serve the half-written folder.
    EXPECT_NE(halfWritten.GetError(), "");
}

// A link at the entry's name, even to a complete copy of the entry, is not served: the bundle is
// downloaded and the link replaced by the cache's own folder, its target untouched.
TEST_F(WWWTest, ALinkAtAnEntrysNameIsNotServed)
{
    const std::string url = Put("bundle.web", m_WebFile);
    std::string copy;
    {
        WWW first(url, 1, 0);
        RunFrames(first);
        ASSERT_EQ(first.GetError(), "");
        const std::string entry = first.GetCacheEntryFolder();
        copy = JoinPath(m_Folder, "copy");
        // The moved folder keeps its information file and stays complete, so only the link itself
        // tells this case from a valid entry.
        ASSERT_EQ(rename(entry.c_str(), copy.c_str()), 0);
        ASSERT_EQ(symlink(copy.c_str(), entry.c_str()), 0);
    }
    WWW again(url, 1, 0);
    EXPECT_FALSE(again.IsFoundInCache());
    RunFrames(again);
    ASSERT_EQ(again.GetError(), "");
    struct stat info;
    // lstat looks at the name itself; stat would follow a link to the copy and report a folder
    // even if the link were still there.
    ASSERT_EQ(lstat(again.GetCacheEntryFolder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(IsCompleteCacheEntry(copy));
}

TEST_F(WWWTest, TheDownloadSelfCheckNeedsItsWebFile)
{
    // This folder was never created, so there is no web file to find.
    EXPECT_EQ(RunDownloadSelfCheck(JoinPath(m_Folder, "no-data")), 1);
}
// A download is the stream an audio clip reads: the file callbacks' reader sees its bytes and
// their size (progress 1 once done), a clip made from it decodes its samples and links back to
// it, holding a reference until it goes.
TEST_F(WWWTest, ADownloadFeedsAnAudioClipThroughItsStream)
{
    // A 16-bit mono WAV file of 100 samples: sample i is 100 i.
    std::vector<uint8_t> wav;
    // WAV numbers are little-endian, so the lowest byte goes first: 200 becomes C8 00 00 00.
    auto u32 = [&wav](uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&wav](uint16_t v) { wav.push_back(static_cast<uint8_t>(v)); wav.push_back(static_cast<uint8_t>(v >> 8)); };
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header, 36 in all, then 200 of samples.
    u32(36 + 200);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // A 16-byte format chunk: PCM, one channel, 44100 Hz, 88200 bytes per second (44100 times 2),
    // 2 bytes per frame, 16 bits. The comma operator runs the calls from left to right, which
    // keeps the fields in order.
    u32(16), u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    u32(200);
    for (int i = 0; i < 100; ++i)
        u16(static_cast<uint16_t>(100 * i));
    // The clip retains and releases the request, and the last release deletes it, so it must come
    // from Create and not live on the stack.
    WWW* request = WWW::Create(Put("beat.wav", wav), nullptr, 0, {});
    RunFrames(*request);
    ASSERT_TRUE(request->GetError().empty()) << request->GetError();

    // The request makes this adapter on the first call and owns it, so the reference is good only
    // while the request lives.
    AudioDownloadStream& stream = request->GetAudioDownloadStream();
    AudioDownloadReader reader;
    ASSERT_EQ(reader.Open(&stream), 0);
    EXPECT_EQ(reader.GetFileSize(), wav.size());
    // Ten bytes more than the file holds make the read run into its end.
    std::vector<uint8_t> read(wav.size() + 10);
    size_t count = 0;
    EXPECT_EQ(reader.Read(read.data(), read.size(), count), 22); // the end of the file, short of what was asked
    // Cut to the reported count, the buffer equals the file only if that count was right too.
    read.resize(count);
    EXPECT_EQ(read, wav);
    EXPECT_NE(stream.GetURL().find("beat.wav"), std::string::npos);

    // Class registration is global to the process, so it is skipped when the class already has a
    // record.
    if (Object::ClassIDToClassRecord(AudioClip::kClassID) == nullptr)
    {
        RegisterClassCallbacks(AudioClip::kClassID, &AudioClip::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
    }
    auto* clip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    clip->Reset();
    ASSERT_TRUE(clip->InitFromStream(&stream, false, 0));
    EXPECT_EQ(request->GetAudioClip(), clip);
    EXPECT_EQ(clip->GetSampleCount(), 100);
    std::vector<float> samples(100);
    ASSERT_TRUE(clip->GetData(samples.data(), 100, 0));
    // Sample 3 holds 300, and 16-bit samples are scaled by 32768, which gives about 0.00916.
    EXPECT_FLOAT_EQ(samples[3], 300.0f / 32768.0f);
    // The clip's reference keeps the request alive past its creator's release; the clip's going
    // lets both go.
    WWW::Release(request);
    // Neither the clip nor the request may be used after this.
    Object::DestroySingleObject(clip);
}
} // namespace
