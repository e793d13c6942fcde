// The installed font files: the built-in table, the map by family and style with the platform
// names of Debian's families, and the face chosen for a name and a character.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Fonts/Tests/FontTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
using SystemFonts = FontTest;

// Both the face and its name can be null, as FreeType leaves family_name null for a face without
// one. The "(none)" text turns either case into a readable mismatch instead of a crash.
std::string FamilyOf(FT_FaceRec_* face) { return face != nullptr && face->family_name != nullptr ? face->family_name : "(none)"; }
std::string StyleOf(FT_FaceRec_* face) { return face != nullptr && face->style_name != nullptr ? face->style_name : "(none)"; }

TEST_F(SystemFonts, TheBuiltInTableDescribesTheInstalledFilesAsFreeTypeDoes)
{
    // Each of the six stems is tried in both folders, and the paths that do not exist are skipped.
    // The count at the end makes sure that the skipping has not hidden a missing file.
    int checked = 0;
    for (const char* folder : {kLiberationFolder, kDejaVuFolder})
    {
        for (const std::string& stem : {"LiberationSans-Regular", "LiberationSans-BoldItalic", "LiberationMono-Bold", "DejaVuSans",
                                        "DejaVuSerif-Bold", "DejaVuSansMono"})
        {
            const std::string path = std::string(folder) + "/" + stem + ".ttf";
            if (!FileExists(path))
                continue;
            SystemFontFaceInfo table;
            bool found = false;
            int count = 0;
            // The table is keyed by file name without folder or extension, plus the index of the
            // face in the file.
            ASSERT_TRUE(LookupSystemFontTable(stem, 0, &table, &found, &count)) << stem;
            ASSERT_TRUE(found);
            EXPECT_EQ(count, 1);
            FT_Face face = nullptr;
            // Opens the real file with the rasteriser's own library, which makes FreeType the
            // reference for every field of the table entry.
            ASSERT_EQ(FT_New_Face(GetFontRasterizerLibrary(), path.c_str(), 0, &face), 0);
            EXPECT_EQ(table.family, face->family_name) << stem;
            EXPECT_EQ(table.styleName, face->style_name) << stem;
            // FreeType keeps the number of named instances of variable fonts in the upper bits of
            // style_flags, so only the lower 16 bits are compared as style.
            EXPECT_EQ(table.styleFlags, static_cast<int>(face->style_flags & 0xFFFF)) << stem;
            EXPECT_EQ(table.faceFlags, static_cast<long>(face->face_flags)) << stem;
            FT_Done_Face(face);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 6) << "fonts-liberation2 and fonts-dejavu-core are installed";
    // An unknown name must return false, and the three outputs may be null in that case.
    EXPECT_FALSE(LookupSystemFontTable("NoSuchFont", 0, nullptr, nullptr, nullptr));
}

TEST_F(SystemFonts, PlatformNamesFindDebiansFamiliesWithStylesFromTheName)
{
    // Without font data the faces can only come from installed files. The cache is held by
    // reference, so the lookups below fill the font's own cache.
    Font* font = MakeDynamicFont({}, 16, {"Arial"});
    FontFaceCache& cache = font->GetFaceCache();
    const std::vector<PPtr<Font>> none;
    FT_FaceRec_* arial = FindFaceForCharacter(cache, {"Arial"}, none, 0, 'A');
    EXPECT_EQ(FamilyOf(arial), "Liberation Sans");
    EXPECT_EQ(StyleOf(arial), "Regular");
    EXPECT_EQ(StyleOf(FindFaceForCharacter(cache, {"Arial Bold"}, none, 0, 'A')), "Bold") << "\" Bold\" is taken as style";
    EXPECT_EQ(StyleOf(FindFaceForCharacter(cache, {"Arial Bold Italic"}, none, 0, 'A')), "Bold Italic");
    EXPECT_EQ(FamilyOf(FindFaceForCharacter(cache, {"Courier New"}, none, 0, 'A')), "Liberation Mono");
    // A character Liberation lacks comes from the fallback names: "Arial Unicode MS" is DejaVu Sans.
    EXPECT_EQ(FamilyOf(FindFaceForCharacter(cache, {"Arial"}, none, 0, 0x2603)), "DejaVu Sans");
    // DejaVu's regular face is "Book", chosen over its other plain faces.
    EXPECT_EQ(StyleOf(GetFaceForFontName(cache, "DejaVu Sans", 0, none)), "Book");

    // A name found nowhere never enters the cache and is looked up anew.
    EXPECT_EQ(GetFaceForFontName(cache, "Nowhere Sans", 0, none), nullptr);
    // count is used because operator[] would itself insert the missing key.
    EXPECT_EQ(cache.count({"Nowhere Sans", 0}), 0u);

    // The whole road: the font renders 'A' from Liberation Sans.
    ASSERT_TRUE(Cache(*font, u"A"));
    EXPECT_GT(font->GetCharacterWidth('A'), 5.0f);
}

TEST_F(SystemFonts, MissingFoldersAreSilentAndAMissingStyleFallsBackToTheRegularFace)
{
    const TemporaryFolder folder;
    const std::string fonts = folder.Path() + "/fonts";
    ASSERT_TRUE(CreateDirectory(fonts));
    const std::vector<char> regular = ReadBytes(LiberationFile("LiberationSans-Regular.ttf"));
    // The upper-case extension checks that font files are recognised whatever the case of their
    // ending. The text file beside it must be left out of the list.
    ASSERT_TRUE(WriteBytesToFile(regular.data(), regular.size(), fonts + "/LiberationSans-Regular.TTF"));
    ASSERT_TRUE(WriteBytesToFile("not a font", 10, fonts + "/notes.txt"));
    // Each of the two lists holds a folder that does not exist, and the real one comes second, so
    // a missing folder must not end the search. TearDown restores the usual folders.
    SetSystemFontFolders({folder.Path() + "/missing", fonts}, {folder.Path() + "/absent"});
    EXPECT_EQ(GetSystemFontFiles(), std::vector<std::string>{fonts + "/LiberationSans-Regular.TTF"});

    Font* font = MakeDynamicFont({}, 16, {"Arial"});
    const std::vector<PPtr<Font>> none;
    // Only the regular file is installed here, so a request for italic has to settle for the
    // regular face.
    FT_FaceRec_* italic = FindFaceForCharacter(font->GetFaceCache(), {"Arial"}, none, Font::kStyleItalic, 'A');
    EXPECT_EQ(StyleOf(italic), "Regular") << "sheared by the rasteriser instead";
    EXPECT_EQ(GetSystemFontMap().size(), 2u) << "Liberation Sans and its platform name";
}

TEST_F(SystemFonts, FallbackFontsLendTheirLoadedFaces)
{
    // The lender is loaded from bytes before the system folders are emptied, so its face sits in
    // its own cache and does not depend on them.
    Font* lender = MakeDynamicFont(ReadBytes(LiberationFile("LiberationMono-Regular.ttf")), 16);
    SetSystemFontFolders({}, {});
    Font* font = MakeDynamicFont({}, 16, {"Liberation Mono"});
    font->m_FallbackFonts.push_back(PPtr<Font>(lender));
    // The pointers are compared, so the borrowed face has to be the lender's own and not a second
    // one opened from the same data.
    EXPECT_EQ(FindFaceForCharacter(font->GetFaceCache(), font->GetFontNames(), font->m_FallbackFonts, 0, 'A'),
              lender->GetFaceCache().at({"Liberation Mono", 0}));
    // The same lookup without the fallback list finds nothing, which also shows that the borrowed
    // face was not stored in the borrowing font's cache.
    EXPECT_EQ(FindFaceForCharacter(font->GetFaceCache(), font->GetFontNames(), {}, 0, 'A'), nullptr) << "nothing installed";
}
} // namespace
