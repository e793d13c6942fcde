#include "Runtime/Textures/TextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageOps/Blitter.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kMaxShrinkPasses = 100;
constexpr float kInfinity = __builtin_inff();

int AtlasSidePowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

bool IsAtlasBlockFormat(int format) { return format == kTexFormatDXT1 || format == kTexFormatDXT5; }

// Scales source onto destination bilinearly, through a copy in the destination's format when
// the formats differ (the blitter filters only between equal formats).
void BlitScaled(const ImageReference& destination, const ImageReference& source, Image& converted)
{
    if (source.GetFormat() == destination.GetFormat())
    {
        destination.BlitImage(source, kBlitBilinear);
        return;
    }
    if (converted.ReformatImage(source, source.GetWidth(), source.GetHeight(), destination.GetFormat(), kBlitNoScaling))
        destination.BlitImage(converted, kBlitBilinear);
}

// Copies the blocks of a source level (sw × sh pixels) into an atlas level (aw × ah pixels) with
// its top-left block at block (bx, by). With expand, DXT1 source blocks become DXT5 blocks with an
// opaque alpha block. Blocks that would fall outside the atlas level are dropped.
void CopyBlocksIntoAtlas(const uint8_t* source, int sw, int sh, int sourceBlockBytes, uint8_t* atlasLevel, int aw, int ah, int bx, int by,
                         int atlasBlockBytes, bool expand)
{
    const int sourceBlocksX = (sw + 3) / 4;
    const int sourceBlocksY = (sh + 3) / 4;
    const int atlasBlocksX = (aw + 3) / 4;
    const int atlasBlocksY = (ah + 3) / 4;
    for (int row = 0; row < sourceBlocksY && by + row < atlasBlocksY; ++row)
        for (int column = 0; column < sourceBlocksX && bx + column < atlasBlocksX; ++column)
        {
            const uint8_t* from = source + (static_cast<size_t>(row) * sourceBlocksX + column) * sourceBlockBytes;
            uint8_t* to = atlasLevel + (static_cast<size_t>(by + row) * atlasBlocksX + bx + column) * atlasBlockBytes;
            if (expand)
            {
                // Both end alphas 255 and every index 0: an alpha block of 255 throughout.
                static const uint8_t kOpaqueAlphaBlock[8] = {255, 255, 0, 0, 0, 0, 0, 0};
                std::memcpy(to, kOpaqueAlphaBlock, 8);
                std::memcpy(to + 8, from, 8);
            }
            else
                std::memcpy(to, from, static_cast<size_t>(atlasBlockBytes));
        }
}

struct PackedInput
{
    Texture2D* texture;
    AtlasPackingSize size;
};

void CopyUncompressed(Texture2D& atlas, const std::vector<PackedInput>& inputs, const AtlasLayout& layout, int padding)
{
    // Made once, resized for each input and level.
    Image scratch;
    Image converted;
    for (int index : layout.order)
    {
        Texture2D& texture = *inputs[static_cast<size_t>(index)].texture;
        const AtlasPackingSize size = inputs[static_cast<size_t>(index)].size;
        const int levels = std::min(atlas.CountDataMipmaps(), texture.CountDataMipmaps());
        int x = layout.x[static_cast<size_t>(index)];
        int y = layout.y[static_cast<size_t>(index)];
        int rw = std::min(std::max(static_cast<int>(std::floor(layout.nodeWidth[static_cast<size_t>(index)])) - padding, 1), size.width);
        int rh = std::min(std::max(static_cast<int>(std::floor(layout.nodeHeight[static_cast<size_t>(index)])) - padding, 1), size.height);
        int sw = size.width;
        int sh = size.height;
        for (int level = 0; level < levels; ++level)
        {
            ImageReference atlasLevel;
            if (rw > 0 && rh > 0 && atlas.GetImageReference(&atlasLevel, 0, level))
            {
                const ImageReference destination = atlasLevel.ClipImage(x, y, rw, rh);
                ImageReference source;
                bool haveSource = texture.GetImageReference(&source, 0, level);
                if (!haveSource)
                {
                    // A compressed input, or one without its CPU copy ("Texture is not accessible.").
                    scratch.Reset(sw, sh, kTexFormatRGBA32);
                    haveSource = texture.ExtractImage(&scratch, 0);
                    source = scratch;
                }
                if (haveSource && destination.GetImageData() != nullptr)
                {
                    if (source.GetWidth() == rw && source.GetHeight() == rh)
                        destination.BlitImage(source, kBlitNoScaling);
                    else
                        BlitScaled(destination, source, converted);
                }
            }
            x /= 2;
            y /= 2;
            rw /= 2;
            rh /= 2;
            sw = std::max(sw / 2, 1);
            sh = std::max(sh / 2, 1);
        }
    }
}

void CopyCompressed(Texture2D& atlas, const std::vector<PackedInput>& inputs, const AtlasLayout& layout)
{
    const int atlasFormat = atlas.GetTextureFormat();
    const int atlasBlockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    for (int index : layout.order)
    {
        const Texture2D& texture = *inputs[static_cast<size_t>(index)].texture;
        const uint8_t* source = texture.GetRawImageData();
        if (source == nullptr)
        {
            ORVEL_ERROR("Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the texture importer "
                        "advanced settings\n",
                        texture.GetName());
            continue;
        }
        const uint8_t* sourceEnd = source + texture.GetPixelDataSize();
        const int sourceFormat = texture.GetTextureFormat();
        const int sourceBlockBytes = sourceFormat == kTexFormatDXT1 ? 8 : 16;
        const int levels = std::min(texture.CountDataMipmaps(), atlas.CountDataMipmaps());
        int sw = texture.GetDataWidth();
        int sh = texture.GetDataHeight();
        int aw = atlas.GetDataWidth();
        int ah = atlas.GetDataHeight();
        uint8_t* atlasLevel = atlas.GetRawImageData();
        int x = layout.x[static_cast<size_t>(index)];
        int y = layout.y[static_cast<size_t>(index)];
        int nw = static_cast<int>(layout.nodeWidth[static_cast<size_t>(index)]);
        int nh = static_cast<int>(layout.nodeHeight[static_cast<size_t>(index)]);
        for (int level = 0; level < levels; ++level)
        {
            // Never read past the source's buffer, whatever its stored sizes claim.
            if (source + ComputeTextureSize(sw, sh, sourceFormat) > sourceEnd)
                break;
            if (sourceFormat == atlasFormat)
                CopyBlocksIntoAtlas(source, sw, sh, sourceBlockBytes, atlasLevel, aw, ah, x / 4, y / 4, atlasBlockBytes, false);
            else if (sourceFormat == kTexFormatDXT1 && atlasFormat == kTexFormatDXT5)
                CopyBlocksIntoAtlas(source, sw, sh, sourceBlockBytes, atlasLevel, aw, ah, x / 4, y / 4, atlasBlockBytes, true);
            // A smaller level is copied only while it still starts on a whole block.
            if ((x / 2) % 4 != 0 || (y / 2) % 4 != 0 || nw < 8 || nh < 8)
                break;
            source += ComputeTextureSize(sw, sh, sourceFormat);
            atlasLevel += ComputeTextureSize(aw, ah, atlasFormat);
            x /= 2;
            y /= 2;
            nw /= 2;
            nh /= 2;
            sw = std::max(sw / 2, 4);
            sh = std::max(sh / 2, 4);
            aw = std::max(aw / 2, 4);
            ah = std::max(ah / 2, 4);
        }
    }
}
} // namespace

void PackingNode::Reset(float inX, float inY, float inWidth, float inHeight)
{
    x = inX;
    y = inY;
    width = inWidth;
    height = inHeight;
    used = false;
    child[0].reset();
    child[1].reset();
    UpdateFreeSpace();
}

void PackingNode::UpdateFreeSpace()
{
    if (child[0] == nullptr)
    {
        freeWidth = used ? -1.0f : width;
        freeHeight = used ? -1.0f : height;
        freeArea = used ? -1.0f : width * height;
        return;
    }
    freeWidth = std::max(child[0]->freeWidth, child[1]->freeWidth);
    freeHeight = std::max(child[0]->freeHeight, child[1]->freeHeight);
    freeArea = std::max(child[0]->freeArea, child[1]->freeArea);
}

PackingNode* InsertPackingRect(PackingNode* node, float width, float height, float padding, bool align)
{
    // Inner nodes: the first child that takes it, else the second. A subtree whose free leaves are
    // all too narrow, all too low or all too small in area (or used) is passed over without a
    // visit: no leaf in it could take the input, so the same leaf is found either way.
    if (node->child[0] != nullptr)
    {
        if (node->freeWidth - padding + 0.5f < width || node->freeHeight - padding + 0.5f < height)
            return nullptr;
        // A leaf that takes it has both sides above the input's less (padding - 0.5).
        const float sideW = std::max(width + padding - 0.5f, 0.0f), sideH = std::max(height + padding - 0.5f, 0.0f);
        if (node->freeArea < sideW * sideH)
            return nullptr;
        PackingNode* found = InsertPackingRect(node->child[0].get(), width, height, padding, align);
        if (found == nullptr)
            found = InsertPackingRect(node->child[1].get(), width, height, padding, align);
        node->UpdateFreeSpace();
        return found;
    }
    if (node->used)
        return nullptr;
    if (node->width - padding + 0.5f < width || node->height - padding + 0.5f < height)
        return nullptr;
    const float dw = node->width - width;
    const float dh = node->height - height;
    if ((dw <= 2.0f * padding && dh <= 2.0f * padding) || (align && dw < 4.0f && dh < 4.0f))
    {
        node->used = true;
        node->UpdateFreeSpace();
        return node;
    }
    const int e = static_cast<int>(std::floor(width + padding));
    const int f = static_cast<int>(std::floor(height + padding));
    const float ea = static_cast<float>(align ? (e + 3) / 4 * 4 : e);
    const float fa = static_cast<float>(align ? (f + 3) / 4 * 4 : f);
    node->child[0] = std::make_unique<PackingNode>();
    node->child[1] = std::make_unique<PackingNode>();
    if (dw > dh)
    {
        node->child[0]->Reset(node->x, node->y, width + padding, node->height);
        node->child[1]->Reset(node->x + ea, node->y, node->width - ea, node->height);
    }
    else
    {
        node->child[0]->Reset(node->x, node->y, node->width, height + padding);
        node->child[1]->Reset(node->x, node->y + fa, node->width, node->height - fa);
    }
    // The input goes into the first new leaf, which fits it.
    PackingNode* found = InsertPackingRect(node->child[0].get(), width, height, padding, align);
    node->UpdateFreeSpace();
    return found;
}

namespace
{
// The placement of LayoutAtlas, with the answers of PackingNode and InsertPackingRect, kept as the
// tree's free leaves in the order its depth-first walk meets them. The walk takes the first free
// leaf that fits (a pruned subtree holds none that fits), so the first fitting leaf of that list
// is the walk's leaf; placing the input replaces it, in the list, by the free leaves its splits
// leave, in their walk order. The tree grows one level per split, so its walk passed up to a
// thousand nodes per input. The list is cut into blocks of up to kBlockLeaves leaves, each with
// a bound on the largest reach of its leaves (exact when computed, and never below it after a
// placement): a block none of whose leaves is wide and high enough is passed at one look. A leaf narrower or lower than every input still to come is dropped from its block
// as the block is read.
class AtlasFreeLeaves
{
public:
    struct Leaf
    {
        float x, y, width, height;
    };

    void Reset(float width, float height, float padding, bool align)
    {
        m_Padding = padding;
        m_Align = align;
        m_Blocks.resize(1);
        m_Blocks[0].Clear();
        m_Blocks[0].Push(0, Leaf {0.0f, 0.0f, width, height}, padding);
        m_Blocks[0].UpdateReach();
    }

    // Places the input; false when no free leaf takes it. Leaves with a reach below minWidth or
    // minHeight (the smallest sides of the inputs still to place, this one included) can take none
    // of them and are dropped.
    bool Insert(float width, float height, float minWidth, float minHeight, Leaf& placed)
    {
        for (size_t b = 0; b < m_Blocks.size(); ++b)
        {
            Block& block = m_Blocks[b];
            if (block.maxReachH < height || block.widestAtHeight[HeightBand(height)] < width)
                continue;
            const size_t count = block.leaves.size();
            size_t write = 0;
            size_t read = 0;
            for (; read < count; ++read)
            {
                const float reachW = block.reachW[read], reachH = block.reachH[read];
                if (!(reachW < width) && !(reachH < height))
                    break;
                if (reachW < minWidth || reachH < minHeight)
                    continue;
                if (write != read)
                {
                    block.leaves[write] = block.leaves[read];
                    block.reachW[write] = reachW;
                    block.reachH[write] = reachH;
                }
                ++write;
            }
            if (read == count)
            {
                block.Truncate(write);
                block.UpdateReach();
                continue;
            }
            Leaf pieces[3];
            int pieceCount = 0;
            if (!Place(block.leaves[read], width, height, placed, pieces, pieceCount))
                return false;
            // [write, read] (the dropped leaves and the one placed into) become the free pieces.
            // The block's reach is not computed again: the pieces lie inside the leaf they
            // replace, so their reach is within the block's, and what left the block may leave its
            // reach above what remains, which is still a sound bound for passing it over. The
            // bound is made exact when a block that was not passed over holds no leaf that fits.
            block.Erase(write, read + 1);
            for (int i = 0; i < pieceCount; ++i)
                block.Push(write + static_cast<size_t>(i), pieces[i], m_Padding);
            if (block.leaves.size() > 2 * kBlockLeaves)
                SplitBlock(b);
            return true;
        }
        return false;
    }

private:
    static constexpr size_t kBlockLeaves = 32;
    // Height bands: four per power of two from 1 to 2^16; band k starts at BandStart(k).
    static constexpr int kHeightBands = 64;

    // The band of a height of at least 1: its power of two and the top two bits below the leading
    // one. Every height of the band is at least the band's start; heights below 1 have none.
    static int HeightBand(float height)
    {
        if (!(height >= 1.0f))
            return -1;
        // The exponent field and the two mantissa bits after it, from the exponent of 1 on.
        uint32_t bits;
        std::memcpy(&bits, &height, sizeof(bits));
        return std::min(static_cast<int>(bits >> 21) - (127 << 2), kHeightBands - 1);
    }

    // A run of the list: its leaves with their reach (the sides less (padding - 0.5), which an
    // input's sides must not pass: InsertPackingRect's test, in the same arithmetic), and the
    // largest reach of each side over the run (-infinity when empty).
    struct Block
    {
        std::vector<Leaf> leaves;
        std::vector<float> reachW;
        std::vector<float> reachH;
        float maxReachW = -kInfinity;
        float maxReachH = -kInfinity;
        // widestAtHeight[k]: the largest width reach of the leaves whose height reach is in band k
        // or above. A leaf that takes an input of height h has its height reach in h's band or
        // above, so a block whose entry for that band is below the input's width holds none.
        float widestAtHeight[kHeightBands];

        void Clear() { Truncate(0); }
        // Inserts a leaf; the block's reach is left to the caller (UpdateReach).
        void Push(size_t at, const Leaf& leaf, float padding)
        {
            leaves.insert(leaves.begin() + static_cast<ptrdiff_t>(at), leaf);
            reachW.insert(reachW.begin() + static_cast<ptrdiff_t>(at), leaf.width - padding + 0.5f);
            reachH.insert(reachH.begin() + static_cast<ptrdiff_t>(at), leaf.height - padding + 0.5f);
        }
        void Erase(size_t first, size_t last)
        {
            leaves.erase(leaves.begin() + static_cast<ptrdiff_t>(first), leaves.begin() + static_cast<ptrdiff_t>(last));
            reachW.erase(reachW.begin() + static_cast<ptrdiff_t>(first), reachW.begin() + static_cast<ptrdiff_t>(last));
            reachH.erase(reachH.begin() + static_cast<ptrdiff_t>(first), reachH.begin() + static_cast<ptrdiff_t>(last));
        }
        void Truncate(size_t count)
        {
            leaves.resize(count);
            reachW.resize(count);
            reachH.resize(count);
        }
        // The bands above the highest leaf's are never read (an input higher than every leaf
        // fails the maxReachH test first), so only the bands up to it are filled.
        void UpdateReach()
        {
            maxReachW = -kInfinity;
            maxReachH = -kInfinity;
            for (size_t i = 0; i < leaves.size(); ++i)
            {
                maxReachW = std::max(maxReachW, reachW[i]);
                maxReachH = std::max(maxReachH, reachH[i]);
            }
            const int top = HeightBand(maxReachH);
            if (top < 0)
                return;
            std::fill(widestAtHeight, widestAtHeight + top + 1, -kInfinity);
            for (size_t i = 0; i < leaves.size(); ++i)
            {
                const int band = HeightBand(reachH[i]);
                if (band >= 0)
                    widestAtHeight[band] = std::max(widestAtHeight[band], reachW[i]);
            }
            for (int k = top - 1; k >= 0; --k)
                widestAtHeight[k] = std::max(widestAtHeight[k], widestAtHeight[k + 1]);
        }
    };

    // Cuts a block that grew past twice the block size into two of equal halves, in order.
    void SplitBlock(size_t b)
    {
        m_Blocks.insert(m_Blocks.begin() + static_cast<ptrdiff_t>(b) + 1, Block());
        Block& first = m_Blocks[b];
        Block& second = m_Blocks[b + 1];
        const size_t half = first.leaves.size() / 2;
        second.leaves.assign(first.leaves.begin() + static_cast<ptrdiff_t>(half), first.leaves.end());
        second.reachW.assign(first.reachW.begin() + static_cast<ptrdiff_t>(half), first.reachW.end());
        second.reachH.assign(first.reachH.begin() + static_cast<ptrdiff_t>(half), first.reachH.end());
        first.Truncate(half);
        first.UpdateReach();
        second.UpdateReach();
    }

    // What InsertPackingRect does at a leaf that fits: use it whole, or split it and place the input
    // into the first part. The free parts are appended in walk order.
    bool Place(const Leaf& leaf, float width, float height, Leaf& placed, Leaf* pieces, int& pieceCount) const
    {
        const float padding = m_Padding;
        if (leaf.width - padding + 0.5f < width || leaf.height - padding + 0.5f < height)
            return false;
        const float dw = leaf.width - width;
        const float dh = leaf.height - height;
        if ((dw <= 2.0f * padding && dh <= 2.0f * padding) || (m_Align && dw < 4.0f && dh < 4.0f))
        {
            placed = leaf;
            return true;
        }
        const int e = static_cast<int>(std::floor(width + padding));
        const int f = static_cast<int>(std::floor(height + padding));
        const float ea = static_cast<float>(m_Align ? (e + 3) / 4 * 4 : e);
        const float fa = static_cast<float>(m_Align ? (f + 3) / 4 * 4 : f);
        Leaf first, second;
        if (dw > dh)
        {
            first = Leaf {leaf.x, leaf.y, width + padding, leaf.height};
            second = Leaf {leaf.x + ea, leaf.y, leaf.width - ea, leaf.height};
        }
        else
        {
            first = Leaf {leaf.x, leaf.y, leaf.width, height + padding};
            second = Leaf {leaf.x, leaf.y + fa, leaf.width, leaf.height - fa};
        }
        if (!Place(first, width, height, placed, pieces, pieceCount))
            return false;
        pieces[pieceCount++] = second;
        return true;
    }

    std::vector<Block> m_Blocks;
    float m_Padding = 0.0f;
    bool m_Align = false;
};
} // namespace

int AtlasMaximumSize(int maximum)
{
    int result = 8;
    while (result <= maximum / 2)
        result <<= 1;
    return result;
}

bool LayoutAtlas(std::vector<AtlasPackingSize>& sizes, int maximum, int padding, bool& align, AtlasLayout& out)
{
    maximum = AtlasMaximumSize(maximum);
    const size_t count = sizes.size();
    out.order.resize(count);
    std::iota(out.order.begin(), out.order.end(), 0);
    std::stable_sort(out.order.begin(), out.order.end(), [&](int a, int b) {
        return static_cast<int64_t>(sizes[static_cast<size_t>(a)].width) * sizes[static_cast<size_t>(a)].height >
               static_cast<int64_t>(sizes[static_cast<size_t>(b)].width) * sizes[static_cast<size_t>(b)].height;
    });
    int64_t area = 0;
    for (const AtlasPackingSize& size : sizes)
        area += static_cast<int64_t>(size.width) * size.height;
    int width = std::min(maximum, AtlasSidePowerOfTwo(static_cast<int>(std::sqrt(static_cast<double>(area)))));
    int height = std::min(maximum, AtlasSidePowerOfTwo(static_cast<int>(std::min<int64_t>(area / width, 1 << 30))));

    std::vector<AtlasFreeLeaves::Leaf> placed(count);
    AtlasFreeLeaves leaves;
    std::vector<float> minWidth(count), minHeight(count);
    int shrinkPasses = 0;
    out.attempts = 0;
    for (;;)
    {
        // Every placed input holds a leaf of its own with both sides at least its own plus
        // (padding - 0.5), and the leaves do not overlap: inputs whose such areas add up to more
        // than the atlas cannot all be placed, so the placement is not tried (it would fail).
        double neededArea = 0.0;
        for (const AtlasPackingSize& size : sizes)
            neededArea += static_cast<double>(std::max(static_cast<float>(size.width) + static_cast<float>(padding) - 0.5f, 0.0f)) *
                          static_cast<double>(std::max(static_cast<float>(size.height) + static_cast<float>(padding) - 0.5f, 0.0f));
        bool placedAll = false;
        if (neededArea <= static_cast<double>(width) * static_cast<double>(height))
        {
            ++out.attempts;
            // The smallest sides of the inputs from each one on, in placing order.
            float smallestW = kInfinity, smallestH = kInfinity;
            for (size_t k = count; k-- > 0;)
            {
                const AtlasPackingSize size = sizes[static_cast<size_t>(out.order[k])];
                minWidth[k] = smallestW = std::min(smallestW, static_cast<float>(size.width));
                minHeight[k] = smallestH = std::min(smallestH, static_cast<float>(size.height));
            }
            leaves.Reset(static_cast<float>(width), static_cast<float>(height), static_cast<float>(padding), align);
            placedAll = true;
            for (size_t k = 0; k < count; ++k)
            {
                const int index = out.order[k];
                const AtlasPackingSize size = sizes[static_cast<size_t>(index)];
                if (!leaves.Insert(static_cast<float>(size.width), static_cast<float>(size.height), minWidth[k], minHeight[k],
                                   placed[static_cast<size_t>(index)]))
                {
                    placedAll = false;
                    break;
                }
            }
        }
        if (placedAll)
            break;
        if (width == maximum && height == maximum)
        {
            for (AtlasPackingSize& size : sizes)
                if (size.width >= 5 && size.height >= 5)
                {
                    size.width = size.width * 3 / 4;
                    size.height = size.height * 3 / 4;
                }
            align = false;
            ++shrinkPasses;
        }
        else if (width == maximum)
            height = std::min(height * 2, maximum);
        else if (height == maximum)
            width = std::min(width * 2, maximum);
        else if (width >= height)
            height *= 2;
        else
            width *= 2;
        if (shrinkPasses >= kMaxShrinkPasses)
            return false;
    }
    out.width = width;
    out.height = height;
    out.shrinkPasses = shrinkPasses;
    out.x.resize(count);
    out.y.resize(count);
    out.nodeWidth.resize(count);
    out.nodeHeight.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const AtlasFreeLeaves::Leaf& node = placed[i];
        out.x[i] = static_cast<int>(std::floor(node.x));
        out.y[i] = static_cast<int>(std::floor(node.y));
        out.nodeWidth[i] = node.width;
        out.nodeHeight[i] = node.height;
    }
    return true;
}

bool PackTexturesImpl(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures, AtlasRect* outRects, int padding,
                      int extraCreationFlags)
{
    const int maximum = AtlasMaximumSize(maximumSize);
    std::vector<PackedInput> inputs(static_cast<size_t>(count));
    int mode = 1;
    bool anyMipMaps = false;
    bool anyWithoutMipMaps = false;
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture = textures[i];
        AtlasPackingSize size{texture->GetDataWidth(), texture->GetDataHeight()};
        bool reduced = false;
        while (size.width > maximum)
        {
            size.width /= 2;
            reduced = true;
        }
        while (size.height > maximum)
        {
            size.height /= 2;
            reduced = true;
        }
        if (reduced)
            mode = 0;
        const int format = texture->GetTextureFormat();
        if (!IsAtlasBlockFormat(format))
            mode = 0;
        else if (mode == 1 && format == kTexFormatDXT5)
            mode = 2;
        (texture->HasMipMap() ? anyMipMaps : anyWithoutMipMaps) = true;
        inputs[static_cast<size_t>(i)] = {texture, size};
    }
    if (anyMipMaps && anyWithoutMipMaps)
        mode = 0;

    std::vector<AtlasPackingSize> sizes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        sizes[static_cast<size_t>(i)] = inputs[static_cast<size_t>(i)].size;
    bool align = mode != 0;
    AtlasLayout layout;
    if (!LayoutAtlas(sizes, maximum, padding, align, layout))
        return false;
    if (!align)
        mode = 0;
    for (int i = 0; i < count; ++i)
        inputs[static_cast<size_t>(i)].size = sizes[static_cast<size_t>(i)];

    const float W = static_cast<float>(layout.width);
    const float H = static_cast<float>(layout.height);
    for (int i = 0; i < count; ++i)
    {
        const float x = static_cast<float>(layout.x[static_cast<size_t>(i)]);
        const float y = static_cast<float>(layout.y[static_cast<size_t>(i)]);
        const float w = static_cast<float>(sizes[static_cast<size_t>(i)].width);
        const float h = static_cast<float>(sizes[static_cast<size_t>(i)].height);
        outRects[i] = {x / W, y / H, (w + x) / W - x / W, (h + y) / H - y / H};
    }

    const int format = mode == 1 ? kTexFormatDXT1 : mode == 2 ? kTexFormatDXT5 : kTexFormatARGB32;
    const int flags = extraCreationFlags | (anyMipMaps ? Texture2D::kMipMapFlag : 0);
    if (!atlas->InitTexture(layout.width, layout.height, format, flags, 1, 0))
        return false;
    std::memset(atlas->GetRawImageData(), 0, atlas->GetPixelDataSize());
    if (mode == 0)
        CopyUncompressed(*atlas, inputs, layout, padding);
    else
        CopyCompressed(*atlas, inputs, layout);
    return true;
}

bool PackTextures(Texture2D* atlas, int maximumAtlasSize, int count, Texture2D* const* textures, AtlasRect* outRects, int padding,
                  bool upload, bool makeNoLongerReadable)
{
    if (atlas == nullptr || count < 0 || (count > 0 && (textures == nullptr || outRects == nullptr)))
        return false;
    const int maximum = std::min(maximumAtlasSize, gGraphicsCaps.maxTextureSize);

    // Each distinct texture is packed once; null and empty inputs are not packed at all.
    std::vector<Texture2D*> unique;
    std::vector<int> uniqueIndex(static_cast<size_t>(count), -1);
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture = textures[i];
        if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
        {
            outRects[i] = AtlasRect();
            continue;
        }
        auto found = std::find(unique.begin(), unique.end(), texture);
        uniqueIndex[static_cast<size_t>(i)] = static_cast<int>(found - unique.begin());
        if (found == unique.end())
            unique.push_back(texture);
    }

    if (!unique.empty())
    {
        std::vector<AtlasRect> uniqueRects(unique.size());
        // The previous pixels of the atlas are always freed: the packer makes a new atlas.
        const int extraFlags = 0;
        if (!PackTexturesImpl(atlas, maximum, static_cast<int>(unique.size()), unique.data(), uniqueRects.data(), padding, extraFlags))
            return false;
        for (int i = 0; i < count; ++i)
            if (uniqueIndex[static_cast<size_t>(i)] >= 0)
                outRects[i] = uniqueRects[static_cast<size_t>(uniqueIndex[static_cast<size_t>(i)])];
    }

    if (upload)
    {
        // An atlas without pixels (nothing was packed) has nothing to send.
        if (atlas->GetRawImageData() != nullptr)
            atlas->Apply(true, makeNoLongerReadable);
        else if (makeNoLongerReadable)
            atlas->SetIsReadable(false);
    }
    return true;
}
