// The eggs of newly available dancers: three taps, each a wobble of a higher level with its crack
// sounds and a more cracked egg; the third ends in a flash, after which the dancer's picture
// stands where the egg was and the broken egg is saved ("prefix_egg_character_<key>" = "OPEN").

#include <cmath>

#include "App/Main/SoundEffects.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Screens/Settings00ViewController.h"
#include "Platform/UI/Animation.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Thread.h"

namespace
{
// One row per tap. A cycle is one rock of 0.2 s to both sides, so two cycles take 0.4 s and the
// four of level 3 take 0.8 s.
struct EggLevelSpec
{
    const char* sound;
    double angle;   // radians
    double shift;   // points
    int cycles;
    const char* picture;     // the egg after the level ("" for level 3)
    const char* giftPicture;
};
// Indexed by level - 1. The angles are 10, 15 and 20 degrees. Level 3 has no sound or picture here
// because s_EggSounds and EggLevel3Hold supply them.
const EggLevelSpec kEggLevels[3] = {
    {"egg_01", 0.17453292, 5, 2, "egg_01.png", "egg-g_01.png"},
    {"egg_01", 0.2617994, 8, 2, "egg_02.png", "egg-g_02.png"},
    {"", 0.34906584, 10, 4, "", ""},
};

// The rotation about a point at (0, pivotY) from the view's centre (the egg's anchor near its bottom).
UIAffineTransform RotationAbout(double angle, double pivotY)
{
    // The plain rotation moves the point (0, pivotY) to (c * pivotY, d * pivotY); the translation
    // takes it back, so that point stands still. With pivotY 0 the translation vanishes and the
    // view turns about its centre.
    UIAffineTransform t = UIAffineTransform::Rotation(angle);
    t.tx = -(t.c * pivotY);
    t.ty = pivotY - t.d * pivotY;
    return t;
}

// The serial queue "sub_queue" of level 3: "egg_02" three times, 0.2 s apart, off the main thread.
class CEggSoundQueue
{
public:
    // The thread must have ended before m_Thread is destroyed.
    ~CEggSoundQueue() { Join(); }
    void Start()
    {
        // One run at a time: a second Start blocks its caller until the earlier sounds are over.
        Join();
        m_Thread.SetName("sub_queue");
        m_Thread.Run(&CEggSoundQueue::Entry, this);
    }
    void Join()
    {
        // Before the first Start there is no thread to wait for, so Join returns at once.
        if (m_Thread.HasPlatformThread())
            m_Thread.WaitForExit(false);
    }

private:
    static void* Entry(void*)
    {
        for (int i = 0; i < 3; ++i)
        {
            CAudioManager::playSound("egg_02");
            // The pause follows the third sound as well, so a run lasts about 0.6 s and a Join may
            // wait that long.
            Thread::Sleep(0.2);
        }
        return nullptr;
    }
    Thread m_Thread;
};
// Shared by all instances of the screen and living longer than they do, so the sounds play on if a
// screen closes meanwhile.
CEggSoundQueue s_EggSounds;
} // namespace

void CSettings00ViewController::touchEggAnimation(COverImageView& tile)
{
    // The flag belongs to the screen, not the tile, so taps on other eggs are ignored too while
    // one is moving. States outside 1 to 3 have no row in kEggLevels; 0 is what an opened egg is
    // left with.
    if (isEggAnimationNow || tile.eggState < 1 || tile.eggState > 3)
        return;
    isEggAnimationNow = true;
    EggLevel(tile, tile.eggState);
}

void CSettings00ViewController::EggLevel(COverImageView& tile, int level)
{
    const EggLevelSpec& spec = kEggLevels[level - 1];
    UIImageView* egg = tile.eggImage();
    UIImageView* shadow = tile.eggShadow();
    if (egg == nullptr || shadow == nullptr)
    {
        // No animation will start, so the flag is lowered here; otherwise later taps would be
        // ignored.
        isEggAnimationNow = false;
        return;
    }
    if (spec.sound[0] != '\0')
        CAudioManager::playSound(spec.sound);
    // Distance of the turning point below the egg's centre. Levels 1 and 2 turn about the centre
    // itself; for level 3 the anchor 0.8 less the centre's 0.5 gives 0.3 of the height, or 30
    // points for an egg 100 points high.
    double pivot = 0.0;
    if (level == 3)
    {
        // The egg now rocks about a point near its bottom (anchor (0.5, 0.8)).
        pivot = 0.3 * egg->GetBounds().size.height;
        s_EggSounds.Start();
    }
    UIKeyframeSpec rock;
    rock.duration = 0.2;
    rock.repeatCount = spec.cycles;
    // There is no key at time 0, so `from` supplies the start: the egg goes from 0 to the angle,
    // back through 0 to the opposite angle, and ends at 0, ready for the next cycle.
    rock.keyTimes = {0.25, 0.5, 0.75, 1};
    rock.values = {{spec.angle}, {0}, {-spec.angle}, {0}};
    rock.from = {0};
    rock.apply = [egg, pivot](const std::vector<double>& v) { egg->SetTransform(RotationAbout(v[0], pivot)); };
    rock.restore = [egg] { egg->SetTransform(UIAffineTransform::Identity()); };
    // Copied before rock gets its completion, so the level's ending runs once and not again for
    // the shadow.
    UIKeyframeSpec slide = rock;
    slide.values = {{spec.shift}, {0}, {-spec.shift}, {0}};
    slide.apply = [shadow](const std::vector<double>& v) {
        UIAffineTransform t;
        t.tx = v[0];
        shadow->SetTransform(t);
    };
    slide.restore = [shadow] { shadow->SetTransform(UIAffineTransform::Identity()); };
    // The level's ending when the pair has run (both last as long).
    std::weak_ptr<UIView> tileAlive = tile.weak_from_this();
    // The screen and the tile may each go before the wobble ends, so both are held weakly, and
    // m_Alive is tested before any member is touched.
    rock.completion = [this, tileAlive, level, alive = std::weak_ptr<bool>(m_Alive)](bool) {
        auto owner = std::dynamic_pointer_cast<COverImageView>(tileAlive.lock());
        if (alive.expired())
            return;
        if (owner == nullptr)
        {
            isEggAnimationNow = false;
            return;
        }
        // The flag stays raised through the hold and the flash, so taps remain ignored until the
        // egg is open.
        if (level == 3)
        {
            EggLevel3Hold(*owner);
            return;
        }
        // After level 1 the egg shows "egg_01.png", or "egg-g_01.png" when isPresent is set, and
        // eggState becomes 2, so the next tap runs level 2.
        const EggLevelSpec& done = kEggLevels[level - 1];
        owner->eggImage()->SetImage(UIImage::ImageNamed(owner->isPresent ? done.giftPicture : done.picture));
        owner->eggState = level + 1;
        isEggAnimationNow = false;
    };
    UIStartKeyframeAnimation(egg, std::move(rock));
    UIStartKeyframeAnimation(shadow, std::move(slide));
}

void CSettings00ViewController::EggLevel3Hold(COverImageView& tile)
{
    UIImageView* egg = tile.eggImage();
    const double pivot = 0.3 * egg->GetBounds().size.height;
    UIKeyframeSpec hold;
    // The angle goes from 0 to 0, so nothing moves: this is a pause of 0.5 s whose completion
    // brings the last crack and the flash.
    hold.duration = 0.5;
    hold.keyTimes = {1};
    hold.values = {{0}};
    hold.from = {0};
    hold.apply = [egg, pivot](const std::vector<double>& v) { egg->SetTransform(RotationAbout(v[0], pivot)); };
    std::weak_ptr<UIView> tileAlive = tile.weak_from_this();
    hold.completion = [this, tileAlive, alive = std::weak_ptr<bool>(m_Alive)](bool) {
        auto owner = std::dynamic_pointer_cast<COverImageView>(tileAlive.lock());
        if (alive.expired())
            return;
        if (owner == nullptr)
        {
            isEggAnimationNow = false;
            return;
        }
        CAudioManager::playSound("egg_03");
        owner->eggImage()->SetImage(UIImage::ImageNamed(owner->isPresent ? "egg-g_03.png" : "egg_03.png"));
        EggLevel3Flash(*owner);
    };
    UIStartKeyframeAnimation(egg, std::move(hold));
}

void CSettings00ViewController::EggLevel3Flash(COverImageView& tile)
{
    UIView& view = *GetView();
    auto light = std::make_shared<UIImageView>();
    std::shared_ptr<UIImage> picture = UIImage::ImageNamed("egg_hikari.png");
    // Without the picture, the light still gets a size and the sequence runs to its end.
    const UISize size = picture != nullptr ? picture->GetSize() : UISize {240, 240};
    light->SetFrame(UIRect::Make(0, 0, size.width, size.height));
    light->SetImage(std::move(picture));
    // The design's light centre, in the centred 320-point column.
    const float left = std::floor((view.GetBounds().size.width - 320.0f) * 0.5f);
    // The heights are fractions of the two design heights: on a 320 by 568 view the centre is
    // (160, 346), on 320 by 480 it is (160, 256).
    light->SetCenter({left + 160.0f, (is3_5Inch ? 256.0f : 346.0f) * view.GetBounds().size.height / (is3_5Inch ? 480.0f : 568.0f)});
    light->SetAlpha(0.0f);
    auto white = std::make_shared<UIView>(view.GetFrame());
    white->SetBackgroundColor(UIColor::RGBA(1, 1, 1, 1));
    white->SetAlpha(1.0f);
    view.AddSubview(light);
    view.AddSubview(white);
    UIImageView* lightView = light.get();
    UIView* whiteView = white.get();
    UIKeyframeSpec glow;
    glow.duration = 1.0;
    // The light is full after 0.6 s, while the white needs 0.9 s to cover it.
    glow.keyTimes = {0, 0.6, 1};
    glow.values = {{0}, {1}, {1}};
    glow.apply = [lightView](const std::vector<double>& v) { lightView->SetAlpha(static_cast<float>(v[0])); };
    // Afterwards the light returns to its opacity 0; the white view stays white.
    glow.restore = [lightView] { lightView->SetAlpha(0.0f); };
    UIKeyframeSpec flash;
    flash.duration = 1.0;
    flash.keyTimes = {0, 0.9, 1};
    flash.values = {{0}, {1}, {1}};
    flash.apply = [whiteView](const std::vector<double>& v) { whiteView->SetAlpha(static_cast<float>(v[0])); };
    flash.restore = [whiteView] { whiteView->SetAlpha(1.0f); };
    std::weak_ptr<UIView> tileAlive = tile.weak_from_this();
    // The completion shares ownership of both views and keeps them until it has removed them from
    // the screen.
    flash.completion = [this, tileAlive, light, white, alive = std::weak_ptr<bool>(m_Alive)](bool) {
        auto owner = std::dynamic_pointer_cast<COverImageView>(tileAlive.lock());
        if (alive.expired())
            return;
        ORVEL_LOG("animation end.");
        // If the tile is gone, only the steps on the tile are skipped; the white still fades and
        // both views are removed.
        if (owner != nullptr)
        {
            const std::string picture = CResources00Accessor::sharedInstance().characterResorces(owner->key, "Select Image").AsString();
            // The egg is exchanged for the dancer while the opaque white hides the change.
            owner->eraseEgg(UIImage::ImageNamed(picture + ".png"));
        }
        UIView* w = white.get();
        UIAnimateWithDuration(0.4, [w] { w->SetAlpha(0.0f); }, [this, tileAlive, light, white, alive](bool) {
            if (alive.expired())
                return;
            white->RemoveFromSuperview();
            light->RemoveFromSuperview();
            if (auto done = std::dynamic_pointer_cast<COverImageView>(tileAlive.lock()))
            {
                // The string_view cast picks the text overload: a plain character array would
                // convert to bool first and store 1 instead of "OPEN". The flag is saved only
                // after the fade, so an opening cut short leaves the egg unbroken.
                CSaveData::sharedInstance().setSaveData(std::string_view(kSaveDataEggOpen),
                                                        SaveDataItemKey(kSaveDataEggFormat, kSaveDataCharacterKind, done->key));
                done->eggState = 0;
            }
            // Lowered last, whether or not the tile still exists, so that other eggs can be tapped
            // again.
            isEggAnimationNow = false;
        });
    };
    UIStartKeyframeAnimation(lightView, std::move(glow));
    UIStartKeyframeAnimation(whiteView, std::move(flash));
}

// Blocks until a running set of sounds is over; returns at once when none was started.
void WaitForEggSounds() { s_EggSounds.Join(); }
