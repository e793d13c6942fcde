/*
 * Checks how companion resource files are named and loaded, and how CachedReader resolves arrays
 * that live in them instead of in the main stream. The fixture gives a reader a small zeroed
 * stream and a table of images; a test puts a count and an offset into the stream, selects an
 * image by index, then asks for the array. A successful array or streamed lookup also clears the
 * selection, so an image has to be selected before each one.
 */
#include "Runtime/Serialization/Transfer/ResourceImage.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/Tests/CacherTestSupport.h"

TEST(ResourceImage, CompanionFilesAreNamedByPathAndSuffix)
{
    const struct
    {
        int index;
        const char* path;
    } cases[] = {{kResourceImageGPU, "Data/level0.resG"},
                 {kResourceImageDefault, "Data/level0.res"},
                 {kResourceImageStreamed, "Data/level0.resS"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetResourceImagePath("Data/level0", c.index), c.path);
    CapturedReports reports;
    // The fixture's table below has slots 0 to 2, so 3 is the first index past the end and -1 the
    // first before it.
    EXPECT_EQ(GetResourceImagePath("Data/level0", 3), "");
    EXPECT_EQ(GetResourceImageSuffix(-1), nullptr);
    EXPECT_TRUE(reports.Contains("resource image index 3"));
}

TEST(ResourceImage, LoadedImageHoldsTheWholeFileAndStreamedOneOnlyItsPath)
{
    TemporaryFolder folder;
    folder.Write("a.assets.res", PatternString(1000));
    ResourceImage loaded(folder / "a.assets.res", false);
    ASSERT_EQ(loaded.GetSize(), 1000u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded.GetData()) % 16, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.GetData()), 1000), PatternString(1000));

    // No a.assets.resS was written to the folder; a streamed image needs only the path here.
    ResourceImage streamed(folder / "a.assets.resS", true);
    EXPECT_TRUE(streamed.IsStreamed());
    EXPECT_EQ(streamed.GetData(), nullptr);
    EXPECT_EQ(streamed.GetSize(), 0u);
    EXPECT_EQ(streamed.GetPath(), folder / "a.assets.resS");
}

TEST(ResourceImage, MissingFileGivesAReportedEmptyImage)
{
    TemporaryFolder folder;
    CapturedReports reports;
    ResourceImage image(folder / "gone.res", false);
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_FALSE(reports.Empty());
}

class ReaderWithImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.Write("f.res", PatternString(256));
        image = std::make_unique<ResourceImage>(folder / "f.res", false);
        streamed = std::make_unique<ResourceImage>(folder / "f.resS", true);
        // Slots follow the kResourceImage indices: the GPU slot stays empty, the default one holds
        // the loaded 256 bytes, and the streamed one has just a path.
        ResourceImage* images[3] = {nullptr, image.get(), streamed.get()};
        stream = dynamic_array<uint8_t>(64, 0, kMemDynamicArray);
        cacher = std::make_unique<MemoryCacheReader>(stream);
        reader.InitRead(*cacher, 0, stream.size());
        reader.SetResourceImages(images);
    }
    void TearDown() override { reader.End(); }
    // Overwrites four bytes in place without resizing, so the storage behind cacher stays where it
    // is. The offset may be at most 60 in the 64-byte stream.
    void Put(size_t at, uint32_t value) { std::memcpy(stream.data() + at, &value, 4); }

    TemporaryFolder folder;
    std::unique_ptr<ResourceImage> image;
    std::unique_ptr<ResourceImage> streamed;
    dynamic_array<uint8_t> stream{kMemDynamicArray};
    std::unique_ptr<MemoryCacheReader> cacher;
    CachedReader reader;
};

TEST_F(ReaderWithImages, ArrayFromTheActiveImagePointsIntoItAndClearsIt)
{
    Put(0, 3);  // element count
    Put(4, 64); // byte offset
    reader.SetActiveResourceImage(kResourceImageDefault);
    uint32_t count = 0;
    // Reading the count and the offset moves the position to 8. Three elements of 8 bytes at
    // offset 64 end at 88, within the 256-byte image.
    const uint8_t* data = reader.ReadResourceImageArray(8, count);
    EXPECT_EQ(data, image->GetData() + 64);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(reader.GetActiveResourceImage(), nullptr);
    EXPECT_EQ(reader.GetPosition(), 8u);
}

TEST_F(ReaderWithImages, WithoutAnActiveImageTheDataCannotBeLoaded)
{
    CapturedReports reports;
    EXPECT_EQ(reader.GetResourceImageData(0, 4), nullptr);
    EXPECT_TRUE(reports.Contains("Resource image for 'MemoryStream' couldn't be loaded!")) << reports.Text();
    reader.SetActiveResourceImage(kResourceImageGPU); // the file has no "resG" image
    EXPECT_EQ(reader.GetActiveResourceImage(), nullptr);
}

TEST_F(ReaderWithImages, ArrayOutsideTheImageIsReportedAndNull)
{
    // The first case needs 264 of 256 bytes, and the second starts right at the end. In the third,
    // count times element size exceeds 64 bits. In the fourth, 0xFFFFFFF0 plus 32 bytes would wrap
    // to 16 in 32-bit arithmetic and look as if it were inside the image.
    const struct
    {
        uint32_t count;
        uint32_t offset;
        size_t elementSize;
    } cases[] = {{33, 0, 8}, {1, 256, 1}, {0xFFFFFFFF, 0, 0xFFFFFFFFull * 16}, {2, 0xFFFFFFF0, 16}};
    for (const auto& c : cases)
    {
        CapturedReports reports;
        reader.SetPosition(0);
        Put(0, c.count);
        Put(4, c.offset);
        reader.SetActiveResourceImage(kResourceImageDefault);
        // Starts non-zero so that the reset to 0 on failure can be seen.
        uint32_t count = 7;
        EXPECT_EQ(reader.ReadResourceImageArray(c.elementSize, count), nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(reports.Contains("is out of bounds!")) << reports.Text();
    }
    uint32_t count = 0;
    reader.SetPosition(0);
    Put(0, 32);
    Put(4, 0);
    reader.SetActiveResourceImage(kResourceImageDefault);
    EXPECT_EQ(reader.ReadResourceImageArray(8, count), image->GetData()); // exactly the whole image
}

TEST_F(ReaderWithImages, StreamedArrayKeepsOffsetSizeAndPath)
{
    reader.SetActiveResourceImage(kResourceImageStreamed);
    // Size is passed first, offset second. The range is accepted even though a streamed image
    // reports a size of 0.
    const StreamedResourceInfo info = reader.GetStreamedResourceInfo(4096, 512);
    EXPECT_EQ(info.offset, 512u);
    EXPECT_EQ(info.size, 4096u);
    EXPECT_EQ(info.path, folder / "f.resS");
    EXPECT_EQ(reader.GetActiveResourceImage(), nullptr);
}
