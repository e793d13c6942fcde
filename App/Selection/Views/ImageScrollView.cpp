/*
 * Builds a strip of item tiles that scrolls one page per item and keeps the tiles' look, the texts
 * and the selection in step with its offset. Appearing settles the selection, then rebuilds the
 * strip from the resource dictionary and the save data. Drags, the settling tween and arrow ticks
 * all end in scrollViewDidScroll, which restyles the tiles near the page and reports a new front
 * tile. The selection index follows when the movement ends. didLoad must come before the first
 * appearance, because the tile texts use the label styles it caches.
 */
#include "App/Selection/Views/ImageScrollView.h"

#include <pango/pango-font.h>

#include <algorithm>
#include <cmath>

#include "App/Main/Localize.h"
#include "App/Main/MainButtons.h"
#include "App/Main/SoundEffects.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Views/TaggedString.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Animation.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"

namespace
{
// How long a released drag takes to settle on its page.
constexpr double kSettleSeconds = 0.2;

// The font description with another size in points.
std::string FontWithSize(const std::string& font, double points)
{
    // Pango hands over ownership of both the description and the string, so the text is copied
    // before they are freed. Sizes are in units of 1/PANGO_SCALE point.
    PangoFontDescription* description = pango_font_description_from_string(font.c_str());
    pango_font_description_set_size(description, static_cast<int>(points * PANGO_SCALE));
    char* text = pango_font_description_to_string(description);
    std::string out = text;
    g_free(text);
    pango_font_description_free(description);
    return out;
}

bool FirstAttributes(UIView* label, UITextStyle& style)
{
    auto* attributed = dynamic_cast<CAttributedLabel*>(label);
    return attributed != nullptr && attributed->attributedText().firstAttributes(style);
}
} // namespace

// ---- CScrollView ----

void CScrollView::setContentOffsetNotifying(const UIPoint& offset)
{
    SetContentOffset(offset);
    if (listener != nullptr)
        listener->scrollViewDidScroll(*this);
}

UIView* CScrollView::HitTest(const UIPoint& point, const UIEvent*)
{
    if (IsHidden() || !IsUserInteractionEnabled())
        return nullptr;
    if (point.y < GetBounds().origin.y || point.y >= GetBounds().origin.y + GetFrame().size.height)
        return nullptr;
    for (const std::shared_ptr<UIView>& tile : GetSubviews())
    {
        const UIRect f = tile->GetFrame();
        if (!tile->IsHidden() && point.x >= f.origin.x && point.x < f.origin.x + f.size.width && point.y >= f.origin.y &&
            point.y < f.origin.y + f.size.height)
            return tile.get();
    }
    return this;
}

void CScrollView::TouchesBegan(const UITouchList& touches, const UIEvent& event)
{
    if (m_Settle != 0)
    {
        // A finger landing on a settling strip stops it; otherwise the tween would go on writing
        // offsets against the drag.
        UICancelTween(m_Settle);
        m_Settle = 0;
    }
    UIScrollView::TouchesBegan(touches, event);
    m_Dragging = IsScrollEnabled();
    m_Moved = false;
    m_StartOffset = GetContentOffset().x;
}

void CScrollView::TouchesMoved(const UITouchList& touches, const UIEvent& event)
{
    if (!m_Dragging)
        return;
    if (!m_Moved)
    {
        // The first move, not the touch itself, begins the drag, so a plain tap plays no sound.
        // The listener hears of it before the offset changes and can stop an arrow run first.
        m_Moved = true;
        if (listener != nullptr)
            listener->scrollViewWillBeginDragging(*this);
    }
    UIScrollView::TouchesMoved(touches, event);
    if (listener != nullptr)
        listener->scrollViewDidScroll(*this);
}

void CScrollView::TouchesEnded(const UITouchList& touches, const UIEvent& event)
{
    UIScrollView::TouchesEnded(touches, event);
    const bool moved = m_Dragging && m_Moved;
    m_Dragging = false;
    if (moved)
        Settle();
}

void CScrollView::TouchesCancelled(const UITouchList& touches, const UIEvent& event) { TouchesEnded(touches, event); }

void CScrollView::Settle()
{
    // Paging: the strip runs on to the page the drag points at (a drag of a quarter page or more
    // turns the page, a shorter one springs back), then the deceleration ends.
    const float page = GetBounds().size.width;
    const float x = GetContentOffset().x;
    float target = x;
    if (pagingEnabled && page > 0.0f)
    {
        // The nearest page; a drag of a quarter page or more turns at least one.
        const float start = std::round(m_StartOffset / page);
        // Example with 160-point pages and a start at 160 (page 1): a release at 205 gives moved
        // 0.28 while round(1.28) is still 1, so the page is raised to 2 and the target is 320. A
        // release at 190 gives 0.19, and the strip returns to 160.
        const float moved = (x - m_StartOffset) / page;
        float pageIndex = std::round(x / page);
        if (moved >= 0.25f && pageIndex <= start)
            pageIndex = start + 1.0f;
        else if (moved <= -0.25f && pageIndex >= start)
            pageIndex = start - 1.0f;
        // Five tiles of 160 points give 800 / 160 - 1 = 4. The maximum with 0 keeps the clamp
        // range valid for an empty strip.
        const float last = std::max(0.0f, std::ceil(GetContentSize().width / page) - 1.0f);
        pageIndex = std::clamp(pageIndex, 0.0f, last);
        target = pageIndex * page;
    }
    UITweenSpec spec;
    spec.duration = kSettleSeconds;
    // Ease-out: half the time covers three quarters of the way. Each step notifies the listener,
    // so the tiles rescale while the strip settles.
    spec.step = [this, x, target](double t) {
        const double eased = 1.0 - (1.0 - t) * (1.0 - t);
        setContentOffsetNotifying({static_cast<float>(x + (target - x) * eased), GetContentOffset().y});
    };
    // The handle is cleared first, so isDecelerating is already false when the listener is told. A
    // cancelled tween reports no end and leaves the selection as it was.
    spec.completion = [this](bool finished) {
        m_Settle = 0;
        if (finished && listener != nullptr)
            listener->scrollViewDidEndDecelerating(*this);
    };
    m_Settle = UIStartTween(this, std::move(spec));
}

// ---- CImageScrollView ----

CImageScrollView::CImageScrollView(const UIRect& frame) : UIView(frame), height(frame.size.height) {}

// Squaring t holds the value near start for longer: from 1.0 to 0.4 at t = 0.5 it gives 0.85,
// where a straight line would give 0.7.
float CImageScrollView::lerpf(float start, float end, float t)
{
    const double tt = static_cast<double>(t) * static_cast<double>(t);
    return static_cast<float>(static_cast<double>(start) * (1.0 - tt) + static_cast<double>(end) * tt);
}

int CImageScrollView::indexForKey(const std::vector<std::string>& keys, const std::string& key)
{
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found != keys.end())
        return static_cast<int>(found - keys.begin());
    // Not found: the second item, as the screen always did, when there is one; the only item with
    // one (index 1 would leave no tile to decide on); none without items.
    return keys.size() >= 2 ? 1 : keys.empty() ? -1 : 0;
}

UIAffineTransform CImageScrollView::tileTransform(float s) const
{
    // The uniform scale, followed by the translation (scaleOffset ÷ s − scaleOffset), as the
    // scaled tile's own coordinates see it.
    UIAffineTransform t;
    // The translation comes to scaleOffset × (1 - s): s = 0.6 with an x offset of 10 gives 4, and
    // s = 1 gives none. s must not be 0, as it divides.
    t.a = s;
    t.d = s;
    t.tx = static_cast<double>(s) * (scaleOffset.x / s - scaleOffset.x);
    t.ty = static_cast<double>(s) * (scaleOffset.y / s - scaleOffset.y);
    return t;
}

void CImageScrollView::didLoad()
{
    // The styles are read while the labels still hold their initial text, which showFlavorText
    // later replaces. Both label pointers must be set by now; a label that is not attributed
    // leaves the default style.
    m_Text1 = UITextStyle();
    m_Text2 = UITextStyle();
    FirstAttributes(label1, m_Text1);
    FirstAttributes(label2, m_Text2);
    isUpdateSelectionIndex = true;
}

void CImageScrollView::willAppear() { Appear(nullptr); }

void CImageScrollView::willAppearSelect(const std::string& key) { Appear(&key); }

void CImageScrollView::Appear(const std::string* selectKey)
{
    m_ImageDictionary = CResources00Accessor::sharedInstance().resources(keyForResource);
    // A key from the caller wins over the saved one and leaves isUpdateSelectionIndex alone, so a
    // later willAppear can still read the save data.
    if (selectKey != nullptr)
        m_SelectionIndex = indexForKey(availableKeys, *selectKey);
    else if (isUpdateSelectionIndex)
    {
        m_SelectionIndex = indexForKey(availableKeys, CSaveData::sharedInstance().getSaveDataStringForKey(keyForPreference));
        isUpdateSelectionIndex = false;
    }
    // The tiles are made anew, so the remembered index is dropped; otherwise showFlavorText would
    // return early for an unchanged selection and keep the old texts.
    lastSelectionIndex = -1;
    SetupScrollView();
    showFlavorText(m_SelectionIndex);
}

void CImageScrollView::SetupScrollView()
{
    while (!GetSubviews().empty())
        GetSubviews().back()->RemoveFromSuperview();
    const int n = static_cast<int>(availableKeys.size());
    const float P = pageHorizontal, H = height, L = imageLargeSize;
    // The strip is P wide but placed so that a tile of width L is centred: in a view 320 wide with
    // L = 200 it starts at 60, and the centre of tile 0, at 100, falls on 160. The offset i × P
    // brings tile i to the same spot.
    m_Scroll = std::make_shared<CScrollView>(UIRect::Make((GetBounds().size.width - L) * 0.5f, 0, P, H));
    m_Scroll->SetContentSize({P * static_cast<float>(n), H});
    m_Scroll->SetClipsToBounds(false);
    AddSubview(m_Scroll);

    CSaveData& save = CSaveData::sharedInstance();
    const std::string nameField = GetMainBundle().LocalizedString("Text Key", "Name");
    const std::string suffix = GetMainBundle().LocalizedString("JSON Suffix", "");
    const PropertyList& dances = CResources00Accessor::sharedInstance().resources(kDanceResourceSection);
    for (int i = 0; i < n; ++i)
    {
        const std::string& key = availableKeys[static_cast<size_t>(i)];
        const PropertyList& item = m_ImageDictionary.Get(key);
        std::shared_ptr<UIImage> picture = UIImage::ImageNamed(item.Get("Select Image").AsString() + ".png");
        // A missing picture: a square tile.
        const float width = picture != nullptr && picture->GetSize().height > 0.0f ? L * picture->GetSize().width / picture->GetSize().height : L;
        const UIRect frame = UIRect::Make(L * 0.5f + static_cast<float>(i) * P - width * 0.5f, H * 0.5f - L * 0.5f, width, L);
        std::shared_ptr<COverImageView> tile = keyForResource == kStageResourceSection
                                                   ? std::shared_ptr<COverImageView>(std::make_shared<CStageImageView>(picture, frame))
                                                   : std::make_shared<CCharacterImageView>(picture, frame);
        // The tag ties the tile to its item index, because BringSubviewToFront reorders the
        // subviews and their position does not.
        tile->SetTag(kCarouselTileTagBase + i);
        tile->key = key;
        tile->name = item.Get(nameField).AsString(item.Get("Name").AsString());
        std::string dance;
        const std::string force = item.Get("Force Dance Label").AsString();
        // "NO" looks up the title of the item's own dance, another non-empty value is the key of a
        // localised text, and an empty value leaves the dance text blank.
        if (force == "NO")
        {
            const std::string danceKey = item.Get("Dance Name").AsString();
            const PropertyList& danceItem = dances.Get(danceKey);
            if (!danceKey.empty() && danceItem.IsDictionary())
                dance = danceItem.Get(nameField).AsString(danceItem.Get("Name").AsString());
        }
        else if (!force.empty())
            dance = CLocalize::stringForKey(force.c_str(), "Main").value_or("");

        const std::string extension = item.Get("Extension Data").AsString();
        if (!extension.empty() && extension != "---")
        {
            const std::string path = GetMainBundle().PathForResource(extension + "_" + suffix, "json");
            std::string text;
            if (!path.empty() && ReadTextFile(path, text))
            {
                // A file that does not parse must not stop the setup: the extension becomes null,
                // and SetImageViewText then uses the default style.
                try
                {
                    tile->extension = nlohmann::json::parse(text);
                }
                catch (const nlohmann::json::exception& error)
                {
                    ORVEL_LOG("JSON error. reason = %s", error.what());
                    tile->extension = nullptr;
                }
            }
        }
        // Alpha here and scale below match what scrollViewDidScroll works out at rest, since no
        // scroll is reported during the setup.
        tile->SetAlpha(i == m_SelectionIndex ? opacityMax : opacityMin);
        tile->delegate = imageViewWithBadgeDelegate;
        if (key != "random")
        {
            tile->isUsed = save.getSaveDataBoolForKey(SaveDataItemKey(kSaveDataUsedFormat, prefixFlags, key));
            if (item.Get("Product ID").AsString() == "default")
                tile->eggState = 0;
            else if (save.getSaveDataStringForKey(SaveDataItemKey(kSaveDataEggFormat, prefixFlags, key)) != kSaveDataEggOpen)
            {
                tile->setEgg(item.Get("PresentKey00").AsString("default") != "default");
                tile->eggState = 1;
            }
            else
                tile->eggState = 0;
        }
        SetImageViewText(*tile, tile->name, dance);
        if (CViewBadge* badge = tile->badge())
        {
            badge->placement = 1;
            badge->adjust = adjustBadge;
            badge->setBadgeString("");
        }
        tile->SetTransform(tileTransform(i == m_SelectionIndex ? 1.0f : imageSmallSize / L));
        tile->isTouch = i == m_SelectionIndex;
        m_Scroll->AddSubview(tile);
    }
    m_Scroll->pagingEnabled = true;
    // SetContentOffset does not call the listener, so placing the strip reports no change of item.
    // A selection of -1 starts at offset 0.
    m_Scroll->SetContentOffset({static_cast<float>(std::max(m_SelectionIndex, 0)) * P, 0});
    m_Scroll->listener = this;
    // scrollViewDidScroll takes the last subview as the current item, so the selected tile has to
    // be in front from the start.
    if (COverImageView* selected = tileAt(m_SelectionIndex))
        m_Scroll->BringSubviewToFront(selected);
}

void CImageScrollView::SetImageViewText(COverImageView& tile, const std::string& name, const std::string& dance)
{
    // The name's lines in the text-1 style; with the extension's "NameSize" line k takes the
    // font at that size, which stays for the lines after. Colour marks in the name colour words.
    std::vector<UITextStyle> lines {m_Text1};
    // Without usable sizes the single m_Text1 entry serves the whole name. The list keeps at least
    // one entry, which the index lines.size() - 1 below depends on.
    if (tile.extension.is_object())
    {
        const auto window = tile.extension.find("Window");
        if (window != tile.extension.end() && window->is_object())
        {
            const auto sizes = window->find("NameSize");
            if (sizes != window->end() && sizes->is_array() && !sizes->empty())
            {
                lines.clear();
                for (const nlohmann::json& size : *sizes)
                {
                    // An entry that is not a number repeats the style before it: [20, null, 14]
                    // gives 20 points to the first two lines and 14 to the third.
                    UITextStyle style = lines.empty() ? m_Text1 : lines.back();
                    if (size.is_number())
                        style.font = FontWithSize(m_Text1.font, size.get<double>());
                    lines.push_back(style);
                }
            }
        }
    }
    CTaggedString tagged;
    tagged.setDefaultAttributes(lines);
    tagged.setString(name);
    CAttributedText text1;
    const std::vector<CAttributedText>& parts = tagged.attributedTexts();
    for (size_t k = 0; k < parts.size(); ++k)
    {
        if (k > 0)
            text1.append("\n", lines[std::min(k, lines.size() - 1)]);
        text1.append(parts[k]);
    }
    tile.text1 = std::move(text1);
    tile.text2 = CAttributedText(dance, m_Text2);
}

int CImageScrollView::tileCount() const { return m_Scroll != nullptr ? static_cast<int>(m_Scroll->GetSubviews().size()) : 0; }

COverImageView* CImageScrollView::tileAt(int index) const
{
    if (m_Scroll == nullptr || index < 0)
        return nullptr;
    for (const std::shared_ptr<UIView>& view : m_Scroll->GetSubviews())
        if (view->GetTag() == kCarouselTileTagBase + index)
            return dynamic_cast<COverImageView*>(view.get());
    return nullptr;
}

std::string CImageScrollView::currentKey() const
{
    if (m_SelectionIndex < 0 || m_SelectionIndex >= static_cast<int>(availableKeys.size()))
        return {};
    return availableKeys[static_cast<size_t>(m_SelectionIndex)];
}

COverImageView* CImageScrollView::currentImageView() const { return tileAt(m_SelectionIndex); }

int CImageScrollView::currentItemsStatus() const
{
    const COverImageView* tile = currentImageView();
    if (tile == nullptr)
        return -1;
    return tile->eggState != 0 ? 4 : 0;
}

void CImageScrollView::saveToPreference()
{
    const std::string key = currentKey();
    // Without a tile at the selection nothing is written, and the earlier choice stays saved.
    if (currentImageView() == nullptr)
        return;
    CSaveData& save = CSaveData::sharedInstance();
    save.setSaveData(std::string_view(key), keyForPreference);
    if (key != "random")
        save.setSaveData(true, SaveDataItemKey(kSaveDataUsedFormat, prefixFlags, key));
}

void CImageScrollView::showFlavorText(int index)
{
    if (index == lastSelectionIndex)
        return;
    lastSelectionIndex = index;
    COverImageView* tile = tileAt(index);
    if (auto* label = dynamic_cast<CAttributedLabel*>(label1))
        label->setAttributedText(tile != nullptr ? tile->text1 : CAttributedText());
    if (auto* label = dynamic_cast<CAttributedLabel*>(label2))
        label->setAttributedText(tile != nullptr ? tile->text2 : CAttributedText());
}

void CImageScrollView::updateArrow(int index)
{
    if (arrowL != nullptr)
        arrowL->SetHidden(isHead(index));
    if (arrowR != nullptr)
        arrowR->SetHidden(isTail(index));
}

void CImageScrollView::disableTouch(int index)
{
    if (COverImageView* tile = tileAt(index))
        tile->isTouch = false;
}

void CImageScrollView::enableTouch(int index)
{
    if (COverImageView* tile = tileAt(index))
        tile->isTouch = true;
}

void CImageScrollView::setSelectionIndex(int index)
{
    if (imageViewWithBadgeDelegate != nullptr)
        disableTouch(m_SelectionIndex);
    const int n = tileCount();
    m_SelectionIndex = n > 0 ? std::clamp(index, 0, n - 1) : -1;
    if (imageViewWithBadgeDelegate != nullptr)
        enableTouch(m_SelectionIndex);
}

void CImageScrollView::update(int holds)
{
    if (m_Scroll == nullptr)
        return;
    const float P = pageHorizontal;
    const int n = tileCount();
    float x = m_Scroll->GetContentOffset().x;
    float v = scrollSpeed;
    // The last page reached in the direction of travel: at offset 250 with 160-point pages it is 1
    // going right and 2 going left. So q differs from p when a step lands on or crosses the next
    // page.
    const auto pageOf = [P](float offset, float speed) {
        return static_cast<int>(speed < 0.0f ? std::ceil(offset / P) : std::floor(offset / P));
    };
    const int p = pageOf(x, v);
    int dir = 0;
    if ((holds & 1) != 0 && p >= 1)
    {
        // From rest the strip starts at a sixteenth of a page per tick, 10 points for P = 160. A
        // strip already moving keeps its speed.
        if (v == 0.0f)
        {
            v = -P / 16.0f;
            disableTouch(m_SelectionIndex);
            CAudioManager::playSound("select");
        }
        dir = -1;
    }
    else if ((holds & 2) != 0 && p < n - 1)
    {
        if (v == 0.0f)
        {
            v = P / 16.0f;
            disableTouch(m_SelectionIndex);
            CAudioManager::playSound("select");
        }
        dir = 1;
    }
    // With no arrow held, this return also keeps the timer from overwriting the offset while a
    // finger or the settling tween moves the strip.
    if (v == 0.0f)
        return; // idle: the strip stays where it is
    x += v;
    int q = pageOf(x, v);
    if (q != p)
    {
        // Speed changes just at page boundaries. While an arrow is held between the ends it shifts
        // by one point per tick, up to a quarter page: 10, 11, 12 and on to 40. With no arrow
        // held, or on the first or last page, the strip snaps: a step from 155 to 166 ends at 160.
        if (q >= 1 && dir != 0 && q < n - 1)
            v = std::clamp(v + static_cast<float>(dir), -P / 4.0f, P / 4.0f);
        else
        {
            v = 0.0f;
            q = std::clamp(q, 0, std::max(n - 1, 0));
            m_SelectionIndex = q;
            enableTouch(q);
            x = static_cast<float>(q) * P;
        }
    }
    scrollSpeed = v;
    m_Scroll->setContentOffsetNotifying({x, 0});
}

void CImageScrollView::TellDelegate(int index)
{
    COverImageView* tile = tileAt(index);
    if (delegate != nullptr && tile != nullptr)
        delegate->imageScrollViewChangeItem(*this, tile->key, tile);
}

void CImageScrollView::scrollViewDidScroll(CScrollView& view)
{
    const float P = pageHorizontal;
    const float L = imageLargeSize;
    const float x = view.GetContentOffset().x;
    // Splits the offset into page and fraction: x = 200 with P = 160 gives d = 1 and f = 0.25.
    // Tile 1 is then 0.25 pages from the middle (alpha 0.9625) and tile 2 is 0.75 away (0.6625).
    const int d = static_cast<int>(x / P);
    const float f = x / P - static_cast<float>(d);
    const int n = tileCount();
    // Tiles d and d + 1 surround the offset. Their outer neighbours are visited too, so that a
    // tile just left behind gets its smallest look.
    for (int k = -1; k <= 2; ++k)
    {
        const int i = d + k;
        COverImageView* tile = tileAt(i);
        if (i < 0 || i >= n || tile == nullptr)
            continue;
        const float t = static_cast<float>(k) - f;
        const float h = std::min(std::fabs(t), 1.0f);
        tile->SetAlpha(lerpf(opacityMax, opacityMin, h));
        tile->SetTransform(tileTransform(lerpf(1.0f, imageSmallSize / L, h)));
        // The last subview marks the current item, so the texts, delegate and arrows are updated
        // once per change and not at each step. At exactly half a page neither tile qualifies, and
        // the former one stays in front.
        if (h < 0.5f && view.GetSubviews().back().get() != tile)
        {
            view.BringSubviewToFront(tile);
            showFlavorText(i);
            TellDelegate(i);
            updateArrow(i);
        }
    }
}

void CImageScrollView::scrollViewWillBeginDragging(CScrollView&)
{
    CAudioManager::playSound("select");
    // Clearing the speed ends an arrow run, which would otherwise compete with the finger for the
    // offset.
    scrollSpeed = 0.0f;
    if (arrowL != nullptr)
        arrowL->cancelHold();
    if (arrowR != nullptr)
        arrowR->cancelHold();
}

void CImageScrollView::scrollViewDidEndDecelerating(CScrollView& view)
{
    float x = view.GetContentOffset().x;
    // Keeps the offset between the first and last page: five 160-point pages allow 640 at most,
    // index 4. An empty strip yields 0, which setSelectionIndex turns into -1.
    x = std::min(x, view.GetContentSize().width - pageHorizontal);
    setSelectionIndex(static_cast<int>(std::max(x, 0.0f) / pageHorizontal));
}

void CImageScrollView::LayoutSubviews()
{
    // Layout repeats the current item to the delegate, which must therefore accept the same item
    // more than once.
    if (!GetSubviews().empty())
        TellDelegate(m_SelectionIndex);
}
