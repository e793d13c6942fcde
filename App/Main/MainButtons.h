#pragma once
// Interface of the main screen's buttons and indicator views (App/Main): a button whose picture
// is cross-faded with a highlight by an opacity (CButtonOverlay), an image view and a button that
// hide themselves and report when an animation on them stops (CAnimationImageView,
// CAnimationButton), a button that only tracks whether a finger holds it (CHoldButton), a ring
// that shows a remaining share (CRemainView, put on a button by CRemainButton) and a button with
// three pictures (CThreeImageButton, the repeat button).
//
// How to use:
//   auto repeat = std::make_shared<CThreeImageButton>(frame);
//   repeat->loadImages(RepeatButtonImageNames());     // "F_PLAY-RepeatNO", "F_PLAY-Repeat", "F_PLAY-Repeat1"
//   repeat->setStateOfButton(2);
//   auto movie = std::make_shared<CRemainButton>(frame); movie->remain()->setRate(0.25f);
//   button->startAnimation(spec);   // a tween whose end calls animationDidStop (hides when asked)

#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/Animation.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"

class CButtonOverlay : public UIButton
{
public:
    using UIButton::UIButton;
    std::shared_ptr<UIImage> primaryImage;
    std::shared_ptr<UIImage> secondaryImage;
    std::shared_ptr<UIImage> overlayImage;
    float opacity = 0.0f;
    // The secondary picture filling a context of the primary's size, the primary over it with the
    // exclusion blend: the overlay picture.
    void createOverlayImage();
    // A new opacity: the primary with the overlay added over it at that alpha becomes the picture.
    void setOpacity(float a);
};

class CAnimationViewDidStopDelegate
{
public:
    virtual ~CAnimationViewDidStopDelegate() = default;
    // animation: the id of the tween that stopped (UIStartTween).
    virtual void canimationViewDidStop(int animation, bool finished, bool hidden) = 0;
};

class CAnimationViewDelegate
{
public:
    virtual ~CAnimationViewDelegate() = default;
    virtual bool hiddenWhenDidStop() const = 0;
    virtual void setHiddenWhenDidStop(bool hidden) = 0;
};

class CAnimationImageView : public UIImageView, public CAnimationViewDelegate
{
public:
    using UIImageView::UIImageView;
    bool hiddenWhenDidStop() const override { return m_HiddenWhenDidStop; }
    void setHiddenWhenDidStop(bool hidden) override { m_HiddenWhenDidStop = hidden; }
    CAnimationViewDidStopDelegate* onDidStop = nullptr; // not retained
    // Hidden when hiddenWhenDidStop, else shown; then onDidStop hears of it.
    void animationDidStop(int animation, bool finished);
    // Runs the tween on this view with this view as its delegate; returns its id.
    int startAnimation(UITweenSpec spec);

private:
    bool m_HiddenWhenDidStop = false;
};

class CAnimationButton : public UIButton, public CAnimationViewDelegate
{
public:
    using UIButton::UIButton;
    bool hiddenWhenDidStop() const override { return m_HiddenWhenDidStop; }
    void setHiddenWhenDidStop(bool hidden) override { m_HiddenWhenDidStop = hidden; }
    CAnimationViewDidStopDelegate* onDidStop = nullptr; // not retained
    void animationDidStop(int animation, bool finished);
    int startAnimation(UITweenSpec spec);

private:
    bool m_HiddenWhenDidStop = false;
};

class CHoldButton : public CAnimationButton
{
public:
    using CAnimationButton::CAnimationButton;
    bool isHold() const { return m_Hold; }
    void cancelHold() { m_Hold = false; }
    // The touches only set and clear the hold: the button sends no actions.
    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchList& touches, const UIEvent& event) override;

private:
    bool m_Hold = false;
};

class CRemainView : public UIView
{
public:
    explicit CRemainView(const UIRect& frame = {});
    float rate = 0.0f;
    float radius = 0.0f;
    float width = 0.0f;
    UIColor color;
    bool opaque = true;
    void setRate(float value);
    // An arc about the centre, radius - width / 2, from the top clockwise over rate of the turn.
    void Draw(cairo_t* cr) override;
};

class CRemainButton : public UIButton
{
public:
    using UIButton::UIButton;
    static constexpr int kRemainTag = 6546;
    float radius = 0.0f;
    float width = 0.0f;
    UIColor color;
    // The ring on the button (made on first use); null (logged) when the tag holds another kind.
    CRemainView* remain();
};

class CThreeImageButton : public UIButton
{
public:
    using UIButton::UIButton;
    int stateOfButton() const { return m_State; }
    void setStateOfButton(int state);
    const std::shared_ptr<UIImage>& imageOfState0() const { return m_Images[0]; }
    const std::shared_ptr<UIImage>& imageOfState1() const { return m_Images[1]; }
    const std::shared_ptr<UIImage>& imageOfState2() const { return m_Images[2]; }
    void setImageOfState0(std::shared_ptr<UIImage> image) { setImageOfState(0, std::move(image)); }
    void setImageOfState1(std::shared_ptr<UIImage> image) { setImageOfState(1, std::move(image)); }
    void setImageOfState2(std::shared_ptr<UIImage> image) { setImageOfState(2, std::move(image)); }
    // "<name>.png" of the first three names, for the states in order; further names are ignored.
    void loadImages(const std::vector<std::string>& names);
    // The current state's picture (none outside 0 to 2) as the button's picture.
    void updateImage();

private:
    void setImageOfState(int state, std::shared_ptr<UIImage> image);
    int m_State = 0;
    std::shared_ptr<UIImage> m_Images[3];
};

// The repeat button's picture names, in state order.
const std::vector<std::string>& RepeatButtonImageNames();

// Names the main screen's view classes for layout files (Platform/UI/LayoutFile.h): the bars,
// labels, buttons and indicator views by their class names. Registering twice keeps one of each.
void RegisterMainViewLayoutClasses();
