#pragma once
// The installed font files and which face serves a font name and a character.
//
// A glyph request of a dynamic font ends with one FreeType face that has the character: first the
// faces the font loaded from its own bytes, then those of its fallback fonts, then the installed
// font files found by family name and style (SystemFontMap), then a fixed list of fallback family
// names. The installed files are those of the search folders: "/System/Library/Fonts/Cache" (absent
// on Linux, passed over silently), then every folder one level under "/usr/share/fonts/truetype"
// and "/usr/share/fonts/opentype", each listed one level deep. A built-in table
// (SystemFontTable) describes the faces of the font files the engine depends on, so the first
// look-up opens only the files it does not know. The map also enters the metric-compatible
// families under the names fonts ask for: "Arial" is "Liberation Sans", "Courier New" is
// "Liberation Mono", "Arial Unicode MS" is "DejaVu Sans" (when no face of that name exists).
//
// Every failure here is silent: the caller falls back further. Nothing is refreshed while the
// engine runs. Main thread only; the globals are unguarded.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Fonts/Font.h"

struct SystemFontFaceInfo
{
    std::string family;
    std::string styleName;
    int styleFlags = 0; // FreeType's: 1 italic, 2 bold
    long faceFlags = 0; // FreeType's: bit 0 scalable
};

// (family, style bits 1 bold / 2 italic) -> (font file path, face index).
using SystemFontMap = std::map<std::pair<std::string, int>, std::pair<std::string, int>>;

// The globals' life: made by the rasteriser's start hook, freed by its end hook.
void AllocateSystemFontGlobals();
void FreeSystemFontGlobals();
void FreeSystemFontMap();

// Whether the table knows the file stem; when it does, *faceCount is its largest face index + 1
// and *found tells whether faceIndex has a row (then written to *info).
bool LookupSystemFontTable(std::string_view stem, int faceIndex, SystemFontFaceInfo* info, bool* found, int* faceCount);
// The names of a face of a file: from the table when it knows the file's stem, else opened with
// FreeType (a face without a family name is not found). *faceCount is updated either way.
bool GetFaceInfo(const std::string& path, int faceIndex, SystemFontFaceInfo& info, int& faceCount);
// The font files (".ttf", ".ttc", ".otf", ".dfont" in any letter case) of the search folders.
std::vector<std::string> GetSystemFontFiles();
void BuildSystemFontMap();
// The map, built on first call.
const SystemFontMap& GetSystemFontMap();
const std::vector<std::string>& GetFallbackFontNames();

// The search folders: plain folders listed as they are and parents whose sub-folders are listed;
// replacing them frees the map (tests point them at their own folders). Reset restores the
// defaults.
void SetSystemFontFolders(std::vector<std::string> folders, std::vector<std::string> parentFolders);
void ResetSystemFontFolders();

FT_FaceRec_* GetFaceForFontName(FontFaceCache& cache, const std::string& name, int style, const std::vector<PPtr<Font>>& fallbacks);
FT_FaceRec_* GetFaceWithCharacter(FontFaceCache& cache, const std::string& name, int style, const std::vector<PPtr<Font>>& fallbacks,
                                  int code);
FT_FaceRec_* FindFaceForCharacter(FontFaceCache& cache, const std::vector<std::string>& names, const std::vector<PPtr<Font>>& fallbacks,
                                  int style, int code);
