#pragma once
// CShopTableViewCell: one item row of the catalogue screen. Given the item's catalogue entry and
// its shop status record it shows the icon ("Shop Image"), the name (the entry's field that the
// localized "Shop Key" names, its tail from a full-width "（" smaller), the dance, the new mark
// (the item's "Version" at least the app's), and, for an item in preparation ("STATUS" -1) or
// under maintenance (-2), a tape across the dimmed row with both buttons hidden. The screen
// connects the demo and detail buttons; the row only lays itself out.
//
//   cell->setCharacterInfo(entry); cell->setShopStatus(record); cell->SetProductText();

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "App/Selection/Views/AttributedText.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"

class CShopTableViewCell : public UIView
{
public:
    static constexpr float kHeight = 72.0f;
    explicit CShopTableViewCell(const UIRect& frame);

    enum class State
    {
        kAvailable,
        kPreparation, // "STATUS" -1
        kMaintenance, // "STATUS" -2
    };
    void setCharacterInfo(const PropertyList& entry) { m_CharacterInfo = entry; }
    // The record, or none (an item without a record is available).
    void setShopStatus(const nlohmann::json* record) { m_ShopStatus = record != nullptr ? std::optional<nlohmann::json>(*record) : std::nullopt; }
    const PropertyList& characterInfo() const { return m_CharacterInfo; }
    const std::optional<nlohmann::json>& shopStatus() const { return m_ShopStatus; }
    void SetProductText();
    void setShopProductName(const std::string& name);
    State state() const { return m_State; }
    const UIColor& forceBackgroundColor() const { return m_ForceBackground; }

    UIView* viewGroup00() const { return m_Group.get(); }
    UIImageView* imageViewIcon() const { return m_Icon.get(); }
    CAttributedLabel* label00() const { return m_Name.get(); }
    UILabel* labelDance() const { return m_Dance.get(); }
    UILabel* labelInfo() const { return m_Info.get(); }
    UIImageView* imageNew() const { return m_New.get(); }
    UIImageView* imageThankYou() const { return m_Tape.get(); }
    UIButton* buttonDemo() const { return m_Demo.get(); }
    UIButton* buttonDetail() const { return m_Detail.get(); }

    // An item is new when its "Version" × 10 (single precision, truncated) is at least the app's.
    static bool isNewItem(const std::string& itemVersion, const std::string& appVersion);

private:
    PropertyList m_CharacterInfo;
    std::optional<nlohmann::json> m_ShopStatus;
    State m_State = State::kAvailable;
    UIColor m_ForceBackground = UIColor::RGBA(1, 1, 1, 1);
    std::shared_ptr<UIView> m_Group;
    std::shared_ptr<UIImageView> m_Icon, m_New, m_Tape;
    std::shared_ptr<CAttributedLabel> m_Name;
    std::shared_ptr<UILabel> m_Dance, m_Info;
    std::shared_ptr<UIButton> m_Demo, m_Detail;
};

// A Pango font description at another size ("Sans Bold 15" at 10: "Sans Bold 10").
std::string FontWithSize(const std::string& font, int size);
