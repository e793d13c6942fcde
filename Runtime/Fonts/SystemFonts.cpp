/*
 * Resolves a font name, a style and a character to an open FreeType face. Font files are listed
 * from the folders, described by the built-in table or by opening them, and gathered in a map from
 * family and style to path and face index; the map is built on first use and dropped when the
 * folders change. FindFaceForCharacter walks a font's names and then the general fallback names,
 * looking for each in the font's cache, the caches of its fallback fonts and the map. Opening
 * files needs the library made by the font rasteriser's start hook.
 */
#include "Runtime/Fonts/SystemFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Fonts/FontRasterizer.h"

namespace
{
struct TableRow
{
    // File name without folder and extension: a file with this stem is described by its row
    // whatever folder it is in, and is not opened to build the map.
    const char* stem;
    int faceIndex;
    const char* family;
    const char* styleName;
    // FreeType's flags (2 bold, 1 italic), not the font's style bits; BuildSystemFontMap converts
    // them.
    int styleFlags;
    long faceFlags;
};

// The faces of the font files of the packages the engine depends on (fonts-liberation2,
// fonts-dejavu-core), as FreeType names them; a test checks them against the installed files.
constexpr TableRow kTableRows[] = {
    {"DejaVuSans", 0, "DejaVu Sans", "Book", 0, 2649},
    {"DejaVuSans-Bold", 0, "DejaVu Sans", "Bold", 2, 2649},
    {"DejaVuSansMono", 0, "DejaVu Sans Mono", "Book", 0, 2589},
    {"DejaVuSansMono-Bold", 0, "DejaVu Sans Mono", "Bold", 2, 2589},
    {"DejaVuSerif", 0, "DejaVu Serif", "Book", 0, 2649},
    {"DejaVuSerif-Bold", 0, "DejaVu Serif", "Bold", 2, 2649},
    {"LiberationMono-Bold", 0, "Liberation Mono", "Bold", 2, 2589},
    {"LiberationMono-BoldItalic", 0, "Liberation Mono", "Bold Italic", 3, 2589},
    {"LiberationMono-Italic", 0, "Liberation Mono", "Italic", 1, 2589},
    {"LiberationMono-Regular", 0, "Liberation Mono", "Regular", 0, 2589},
    {"LiberationSans-Bold", 0, "Liberation Sans", "Bold", 2, 2649},
    {"LiberationSans-BoldItalic", 0, "Liberation Sans", "Bold Italic", 3, 2649},
    {"LiberationSans-Italic", 0, "Liberation Sans", "Italic", 1, 2649},
    {"LiberationSans-Regular", 0, "Liberation Sans", "Regular", 0, 2649},
    {"LiberationSerif-Bold", 0, "Liberation Serif", "Bold", 2, 2649},
    {"LiberationSerif-BoldItalic", 0, "Liberation Serif", "Bold Italic", 3, 2649},
    {"LiberationSerif-Italic", 0, "Liberation Serif", "Italic", 1, 2649},
    {"LiberationSerif-Regular", 0, "Liberation Serif", "Regular", 0, 2649},
};

// The families installed under another name than the one fonts ask for.
struct FamilyAlias
{
    const char* requested;
    const char* installed;
};
constexpr FamilyAlias kFamilyAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Courier New", "Liberation Mono"},
    {"Arial Unicode MS", "DejaVu Sans"},
};

const char* const kPlatformFontFolder = "/System/Library/Fonts/Cache";
const char* const kDebianFontParents[] = {"/usr/share/fonts/truetype", "/usr/share/fonts/opentype"};

using SystemFontTable = std::map<std::string, std::map<int, SystemFontFaceInfo>, std::less<>>;

struct SystemFontGlobals
{
    // The folders of the latest listing, rewritten by each GetSystemFontFiles call.
    std::vector<std::string> folders;
    SystemFontTable table;
    std::vector<std::string> fallbackNames;
    // Kept apart from the lists, so that custom folders set to empty lists mean no folders and not
    // the platform's own.
    bool customFolders = false;
    // These folders are searched themselves; of customParents only the direct subfolders are.
    std::vector<std::string> customPlain;
    std::vector<std::string> customParents;
};

SystemFontGlobals* s_Globals = nullptr;
SystemFontMap* s_Map = nullptr;

SystemFontGlobals& Globals()
{
    // Made on demand, so the lookups also work before the start hook has run.
    if (s_Globals == nullptr)
        AllocateSystemFontGlobals();
    return *s_Globals;
}

const SystemFontTable& Table()
{
    SystemFontGlobals& globals = Globals();
    if (globals.table.empty())
    {
        for (const TableRow& row : kTableRows)
            globals.table[row.stem][row.faceIndex] = SystemFontFaceInfo{row.family, row.styleName, row.styleFlags, row.faceFlags};
    }
    return globals.table;
}

std::string StemOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // Only the last extension goes: "/fonts/A.b.ttf" gives "A.b".
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

bool IsFontFileExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/fonts.d/readme" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}

// The plain style names of the style bits; Debian's faces also name their plain style "Book" and
// their slanted ones "Oblique".
bool IsStyleNameOf(const std::string& styleName, int style)
{
    // Tells a family's ordinary face from its variants, such as "Light", which carry the same
    // style bits; BuildSystemFontMap uses it when two faces claim one key.
    switch (style)
    {
    case 0: return styleName == "Regular" || styleName == "Book";
    case Font::kStyleBold: return styleName == "Bold";
    case Font::kStyleItalic: return styleName == "Italic" || styleName == "Oblique";
    default: return styleName == "Bold Italic" || styleName == "Bold Oblique";
    }
}

// Glyph index 0 is the missing glyph. A null face counts as lacking the character, so a face that
// could not be opened can be passed straight in.
bool FaceHasCharacter(FT_Face face, int code) { return face != nullptr && FT_Get_Char_Index(face, static_cast<FT_ULong>(code)) != 0; }
} // namespace

void AllocateSystemFontGlobals()
{
    if (s_Globals == nullptr)
        s_Globals = new SystemFontGlobals();
}

void FreeSystemFontGlobals()
{
    delete s_Globals;
    s_Globals = nullptr;
}

void FreeSystemFontMap()
{
    delete s_Map;
    s_Map = nullptr;
}

void SetSystemFontFolders(std::vector<std::string> folders, std::vector<std::string> parentFolders)
{
    SystemFontGlobals& globals = Globals();
    globals.customFolders = true;
    globals.customPlain = std::move(folders);
    globals.customParents = std::move(parentFolders);
    // The next lookup rebuilds the map from the new folders. Faces already open in a font's cache
    // stay as they are.
    FreeSystemFontMap();
}

void ResetSystemFontFolders()
{
    SystemFontGlobals& globals = Globals();
    globals.customFolders = false;
    globals.customPlain.clear();
    globals.customParents.clear();
    FreeSystemFontMap();
}

// The result says whether the file is in the table, and found whether this face of it is; info is
// written only for a known face.
bool LookupSystemFontTable(std::string_view stem, int faceIndex, SystemFontFaceInfo* info, bool* found, int* faceCount)
{
    const SystemFontTable& table = Table();
    const auto file = table.find(stem);
    if (file == table.end())
        return false;
    if (faceCount != nullptr)
        *faceCount = file->second.empty() ? 0 : file->second.rbegin()->first + 1;
    const auto row = file->second.find(faceIndex);
    if (found != nullptr)
        *found = row != file->second.end();
    if (row != file->second.end() && info != nullptr)
        *info = row->second;
    return true;
}

bool GetFaceInfo(const std::string& path, int faceIndex, SystemFontFaceInfo& info, int& faceCount)
{
    bool found = false;
    // For a file in the table the answer is final, also when it lacks this face; only other files
    // are opened with FreeType.
    if (LookupSystemFontTable(StemOf(path), faceIndex, &info, &found, &faceCount))
        return found;
    FT_Library library = GetFontRasterizerLibrary();
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, path.c_str(), faceIndex, &face) != 0)
        return false;
    faceCount = static_cast<int>(face->num_faces);
    const bool named = face->family_name != nullptr;
    // A face without a family name could not be looked up, so it is refused. The upper 16 bits of
    // FreeType's style flags count a variable font's named instances and are masked off.
    if (named)
        info = SystemFontFaceInfo{face->family_name, face->style_name != nullptr ? face->style_name : "",
                                  static_cast<int>(face->style_flags & 0xFFFF), static_cast<long>(face->face_flags)};
    FT_Done_Face(face);
    return named;
}

std::vector<std::string> GetSystemFontFiles()
{
    SystemFontGlobals& globals = Globals();
    globals.folders.clear();
    std::vector<std::string> parents;
    if (globals.customFolders)
    {
        globals.folders = globals.customPlain;
        parents = globals.customParents;
    }
    else
    {
        globals.folders.push_back(kPlatformFontFolder);
        parents.assign(std::begin(kDebianFontParents), std::end(kDebianFontParents));
    }
    for (const std::string& parent : parents)
    {
        // The set hands out the paths in sorted order, which makes the file order, and with it the
        // choice between duplicate faces, repeatable.
        std::set<std::string> children;
        if (!ListDirectory(parent, children))
            continue;
        for (const std::string& child : children)
        {
            if (DirectoryExists(child))
                globals.folders.push_back(child);
        }
    }

    std::vector<std::string> files;
    for (const std::string& folder : globals.folders)
    {
        std::set<std::string> entries;
        if (!ListDirectory(folder, entries))
            continue; // a missing folder: silently the next
        for (const std::string& entry : entries)
        {
            if (IsFontFileExtension(entry))
                files.push_back(entry);
        }
    }
    return files;
}

void BuildSystemFontMap()
{
    FreeSystemFontMap();
    s_Map = new SystemFontMap();
    for (const std::string& path : GetSystemFontFiles())
    {
        // GetFaceInfo raises the count while the loop runs: the first face of a three-face
        // collection sets it to 3, and faces 1 and 2 follow.
        int faceCount = 1;
        for (int j = 0; j < faceCount; ++j)
        {
            SystemFontFaceInfo info;
            // Faces that cannot be described and faces with bitmaps only are left out, since
            // glyphs are wanted at any size.
            if (!GetFaceInfo(path, j, info, faceCount) || (info.faceFlags & FT_FACE_FLAG_SCALABLE) == 0)
                continue;
            const std::pair<std::string, int> key(info.family, StyleBitsFromFaceStyleFlags(info.styleFlags));
            const std::pair<std::string, int> value(path, j);
            auto [entry, inserted] = s_Map->emplace(key, value);
            // The first face found keeps the key unless a later one has the ordinary style name:
            // "Regular" replaces a "Light" entered before it, while a "Light" that comes later
            // changes nothing.
            if (!inserted && entry->second != value && IsStyleNameOf(info.styleName, key.second))
                entry->second = value;
        }
    }
    // The metric-compatible families under the names asked for, unless a face of that name exists.
    SystemFontMap aliases;
    for (const FamilyAlias& alias : kFamilyAliases)
    {
        // Each style is decided separately: when only a bold Arial is installed, bold uses it and
        // the other styles come from Liberation Sans.
        for (int style = 0; style < 4; ++style)
        {
            const auto installed = s_Map->find({alias.installed, style});
            if (installed != s_Map->end() && s_Map->find({alias.requested, style}) == s_Map->end())
                aliases.emplace(std::make_pair(std::string(alias.requested), style), installed->second);
        }
    }
    s_Map->insert(aliases.begin(), aliases.end());
}

const SystemFontMap& GetSystemFontMap()
{
    if (s_Map == nullptr)
        BuildSystemFontMap();
    return *s_Map;
}

const std::vector<std::string>& GetFallbackFontNames()
{
    SystemFontGlobals& globals = Globals();
    // The order is the order of preference, as FindFaceForCharacter stops at the first name with a
    // face that has the character.
    if (globals.fallbackNames.empty())
        globals.fallbackNames = {"Arial",   "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",     "MS Gothic",
                                 "Hiragino Kaku Gothic ProN", "Heiti TC", "AppleGothic", ".LastResort", "LastResort"};
    return globals.fallbackNames;
}

FT_FaceRec_* GetFaceForFontName(FontFaceCache& cache, const std::string& name, int style, const std::vector<PPtr<Font>>& fallbacks)
{
    const std::pair<std::string, int> key(name, style);
    // A null entry is an answer too: the file failed to open before and is not tried again.
    if (const auto own = cache.find(key); own != cache.end())
        return own->second;
    for (const PPtr<Font>& fallback : fallbacks)
    {
        Font* font = fallback.Get();
        if (font == nullptr)
            continue;
        // The face is returned without entering this font's cache, because the fallback font owns
        // it and both would release it otherwise. Fallback fonts offer only faces they already
        // hold; nothing is opened for them here.
        if (const auto entry = font->GetFaceCache().find(key); entry != font->GetFaceCache().end())
            return entry->second;
    }
    const SystemFontMap& map = GetSystemFontMap();
    const auto file = map.find(key);
    // A name missing from the map is not remembered in the cache, so it can still be found after
    // the folders have changed.
    if (file == map.end() || file->second.first.empty())
        return nullptr;
    FT_Face face = nullptr;
    FT_Library library = GetFontRasterizerLibrary();
    if (library == nullptr || FT_New_Face(library, file->second.first.c_str(), file->second.second, &face) != 0)
        face = nullptr;
    // From here on the cache owns the face, and Font::FreeFaces releases it.
    cache[key] = face; // final, also when it failed to open
    return face;
}

FT_FaceRec_* GetFaceWithCharacter(FontFaceCache& cache, const std::string& name, int style, const std::vector<PPtr<Font>>& fallbacks,
                                  int code)
{
    FT_Face face = GetFaceForFontName(cache, name, style, fallbacks);
    if (FaceHasCharacter(face, code))
        return face;
    // Falls back to the plain face, one level deep at most since the second call has style 0.
    // RenderGlyph then widens or slants that face to imitate the missing style.
    if (style != 0)
        return GetFaceWithCharacter(cache, name, 0, fallbacks, code);
    return nullptr;
}

FT_FaceRec_* FindFaceForCharacter(FontFaceCache& cache, const std::vector<std::string>& names, const std::vector<PPtr<Font>>& fallbacks,
                                  int style, int code)
{
    for (const std::string& original : names)
    {
        // The name is tried whole first, as a family may really be called that.
        if (FT_Face face = GetFaceWithCharacter(cache, original, style, fallbacks, code))
            return face;
        std::string name = original;
        int nameStyle = style;
        // A style written into the name moves to the style bits: "Arial Bold Italic" with style 0
        // becomes "Arial" with style 3. The 5 and 7 characters erased include the leading space.
        if (const size_t bold = name.find(" Bold"); bold != std::string::npos)
        {
            name.erase(bold, 5);
            nameStyle |= Font::kStyleBold;
        }
        if (const size_t italic = name.find(" Italic"); italic != std::string::npos)
        {
            name.erase(italic, 7);
            nameStyle |= Font::kStyleItalic;
        }
        if (FT_Face face = GetFaceWithCharacter(cache, name, nameStyle, fallbacks, code))
            return face;
    }
    // Reached when none of the font's own names has the character; the style asked for is used
    // here, without bits taken from those names.
    for (const std::string& name : GetFallbackFontNames())
    {
        if (FT_Face face = GetFaceWithCharacter(cache, name, style, fallbacks, code))
            return face;
    }
    // No face has the character; RenderGlyph then searches once more through the built-in font's
    // cache.
    return nullptr;
}
