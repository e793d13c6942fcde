#pragma once
// CImageScrollView: the paged carousel of the selection screen, one for the dancers (tag 0) and
// one for the stages (tag 1). One tile (COverImageView, tag 1024 + i) per item key in a strip
// one page wide (CScrollView, which does not clip and lets the tiles beside the page take
// touches); the selected tile sits in the middle at full size and opacity, its neighbours shrink
// and fade with their distance while the strip scrolls, and the front tile's texts go to the
// screen's labels. It scrolls by dragging (settling on a page) or by holding its arrow buttons
// (update, from the screen's 0.02 s timer), reads the saved selection on its first appearance and
// writes the choice back (saveToPreference).
//
// How to use (the screen):
//   carousel->keyForResource = kCharacterResourceSection; carousel->keyForPreference = "Character Main Name";
//   carousel->prefixFlags = "character"; carousel->label1 = nameLabel; carousel->didLoad();
//   carousel->availableKeys = keys; carousel->willAppear();
//   carousel->update(bits);   // every 0.02 s: bit 0 left arrow held, bit 1 right arrow held
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "App/Selection/Views/OverImageView.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/ScrollView.h"

class CHoldButton;
class CImageScrollView;

inline constexpr int kCarouselTileTagBase = 1024;

class CImageScrollViewDelegate
{
public:
    virtual ~CImageScrollViewDelegate() = default;
    virtual void imageScrollViewChangeItem(CImageScrollView& carousel, const std::string& key, COverImageView* tile) = 0;
};

// The carousel's inner strip: tiles beside its page take touches (the x of a point is not
// limited to the page), a point above or below it hits nothing; a drag settles on a page.
class CScrollView : public UIScrollView
{
public:
    using UIScrollView::UIScrollView;
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void scrollViewDidScroll(CScrollView& view) = 0;
        virtual void scrollViewWillBeginDragging(CScrollView& view) = 0;
        virtual void scrollViewDidEndDecelerating(CScrollView& view) = 0;
    };
    Listener* listener = nullptr; // not retained
    bool pagingEnabled = true;
    // The offset, then the listener hears of the scroll.
    void setContentOffsetNotifying(const UIPoint& offset);
    UIView* HitTest(const UIPoint& point, const UIEvent* event) override;
    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchList& touches, const UIEvent& event) override;
    // Whether a finger drags the strip, or it is settling on a page.
    bool isDragging() const { return m_Dragging; }
    bool isDecelerating() const { return m_Settle != 0; }

private:
    void Settle();
    bool m_Dragging = false;
    bool m_Moved = false;
    float m_StartOffset = 0.0f;
    int m_Settle = 0;
};

class CImageScrollView : public UIView, public CScrollView::Listener, public CImageViewWithBadgeDelegate
{
public:
    explicit CImageScrollView(const UIRect& frame = {});

    // Configuration.
    float pageHorizontal = 160.0f;
    float imageLargeSize = 200.0f;
    float imageSmallSize = 120.0f;
    float opacityMin = 0.4f;
    float opacityMax = 1.0f;
    UIPoint scaleOffset;
    UISize adjustBadge;
    float height = 0.0f; // the frame's height at creation
    std::string keyForResource;
    std::string keyForPreference;
    std::string prefixFlags;
    UIView* label1 = nullptr; // not retained; attributed text only when a CAttributedLabel
    UIView* label2 = nullptr;
    CHoldButton* arrowL = nullptr;
    CHoldButton* arrowR = nullptr;
    CImageScrollViewDelegate* delegate = nullptr;
    CImageViewWithBadgeDelegate* imageViewWithBadgeDelegate = nullptr;

    // State.
    std::vector<std::string> availableKeys;
    int selectionIndex() const { return m_SelectionIndex; }
    int lastSelectionIndex = -1;
    bool isUpdateSelectionIndex = false;
    float scrollSpeed = 0.0f;

    void didLoad();
    void willAppear();
    void willAppearSelect(const std::string& key);
    // One arrow tick: bit 0 the left arrow held, bit 1 the right one.
    void update(int holds);
    void updateArrow(int index);
    void setSelectionIndex(int index);
    std::string currentKey() const;
    COverImageView* currentImageView() const;
    // -1 no tile at the selection, 4 the tile shows an egg, else 0.
    int currentItemsStatus() const;
    void saveToPreference();
    void showFlavorText(int index);
    bool isHead(int index) const { return index <= 0; }
    bool isTail(int index) const { return index >= tileCount() - 1; }
    void disableTouch(int index);
    void enableTouch(int index);

    int tileCount() const;
    COverImageView* tileAt(int index) const;
    CScrollView* scrollView() const { return m_Scroll.get(); }
    const std::vector<std::string>& keys() const { return availableKeys; }
    // The saved key's index in the keys: found, else 1 with two items or more, 0 with one, -1
    // with none (deciding needs a tile at the selection).
    static int indexForKey(const std::vector<std::string>& keys, const std::string& key);
    // start × (1 − t²) + end × t², in double precision.
    static float lerpf(float start, float end, float t);
    // The tile's transform for the scale s.
    UIAffineTransform tileTransform(float s) const;
    const UITextStyle& defaultAttributesForText1() const { return m_Text1; }

    // CScrollView::Listener.
    void scrollViewDidScroll(CScrollView& view) override;
    void scrollViewWillBeginDragging(CScrollView& view) override;
    void scrollViewDidEndDecelerating(CScrollView& view) override;
    void LayoutSubviews() override;

private:
    void Appear(const std::string* selectKey);
    void SetupScrollView();
    void SetImageViewText(COverImageView& tile, const std::string& name, const std::string& dance);
    void TellDelegate(int index);

    PropertyList m_ImageDictionary;
    int m_SelectionIndex = 0;
    UITextStyle m_Text1, m_Text2;
    std::shared_ptr<CScrollView> m_Scroll;
};
