#pragma once
// Texture atlas packing: PackTextures copies a list of Texture2D inputs into one atlas texture of
// power-of-two sides and answers, per input, the part of the atlas (in 0..1 texture coordinates,
// padding excluded) that holds it.
//
// Placement: the inputs, largest area first, go into a tree that splits free space in two
// (InsertPackingRect). The atlas starts near the square root of the total area and doubles a side
// until everything fits; at the maximum size every input of at least 5 × 5 shrinks to 3/4 per
// pass, for at most 100 passes. An input larger than the maximum is halved until it fits.
//
// The maximum is rounded down to a power of two (at least 8) and growth stops there, so a maximum
// such as 1000 works as 512. An input of zero area (or a null one) is not packed and gets
// (0, 0, 0, 0).
//
// Formats: the atlas is DXT1 when every input is DXT1, DXT5 when every input is DXT1 or DXT5 and
// one is DXT5 (DXT1 blocks then get opaque alpha blocks), as long as no input was reduced and the
// inputs agree on having mip maps; otherwise ARGB32, filled by blits (bilinear where the input
// was reduced). The atlas has mip maps when any input has them.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

class Texture2D;

// A rectangle of an atlas in 0..1 texture coordinates.
struct AtlasRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// A node of the placement tree: a leaf is free space or a placed input (used); an inner node
// has both children. freeWidth, freeHeight and freeArea are the largest width, height and area of
// the free leaves beneath (-1 without any), kept up to date by InsertPackingRect.
struct PackingNode
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool used = false;
    float freeWidth = 0.0f;
    float freeHeight = 0.0f;
    float freeArea = 0.0f;
    std::unique_ptr<PackingNode> child[2];

    // A free leaf of that rectangle.
    void Reset(float inX, float inY, float inWidth, float inHeight);
    void UpdateFreeSpace();
};

// Places a width × height input with padding into the tree under node: the used leaf that holds it,
// or null when there is no room. With align the free space left beside it starts on a multiple of
// 4 (block-compressed atlases).
PackingNode* InsertPackingRect(PackingNode* node, float width, float height, float padding, bool align);

// The size stage of packing, without pixels. sizes are the inputs' packing sizes (each side at
// least 1 and at most maximum; a shrink pass reduces them in place). Answers the atlas size and
// per input its position, or false when 100 shrink passes found no room. align is cleared by a
// shrink pass (a reduced input cannot stay block-copied).
struct AtlasLayout
{
    int width = 0;
    int height = 0;
    std::vector<int> x;
    std::vector<int> y;
    std::vector<float> nodeWidth;
    std::vector<float> nodeHeight;
    std::vector<int> order; // input indices by decreasing area
    int shrinkPasses = 0;
    int attempts = 0; // placements tried, growth and shrinking included
};
struct AtlasPackingSize
{
    int width = 0;
    int height = 0;
};
bool LayoutAtlas(std::vector<AtlasPackingSize>& sizes, int maximum, int padding, bool& align, AtlasLayout& out);

// The maximum the packer works with: the largest power of two at or below maximum, at least 8.
int AtlasMaximumSize(int maximum);

// Packs count textures (null entries allowed) into atlas, at most min(maximumAtlasSize, the
// device's largest texture) a side. outRects gets count rectangles. With upload the atlas goes to
// the device (mip maps rebuilt unless compressed) and, with makeNoLongerReadable, drops its CPU
// copy for good. False (atlas and rectangles of non-null inputs untouched) when nothing fits.
bool PackTextures(Texture2D* atlas, int maximumAtlasSize, int count, Texture2D* const* textures, AtlasRect* outRects, int padding,
                  bool upload, bool makeNoLongerReadable);

// The packing of count distinct, non-null textures of positive area.
bool PackTexturesImpl(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures, AtlasRect* outRects, int padding,
                      int extraCreationFlags);
