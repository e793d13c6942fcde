#pragma once
// Interface of the carousel's tiles (App/Selection/Views): CImageViewWithBadge, an image view
// with a badge (tag 6546) that reports clean taps (down and up without movement, while isTouch)
// to its delegate; COverImageView, a tile with its item's data, the darkening that is the tap's
// feedback and the egg that covers a newly available item; CCharacterImageView and
// CStageImageView, the dancer and stage tiles.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "App/Selection/Views/AttributedText.h"
#include "App/Selection/Views/ViewBadge.h"
#include "Platform/UI/Image.h"

class CImageViewWithBadge;

inline constexpr int kBadgeViewTag = 6546;

class CImageViewWithBadgeDelegate
{
public:
    virtual ~CImageViewWithBadgeDelegate() = default;
    virtual void touchesImage(CImageViewWithBadge& tile) { (void)tile; }
};

class CImageViewWithBadge : public UIImageView
{
public:
    // Shows the picture in that frame; records the size and the frame's bottom centre.
    CImageViewWithBadge(std::shared_ptr<UIImage> image, const UIRect& frame);
    const UISize& defaultSize() const { return m_DefaultSize; }
    const UIPoint& origin() const { return m_Origin; }
    bool isTouch = false;
    bool isTouchCancel = false;
    CImageViewWithBadgeDelegate* delegate = nullptr; // not retained

    // The subview tagged 6546 when it is a badge, made on first use; none (logged) when another
    // view holds the tag.
    CViewBadge* badge();
    // The frame, then the badge re-placed.
    void setFrame(const UIRect& frame);
    void setFrameFixedBadge(const UIRect& frame) { setFrame(frame); }
    // Tells the delegate of a clean tap.
    void touchesImage();

    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchList& touches, const UIEvent& event) override;

private:
    UISize m_DefaultSize;
    UIPoint m_Origin;
};

class COverImageView : public CImageViewWithBadge
{
public:
    COverImageView(std::shared_ptr<UIImage> image, const UIRect& frame);
    std::string key;
    std::string name;
    CAttributedText text1, text2;
    nlohmann::json extension; // the item's extension JSON (null without one)
    bool isUsed = false;
    bool isPresent = false;
    int eggState = 0; // 0 no egg; 1, 2, 3 the crack level

    const std::shared_ptr<UIImage>& originalImage() const { return m_OriginalImage; }
    float darkness() const { return m_Darkness; }
    // A different value: the picture shown becomes the original darkened by it.
    void setDarkness(float darkness);
    int darkenCount() const { return m_DarkenCount; }
    // A new picture of the same size: the picture with itself drawn over it in the difference
    // blend at opacity d, i.e. at (1 − d) of its brightness, its transparency kept.
    static std::shared_ptr<UIImage> darkenImage(const UIImage& image, float d);

    // The egg ("egg-g_00.png" for a gift, else "egg_00.png") over its shadow ("egg_shadow.png")
    // at the tile's bottom; the tile's own picture is taken away meanwhile.
    void setEgg(bool present);
    // Hides the egg views and shows the picture.
    void eraseEgg(std::shared_ptr<UIImage> image);
    UIImageView* eggImage() const { return m_EggImage.get(); }
    UIImageView* eggShadow() const { return m_EggShadow.get(); }
    // The picture; without one (an item whose picture is missing, not in its egg) a card with the
    // item's name, darkened like a picture.
    void Draw(cairo_t* cr) override;

private:
    std::shared_ptr<UIImage> m_OriginalImage;
    float m_Darkness = 0.0f;
    int m_DarkenCount = 0;
    std::shared_ptr<UIImageView> m_EggImage, m_EggShadow;
};

class CCharacterImageView : public COverImageView
{
public:
    using COverImageView::COverImageView;
};

class CStageImageView : public COverImageView
{
public:
    using COverImageView::COverImageView;
    std::string stageKey;
    CAttributedText nameText, descriptionText;
};
