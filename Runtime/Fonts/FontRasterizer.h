#pragma once
// The FreeType glue: the one library of the process, its memory routed to the engine allocator
// (label "Font", 16-byte aligned), and the load flags of the font rendering modes. The glyph
// rasterising itself is Font::RenderGlyph and the face loading Font::LoadFacesFromFontData
// (FontRasterizer.cpp). The library lives from the font class's start hook to its end hook.
//
// Main thread only; one conversion bitmap is shared process-wide.

#include <cstddef>
#include <cstdint>

struct FT_LibraryRec_;
struct FT_MemoryRec_;

// The start hook (class 128): the system-font globals, then the library ("Could not initialize
// FreeType" on failure; later requests then find no faces).
void InitializeFontRasterizer();
// The end hook: the conversion bitmap, the library, the system font map and globals.
void CleanupFontRasterizer();
// The library, or null when it could not be made or the hook has not run.
FT_LibraryRec_* GetFontRasterizerLibrary();

// A library over a copy of the memory record (the copy lives as long as the library): 0 or
// FreeType's error (7 when the copy cannot be had, reported as "FT_Init_FreeType: cannot allocate
// memory manager").
int InitFreeTypeWithAllocator(const FT_MemoryRec_& memory, FT_LibraryRec_** outLibrary, FT_MemoryRec_** outMemoryCopy);
// The library, then the record copy; a null library does nothing.
void DoneFreeTypeWithAllocator(FT_LibraryRec_* library, FT_MemoryRec_* memoryCopy);

// FreeType load flags of a rendering mode: 0 and 3 no hinting, 1 default hinting, 2 monochrome;
// any other reports "Unknown font rendering mode." and uses no hinting.
int32_t GetLoadFlagsForRenderingMode(int mode);

// Style bits (1 bold, 2 italic) from FreeType's style flags (2 bold, 1 italic).
int StyleBitsFromFaceStyleFlags(long styleFlags);

// The line height and ascent in pixels of the first face of font file bytes at a pixel size,
// through a library of its own (the data builder runs without the class hooks). False when the
// bytes hold no face FreeType can read.
bool MeasureFontFace(const void* bytes, size_t size, int pixelSize, float& lineSpacing, float& ascent);
