/*
 * Checks helpers that join, take apart and split slash-separated paths, mostly by running tables
 * of inputs and expected results through them. The empty string stands for a missing part on both
 * sides, as an argument and as a result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/PathNameUtility.h"

TEST(PathNameUtility, JoinPathPutsExactlyOneSeparatorBetween)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    };
    // One slash is dropped when both sides bring one, and none is added next to an empty part. So
    // "" + "/b" stays "/b" and "a/" + "" keeps its slash.
    const Case cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"},     {"", "b", "b"},         {"a", "", "a"},       {"", "", ""},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"},    {"/", "/", "/"},        {"dir/sub", "f.txt", "dir/sub/f.txt"},
        {"", "/b", "/b"},    {"a/", "", "a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.joined) << "'" << c.a << "' + '" << c.b << "'";
}

TEST(PathNameUtility, AppendExtension)
{
    EXPECT_EQ(AppendExtension("file", "txt"), "file.txt");
    EXPECT_EQ(AppendExtension("file", ""), "file");
    EXPECT_EQ(AppendExtension("a/b.c", "d"), "a/b.c.d");
}

TEST(PathNameUtility, ExtensionsBelongToTheLastComponentOnly)
{
    struct Case
    {
        const char* path;
        const char* extension;
        const char* stripped;
    };
    // The last dot after the last slash decides. "file." has an empty extension but still loses
    // its dot, so appending the extension again gives "file", not "file.". In ".hidden" the whole
    // name counts as extension.
    const Case cases[] = {
        {"dir.x/file", "", "dir.x/file"},
        {"a/b.c.d", "d", "a/b.c"},
        {"file.txt", "txt", "file"},
        {"file", "", "file"},
        {"file.", "", "file"},
        {".hidden", "hidden", ""},
        {"dir/.hidden", "hidden", "dir/"},
        {"a.b/c.d", "d", "a.b/c"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(StripExtension(c.path), c.stripped) << c.path;
    }
}

TEST(PathNameUtility, ParentDirectoryAndLastPathComponent)
{
    struct Case
    {
        const char* path;
        const char* parent;
        const char* last;
    };
    // The cut is at the last slash, which belongs to neither part: "a//b" leaves "a/" as parent,
    // and "/file" leaves an empty one, the same as "file".
    const Case cases[] = {
        {"a/b/c", "a/b", "c"}, {"file", "", "file"}, {"/file", "", "file"}, {"dir/", "dir", ""},
        {"", "", ""},          {"a//b", "a/", "b"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ParentDirectory(c.path), c.parent) << c.path;
        EXPECT_EQ(LastPathComponent(c.path), c.last) << c.path;
    }
}

TEST(PathNameUtility, SplitByCharKeepsOnlyNonEmptyPieces)
{
    using Pieces = std::vector<std::string>;
    struct Case
    {
        std::string text;
        char separator;
        Pieces pieces;
    };
    // The case with a zero byte passes its length, as a string built from the bare literal would
    // end at "a".
    const Case cases[] = {
        {",a,,b,", ',', {"a", "b"}},
        {"a", ',', {"a"}},
        {"", ',', {}},
        {",,,", ',', {}},
        {"usr/local/bin", '/', {"usr", "local", "bin"}},
        {std::string("a\0b", 3), '\0', {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitByChar(c.text.data(), c.text.size(), c.separator), c.pieces) << c.text;

    // Only the given length is read.
    EXPECT_EQ(SplitByChar("ab,cd", 4, ','), (Pieces{"ab", "c"}));
    // A null text gives an empty list even with a length of 10.
    EXPECT_TRUE(SplitByChar(nullptr, 10, ',').empty());
}
