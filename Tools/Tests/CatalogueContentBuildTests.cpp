// The catalogue's and the news's content as the data builder writes it: three announcement
// entries whose pages exist, an embed page and an icon per offered dancer, a news list whose four
// pages exist (the layout page loads whole), and a player template with the demo page's five
// conversions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/LayoutFile.h"
#include "Tools/CatalogueContentBuild.h"
#include "Tools/MainScreenDataBuild.h"

namespace
{
// A file that cannot be opened gives an empty string rather than an error, so a missing entries
// file shows up as a JSON parse exception and a missing player page as failed counts.
std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search goes on one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(CatalogueContent, EntriesNewsAndTemplate)
{
    namespace fs = std::filesystem;
    const fs::path data = fs::path(testing::TempDir()) / "orvel_catalogue_content";
    // Pages left by a run that stopped early would satisfy the existence checks below, so the
    // folder starts out absent.
    fs::remove_all(data);
    const PropertyList catalogue = MainScreenCatalogue();
    ASSERT_TRUE(WriteCatalogueContent(data.string(), catalogue));

    const nlohmann::json entries = nlohmann::json::parse(Read(CatalogueEntriesPath(data.string())));
    ASSERT_EQ(entries["Entries"].size(), 3u);
    for (const nlohmann::json& entry : entries["Entries"])
    {
        ASSERT_TRUE(entry["ID"].is_number());
        const std::string url = entry["URL"].get<std::string>();
        ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
        EXPECT_TRUE(fs::is_regular_file(url.substr(7))) << url;
    }
    int offered = 0;
    // The entry whose product is "default" is not offered, so neither a page nor an icon is asked
    // of it.
    for (const auto& [key, item] : catalogue.Get("Character Resource").Entries())
        if (item.Get("Product ID").AsString() != "default")
        {
            ++offered;
            EXPECT_TRUE(fs::is_regular_file(data / kStaticFileHostFolderName / "embed" / ("orvel-" + key))) << key;
            EXPECT_TRUE(fs::is_regular_file(data / kDataFolderResourcesName / (item.Get("Shop Image").AsString() + ".png"))) << key;
        }
    EXPECT_EQ(offered, 3) << "the catalogue screen's three rows";

    const fs::path resources = data / kDataFolderResourcesName;
    PropertyList news;
    ASSERT_TRUE(ReadPropertyListFile((resources / "NewsList.plist").string(), news).ok);
    ASSERT_EQ(news.Items().size(), 4u);
    for (const PropertyList& item : news.Items())
    {
        std::string page = item.Get("text").AsString();
        // The list names a layout by its ".nib" name while the file on disk ends in ".layout":
        // "A.nib" is loaded from "A.layout". The size test keeps the subtraction from wrapping
        // round.
        if (page.size() > 4 && page.compare(page.size() - 4, 4, ".nib") == 0)
        {
            std::string errors;
            // The reporter refers to the local errors string, so the former one must be back
            // before this block ends. The load is checked with EXPECT, which lets a failure still
            // reach that line.
            const LayoutErrorReporter former = SetLayoutErrorReporter([&](const std::string& message) { errors += message; });
            EXPECT_NE(LoadLayoutFile((resources / (page.substr(0, page.size() - 4) + ".layout")).string()), nullptr) << errors;
            SetLayoutErrorReporter(former);
        }
        else
            EXPECT_TRUE(fs::is_regular_file(resources / page)) << page;
    }
    const std::string player = Read(resources / "YoutubeTemplate.html");
    EXPECT_EQ(Count(player, "%.0f"), 4u);
    EXPECT_EQ(Count(player, "%@"), 1u);
    EXPECT_NE(player.find("ytplayer://"), std::string::npos);
    fs::remove_all(data);
}
} // namespace
