/*
 * Builds one catalogue row and fills it from a catalogue entry and an optional shop status record.
 * The constructor fixes the layout for the given width, and SetProductText later derives the state
 * from the record and sets texts, images, visibility and dimming from it. The setters merely store
 * their data, so SetProductText has to run after them for a change to show. It resets what an
 * earlier item may have left, so the same row can be filled again.
 */
#include "App/Selection/Catalogue/ShopTableViewCell.h"

#include <cctype>

#include "App/Main/Localize.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/Screens/ShopStatusManager.h"
#include "Platform/Foundation/Bundle.h"

std::string FontWithSize(const std::string& font, int size)
{
    // Trailing digits and dots are taken as the old size: "Sans Bold 15" is cut to "Sans Bold "
    // and gets the new number. A font without a size, such as "Sans", gets a space first and
    // becomes "Sans 10".
    size_t end = font.size();
    while (end > 0 && (std::isdigit(static_cast<unsigned char>(font[end - 1])) || font[end - 1] == '.'))
        --end;
    std::string family = end < font.size() ? font.substr(0, end) : font + " ";
    return family + std::to_string(size);
}

bool CShopTableViewCell::isNewItem(const std::string& itemVersion, const std::string& appVersion)
{
    // Equality counts as new, so an item at 1.3 is marked in an app at 1.3, while one at 1.2 is
    // not.
    return CShopStatusManager::versionTimesTen(itemVersion) >= CShopStatusManager::versionTimesTen(appVersion);
}

CShopTableViewCell::CShopTableViewCell(const UIRect& frame) : UIView(frame)
{
    const float w = frame.size.width;
    m_Icon = std::make_shared<UIImageView>(UIRect::Make(8, 6, 60, 60));
    // The 170 is the 76 to the left of the texts plus 94 for the buttons. In a row 320 wide the
    // texts span 76 to 226 and the buttons start at 230.
    m_Group = std::make_shared<UIView>(UIRect::Make(76, 6, w - 170, 60));
    m_Name = std::make_shared<CAttributedLabel>(UIRect::Make(0, 0, w - 170, 24));
    UITextStyle nameStyle;
    nameStyle.font = "Sans Bold 15";
    nameStyle.color = UIColor::RGBA(0.2f, 0.16f, 0.1f, 1);
    m_Name->SetStyle(nameStyle);
    m_Dance = std::make_shared<UILabel>(UIRect::Make(0, 24, w - 170, 18));
    m_Dance->SetFont("Sans 12");
    m_Dance->SetTextColor(UIColor::RGBA(0.35f, 0.3f, 0.25f, 1));
    m_Info = std::make_shared<UILabel>(UIRect::Make(0, 42, w - 170, 16));
    m_Info->SetFont("Sans 10");
    m_Group->AddSubview(m_Name);
    m_Group->AddSubview(m_Dance);
    m_Group->AddSubview(m_Info);
    m_New = std::make_shared<UIImageView>(UIRect::Make(50, 2, 24, 16));
    m_Demo = std::make_shared<UIButton>(UIRect::Make(w - 90, 8, 82, 26));
    m_Demo->SetTitle(CLocalize::stringForKey("Shop Demo", "Main").value_or("Demo"));
    m_Detail = std::make_shared<UIButton>(UIRect::Make(w - 90, 38, 82, 26));
    m_Detail->SetTitle(CLocalize::stringForKey("Shop Detail", "Main").value_or("Detail"));
    m_Tape = std::make_shared<UIImageView>(UIRect::Make(0, 0, w, frame.size.height));
    // The order matters: the new mark overlaps the icon's right edge and comes after it, and the
    // tape spans the whole row and comes last.
    for (const std::shared_ptr<UIView>& view :
         std::initializer_list<std::shared_ptr<UIView>> {m_Icon, m_Group, m_New, m_Demo, m_Detail, m_Tape})
        AddSubview(view);
}

void CShopTableViewCell::SetProductText()
{
    m_Info->SetText("");
    // The code stays 0, meaning available, when there is no record, no "STATUS", or one of another
    // type. A text that is not a number also gives 0 through atoi.
    int code = 0;
    if (m_ShopStatus.has_value() && m_ShopStatus->is_object())
    {
        const auto found = m_ShopStatus->find("STATUS");
        if (found != m_ShopStatus->end() && found->is_number())
            code = static_cast<int>(found->get<double>());
        else if (found != m_ShopStatus->end() && found->is_string())
            code = std::atoi(found->get_ref<const std::string&>().c_str());
    }
    // Any code other than -2 and -1 ends up available here, even -3. Keeping lower codes out is
    // left to CShopEntries::listedItems, which drops them before a row is made.
    m_State = code == -2 ? State::kMaintenance : code == -1 ? State::kPreparation : State::kAvailable;
    const bool available = m_State == State::kAvailable;

    m_Tape->SetHidden(available);
    m_Tape->SetImage(available ? nullptr : UIImage::ImageNamed(m_State == State::kPreparation ? "tape_preparation.png" : "tape_maintenance.png"));

    m_New->SetHidden(true);
    if (available && isNewItem(m_CharacterInfo.Get("Version").AsString(), GetMainBundle().GetShortVersion()))
    {
        m_New->SetImage(UIImage::ImageNamed("icon_new.png"));
        m_New->SetHidden(false);
    }

    // Only the presence of the key counts; its value is not looked at.
    const bool hasDetail = m_ShopStatus.has_value() && m_ShopStatus->is_object() && m_ShopStatus->contains("Detail");
    m_Demo->SetHidden(!available);
    m_Detail->SetHidden(!available || !hasDetail);

    m_Icon->SetImage(UIImage::ImageNamed(m_CharacterInfo.Get("Shop Image").AsString() + ".png"));

    const Bundle& bundle = GetMainBundle();
    setShopProductName(m_CharacterInfo.Get(bundle.LocalizedString("Shop Key", "Name")).AsString());

    m_Dance->SetText("");
    // "NO" means the label follows the item's dance, looked up under the localized name field.
    // Another non-empty value is a localization key, shown as it stands if it has no translation,
    // and an empty one leaves the label blank.
    const std::string force = m_CharacterInfo.Get("Force Dance Label").AsString();
    if (force == "NO")
    {
        const std::string dance = m_CharacterInfo.Get("Dance Name").AsString();
        if (!dance.empty())
            m_Dance->SetText(CResources00Accessor::sharedInstance().danceResorces(dance, bundle.LocalizedString("Text Key", "Name")).AsString());
    }
    else if (!force.empty())
        m_Dance->SetText(CLocalize::stringForKey(force.c_str(), "Main").value_or(force));

    // The dimming goes to the icon and the text group, not to the whole row, so the tape keeps its
    // full strength.
    const float alpha = available ? 1.0f : 0.5f;
    m_Group->SetAlpha(alpha);
    m_Icon->SetAlpha(alpha);
    m_ForceBackground = available ? UIColor::RGBA(1, 1, 1, 1) : UIColor::RGBA(0.902f, 0.902f, 0.871f, 1);
    SetBackgroundColor(m_ForceBackground);
}

void CShopTableViewCell::setShopProductName(const std::string& name)
{
    const UITextStyle style = m_Name->GetStyle();
    CAttributedText text;
    // The search is for the character's three UTF-8 bytes, so the cut falls on a character
    // boundary. In "Marmot（gift)" it is found at 6, giving "Marmot" and "（gift)". An ASCII
    // parenthesis does not split the name.
    const size_t paren = name.find("\xEF\xBC\x88"); // "（"
    if (paren == std::string::npos)
        text.append(name, style);
    else
    {
        text.append(name.substr(0, paren), style);
        UITextStyle small = style;
        small.font = FontWithSize(style.font, 10);
        text.append(name.substr(paren), small);
    }
    m_Name->SetText(name);
    // The styled runs are set after the plain text, so the label ends up with both the full name
    // and its two sizes.
    m_Name->setAttributedText(std::move(text));
}
