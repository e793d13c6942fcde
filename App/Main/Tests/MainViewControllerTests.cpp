// The main screen's controller: gestures to messages and their masks, the transport, the song
// line, the tips and tutorial pages, the camera button and permission, the screen classes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "App/Main/MainNatives.h"
#include "App/Main/MainViewController.h"
#include "App/Main/SoundEffects.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/UI/View.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
// A host that keeps what the screen asked of it and hands out views for the interface files it knows.
class RecordingHost : public CMainScreenHost
{
public:
    bool upperBarIsOutOfScreen() override { return barOut; }
    // Clearing barOut plays the bar's return, so a following tap is no longer used up for bringing
    // it back.
    void showPanningView() override { barOut = false, ++barsShown; }
    // Each index is appended, so a test can tell a repeated message from a repeated layout.
    void layoutCameraButtons(int index, bool sequence, bool) override { layouts.push_back(index), layoutSequence = sequence; }
    void showAlert(const std::string& message, const std::string&, const std::vector<std::string>& others, int tag) override
    {
        alerts.push_back(message);
        // Counts the buttons besides the cancel button: two for the data question, none for the
        // camera permission notice.
        alertButtons = others.size();
        lastTag = tag;
    }
    std::shared_ptr<UIView> loadInterfaceFile(const std::string& name) override
    {
        loaded.push_back(name);
        // The width of 100 matters to the sliding balloon: half of it, 50, is how far beyond the
        // edge its centre starts.
        if (name.rfind("Tips", 0) == 0 && name != "TipsUnlockCharacter")
            return std::make_shared<UIView>(UIRect::Make(0, 0, 100, 40));
        if (name.rfind("Tutorial", 0) == 0)
        {
            // The page fills the 320x480 view and carries its panel under kTutorialPanelTag, the
            // structure a real interface file would supply.
            auto page = std::make_shared<UIView>(UIRect::Make(0, 0, 320, 480));
            auto panel = std::make_shared<UIView>(UIRect::Make(10, 100, 300, 200));
            panel->SetTag(kTutorialPanelTag);
            page->AddSubview(panel);
            return page;
        }
        return nullptr; // "TipsUnlockCharacter" stands for a missing file
    }
    // Keeps the number of songs offered and the number of openings apart, so that opening an empty
    // picker still counts as an opening.
    void presentMusicPicker(const std::vector<std::shared_ptr<MediaItem>>& songs, bool) override { pickerSongs = songs.size(), ++pickers; }
    void showLaunchWebView() override { ++launchPages; }
    void setSongText(const std::string& text) override { songText = text; }

    bool barOut = false;
    int barsShown = 0;
    std::vector<int> layouts;
    bool layoutSequence = false;
    std::vector<std::string> alerts;
    size_t alertButtons = 0;
    int lastTag = 0;
    std::vector<std::string> loaded;
    size_t pickerSongs = 0;
    int pickers = 0;
    int launchPages = 0;
    std::string songText;
};

class MainScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two stages for the camera tests: EqualizerW0000 has a sequence camera and uses the
        // device's orientation, Plain has no sequence camera. With no stage name saved, the tests
        // expect the behaviour of the first.
        std::ofstream(m_Folder / "catalogue.plist")
            << "<plist><dict><key>Stage Resource</key><dict>"
               "<key>EqualizerW0000</key><dict><key>HasSequenceCamera</key><integer>1</integer><key>IsUseOrientation</key><integer>1</integer></dict>"
               "<key>Plain</key><dict><key>HasSequenceCamera</key><integer>0</integer></dict>"
               "</dict></dict></plist>";
        CResources00Accessor::sharedInstance().loadFromFile(m_Folder / "catalogue.plist");
        // Save data outlives a test within the process. A leftover "introduction done" flag would
        // make the introduction tests start in the normal mode.
        CSaveData::sharedInstance().removeAll();
        main().ResetForTests();
        // The controller holds a plain pointer to this fixture's member, so it is set after the
        // reset and must not be used once the fixture is gone.
        main().setHost(&m_Host);
        m_View = std::make_shared<UIView>(UIRect::Make(0, 0, 320, 480));
        main().setMainView(m_View);
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the shared controller lets go of
        // this test's state while the host and view still exist.
        main().ResetForTests();
        CSaveData::sharedInstance().removeAll();
        CResources00Accessor::sharedInstance().loadFromFile("");
    }
    static CMainViewController& main() { return CMainViewController::sharedInstance(); }
    // Loads the view with the introduction done: the normal masks.
    void LoadDone()
    {
        // Must be stored before viewDidLoad, which starts the introduction, with its narrower
        // gesture mask, when the flag is missing.
        CSaveData::sharedInstance().setSaveData(true, kSaveDataDoneIntroductionKey);
        main().viewDidLoad();
        main().setIsShowTitle(false); // the title sequence has its own tests
        main().viewWillAppear();
    }
    // Returns the messages from index `from` on. Tests take the list's size first and pass it
    // here, which leaves out what loading the view sent. A start beyond the end is clamped and
    // gives an empty list instead of an invalid range.
    std::vector<std::string> Sent(size_t from) const
    {
        const std::vector<std::string>& all = main().lastMessages();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }
    // Builds one sample and hands it over. The scale is fixed at 1.5, which is why pinches read
    // "1.500000", and the second finger lies 40 points right of the first. The sample is local, so
    // a state written back by the controller is lost here; the two-finger test keeps its own
    // sample to see it.
    void Gesture(MainGesture gesture, int state, UIPoint location = {}, UIPoint velocity = {}, int touches = 1)
    {
        CMainGestureSample sample;
        sample.state = state;
        sample.location = location;
        sample.velocity = velocity;
        sample.touches = touches;
        sample.touch[0] = location;
        sample.touch[1] = {location.x + 40, location.y};
        sample.scale = 1.5f;
        sample.pinchVelocity = 2.0f;
        main().handleGesture(gesture, sample);
    }
    // Moves the test's own clock forward and passes the controller the absolute time, not the
    // step. Nothing timed happens between ticks, so fades, delays and updates come out the same on
    // each run.
    void Tick(double seconds)
    {
        m_Now += seconds;
        main().advance(m_Now);
    }

    TemporaryFolder m_Folder;
    RecordingHost m_Host;
    std::shared_ptr<UIView> m_View;
    double m_Now = 0.0;
};

TEST_F(MainScreen, TapsPinchesPansAndLongPressesBecomeTheirMessages)
{
    CSaveData::sharedInstance().setSaveData(std::string_view("Plain"), kSaveDataStageNameKey); // no automatic camera
    LoadDone();
    // Taken after loading, so that the messages sent by the load itself stay out of the
    // comparison.
    const size_t before = main().lastMessages().size();
    Gesture(MainGesture::kTapSingle, kMainGestureEnded, {160, 240});
    Gesture(MainGesture::kTapSingle, kMainGestureEnded, {0, 0});
    Gesture(MainGesture::kTapSingle, kMainGestureBegan, {10, 10}); // only an ended tap counts
    Gesture(MainGesture::kTapDouble, kMainGestureEnded, {160, 240}); // double tap off in the normal mask
    Gesture(MainGesture::kPinch, kMainGestureBegan);
    Gesture(MainGesture::kPinch, kMainGestureEnded);
    // A pan's beginning sends nothing. The first change carries the "Start" text with its
    // velocity, 120 and -30, and later changes go without it.
    Gesture(MainGesture::kPan, kMainGestureBegan, {50, 50}, {}, 1);
    Gesture(MainGesture::kPan, kMainGestureChanged, {60, 50}, {120, -30}, 1);
    Gesture(MainGesture::kPan, kMainGestureChanged, {70, 50}, {80, 0}, 1);
    Gesture(MainGesture::kPan, kMainGestureEnded, {70, 50}, {}, 1);
    Gesture(MainGesture::kLongPress, kMainGestureBegan, {80, 120});
    // A cancelled press must send "End" like a finished one, otherwise the scripts would go on
    // holding it.
    Gesture(MainGesture::kLongPress, kMainGestureCancelled);
    main().motionBegan(1);
    main().motionBegan(2); // not a shake
    EXPECT_EQ(Sent(before), (std::vector<std::string>{
                                "Main-view-Tap-Single:0.500000,0.500000", "Main-view-Tap-Single:0.000000,1.000000",
                                "Main-view-Pinch:Start1.500000", "Main-view-Pinch:End", "Main-view-Pan:Start120.000000,-30.000000,1",
                                "Main-view-Pan:80.000000,0.000000,1", "Main-view-Pan:End", "Main-view-Long-Press:Start0.250000,0.750000",
                                "Main-view-Long-Press:End", "ToolBarItem:ShakeBegan"}));
}

TEST_F(MainScreen, TheIntroductionsMaskLetsOnlyTheSingleTapThrough)
{
    // SetUp emptied the save data, so no "introduction done" flag is found.
    main().viewDidLoad(); // first run: the introduction
    ASSERT_TRUE(main().isIntroduction());
    const size_t before = main().lastMessages().size();
    Gesture(MainGesture::kPinch, kMainGestureBegan);
    Gesture(MainGesture::kPinch, kMainGestureEnded);
    Gesture(MainGesture::kPan, kMainGestureBegan);
    Gesture(MainGesture::kPan, kMainGestureChanged, {}, {100, 0});
    Gesture(MainGesture::kPan, kMainGestureEnded);
    Gesture(MainGesture::kLongPress, kMainGestureBegan);
    main().motionBegan(1);
    EXPECT_TRUE(Sent(before).empty());
    Gesture(MainGesture::kTapSingle, kMainGestureEnded, {160, 240});
    EXPECT_EQ(Sent(before), (std::vector<std::string>{"Main-view-Tap-Single:0.500000,0.500000"}));
    // Opens pan and pinch while the introduction still runs. The end of a pinch is then reported
    // even though its beginning was swallowed by the mask.
    main().setPanAndPinch(true);
    Gesture(MainGesture::kPinch, kMainGestureEnded);
    EXPECT_EQ(Sent(before).back(), "Main-view-Pinch:End");
}

TEST_F(MainScreen, TwoFingerStrokesSwipeFailOrTurnIntoAPan)
{
    CSaveData::sharedInstance().setSaveData(std::string_view("Plain"), kSaveDataStageNameKey);
    LoadDone();
    size_t before = main().lastMessages().size();
    // A fast stroke to the left with both fingers: the swipe alone, then no pinch until it ends.
    CMainGestureSample pan;
    pan.state = kMainGestureBegan;
    pan.touches = 2;
    // Both fingers move 50 points left and stay 50 apart, at 800 points per second. The unchanged
    // distance and the sideways speed make it a swipe, reported at the first finger's starting
    // point, 200,100.
    pan.touch[0] = {200, 100};
    pan.touch[1] = {200, 150};
    main().handleGesture(MainGesture::kPan, pan);
    pan.state = kMainGestureChanged;
    pan.touch[0] = {150, 100};
    pan.touch[1] = {150, 150};
    pan.velocity = {-800, 10};
    main().handleGesture(MainGesture::kPan, pan);
    // The controller takes the sample by reference and writes the new state into it; that is how
    // it ends the recogniser.
    EXPECT_EQ(pan.state, kMainGestureEnded) << "the recogniser is ended";
    // The change and the end that follow a swipe are swallowed. The end also lifts the block, so
    // the next beginning is reported again.
    Gesture(MainGesture::kPinch, kMainGestureChanged);
    Gesture(MainGesture::kPinch, kMainGestureEnded);
    Gesture(MainGesture::kPinch, kMainGestureBegan);
    EXPECT_EQ(Sent(before), (std::vector<std::string>{"Main-view-Swipe-Left:200.000000,100.000000", "Main-view-Pinch:Start1.500000"}));

    // The fingers move apart: the pan fails and says nothing.
    before = main().lastMessages().size();
    pan.state = kMainGestureBegan;
    // The distance grows from 100 to 120 points. That makes the pan fail, although the sample
    // still holds the fast leftward velocity of the stroke before.
    pan.touch[0] = {100, 100};
    pan.touch[1] = {200, 100};
    main().handleGesture(MainGesture::kPan, pan);
    pan.state = kMainGestureChanged;
    pan.touch[0] = {90, 100};
    pan.touch[1] = {210, 100};
    main().handleGesture(MainGesture::kPan, pan);
    EXPECT_EQ(pan.state, kMainGestureFailed);
    EXPECT_TRUE(Sent(before).empty());

    // A vertical stroke: an ordinary pan from the next change on.
    pan.state = kMainGestureBegan;
    // Both fingers go down 40 points and stay 50 apart, so this is neither a swipe nor a spread.
    pan.touch[0] = {100, 100};
    pan.touch[1] = {150, 100};
    main().handleGesture(MainGesture::kPan, pan);
    pan.state = kMainGestureChanged;
    pan.touch[0] = {100, 140};
    pan.touch[1] = {150, 140};
    pan.velocity = {0, 500};
    main().handleGesture(MainGesture::kPan, pan);
    // The same change a second time: the first one merely settled that this is a pan, and this one
    // sends "Start". The last number in the message, 2, is the count of touches.
    main().handleGesture(MainGesture::kPan, pan);
    pan.state = kMainGestureEnded;
    main().handleGesture(MainGesture::kPan, pan);
    // `before` still dates from the failed stroke, which sent nothing, so the list holds the
    // vertical pan alone.
    EXPECT_EQ(Sent(before), (std::vector<std::string>{"Main-view-Pan:Start0.000000,500.000000,2", "Main-view-Pan:End"}));
}

TEST_F(MainScreen, TheTouchFilterKeepsTheBarsTouchesAndAHiddenBarComesBackOnATap)
{
    LoadDone();
    // A view other than the main view stands for a control: touches that land on it are kept from
    // the gestures.
    UIView button(UIRect::Make(0, 0, 10, 10));
    EXPECT_TRUE(main().gestureRecognizerShouldReceiveTouch(MainGesture::kPan, m_View.get()));
    EXPECT_FALSE(main().gestureRecognizerShouldReceiveTouch(MainGesture::kPan, &button));
    // With this tag even the main view's own touches are refused, so the tag is checked besides
    // the view's identity.
    m_View->SetTag(kMainViewIgnoredTagA);
    EXPECT_FALSE(main().gestureRecognizerShouldReceiveTouch(MainGesture::kPan, m_View.get()));
    m_View->SetTag(0);

    // The tap is spent on bringing the bar back. Without that, the scripts would also act on a tap
    // meant for the interface.
    m_Host.barOut = true;
    const size_t before = main().lastMessages().size();
    Gesture(MainGesture::kTapSingle, kMainGestureEnded, {160, 240});
    EXPECT_EQ(m_Host.barsShown, 1);
    EXPECT_TRUE(Sent(before).empty()) << "the tap brought the bar back and said nothing";
}

TEST_F(MainScreen, TheButtonMaskShowsEachControlByItsBit)
{
    // The vector owns the controls and the controller gets plain pointers, registered in the order
    // of MainControl so that the index identifies the control below.
    std::vector<std::unique_ptr<UIView>> controls;
    for (int i = 0; i < kMainControlCount; ++i)
    {
        controls.push_back(std::make_unique<UIView>());
        main().setControl(static_cast<MainControl>(i), controls.back().get());
    }
    main().enableButton(kMainButtonMaskNormal);
    for (int i = 0; i < kMainControlCount; ++i)
    {
        // The normal mask leaves out the movie recording control alone. Hiding and disabling go
        // together: a control without its bit is hidden and takes no touches.
        EXPECT_EQ(controls[i]->IsHidden(), i == kMainControlRecordMovie) << i;
        EXPECT_EQ(controls[i]->IsUserInteractionEnabled(), i != kMainControlRecordMovie) << i;
    }
    // Hides every registered control, including those the mask had just shown.
    main().hideView();
    for (const auto& control : controls)
        EXPECT_TRUE(control->IsHidden());
}

TEST_F(MainScreen, TheRepeatButtonCyclesThreeTwoOneAndTheTransportChangesTheSong)
{
    // Two songs of a library, the second without an artist.
    const std::filesystem::path library = m_Folder / "library";
    std::filesystem::create_directories(library);
    // One second of mono sound at 22050 samples per second, enough for a playable song.
    std::vector<float> samples(22050, 0.1f);
    std::string error;
    ASSERT_TRUE(EncodeAudioFile((library / "1.wav").string(), samples.data(), samples.size(), 22050, 1, error, "First", "Band")) << error;
    ASSERT_TRUE(EncodeAudioFile((library / "2.wav").string(), samples.data(), samples.size(), 22050, 1, error, "Second", "")) << error;
    CMusicPlayer::Setup setup;
    setup.libraryFolder = library.string();
    // The player reads the same clock that Tick moves, so the player and the controller agree on
    // the time.
    setup.clock = [this] { return m_Now; };
    CMusicPlayer player(std::move(setup));
    // The player is a local of this test and the controller keeps a pointer to it, hence the
    // setMusicPlayer(nullptr) at the end, before the player is destroyed.
    main().setMusicPlayer(&player);
    LoadDone();

    std::vector<int> modes;
    for (int press = 0; press < 3; ++press)
    {
        main().repeatButton();
        modes.push_back(player.musicPlayer().repeatMode());
    }
    // Three presses run through the whole cycle, which brings the button's state back to 0.
    EXPECT_EQ(modes, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(main().repeatButtonState(), 0);
    main().setRepeatButtonStateForTests(7);
    main().repeatButton();
    EXPECT_EQ(main().repeatButtonState(), 7) << "a state outside the three is kept";
    EXPECT_EQ(player.musicPlayer().repeatMode(), 1) << "and the mode left alone";

    const size_t before = main().lastMessages().size();
    player.playMusic();
    EXPECT_EQ(main().songText(), "First/Band");
    // A burst of presses clicks once and does every action (the click of a folder of our own).
    ASSERT_TRUE(EncodeAudioFile(m_Folder / "enter.caf", samples.data(), 2205, 22050, 1, error)) << error;
    CAudioManager::sharedInstance().setSoundFolder(m_Folder.Path());
    // The cache is emptied before loading so that the click comes from the folder just set and not
    // from an earlier load.
    CAudioManager::unloadCache();
    CAudioManager::loadCache();
    const int64_t clicks = CAudioManager::sharedInstance().GetPlays();
    // These three presses happen at the same clock time, so they share one click, while the song
    // changes, pauses and resumes as asked.
    main().forwardMusic();
    main().playOrPauseMusic();
    EXPECT_FALSE(main().isPlayButtonSelected()) << "paused";
    main().playOrPauseMusic();
    EXPECT_TRUE(main().isPlayButtonSelected());
    EXPECT_EQ(CAudioManager::sharedInstance().GetPlays(), clicks + 1);
    // After 0.15 s the burst is over and a press clicks again.
    Tick(0.15);
    main().playButtonSE();
    EXPECT_EQ(CAudioManager::sharedInstance().GetPlays(), clicks + 2);
    CAudioManager::unloadCache();
    CAudioManager::sharedInstance().setSoundFolder("");
    EXPECT_EQ(main().currentTitle(), "Second");
    EXPECT_EQ(main().songText(), "Second");
    // Starting sends StartMusic and skipping sends ChangeMusic; the pause and the resume send
    // nothing.
    EXPECT_EQ(Sent(before), (std::vector<std::string>{"ToolBarItem:StartMusic", "ToolBarItem:ChangeMusic"}));

    int32_t length = -1;
    char* buffer = nullptr;
    // The block is returned and also stored through the first argument, so there is one block to
    // free, with FreeIntPtr. Each text ends in a zero byte: "Second" takes 6 + 1 = 7 bytes.
    char* titles = GetTitleAndArtist(&buffer, &length);
    EXPECT_EQ(titles, buffer);
    EXPECT_EQ(std::string(titles, length), std::string("Second\0", 7)) << "no artist: the title alone";
    FreeIntPtr(titles);

    // The picker lists the library; what is picked plays.
    main().artworkButton();
    EXPECT_EQ(m_Host.pickers, 0) << "opened through the main queue";
    // A step of zero seconds runs what is waiting in the main queue without moving the clock.
    Tick(0.0);
    EXPECT_EQ(m_Host.pickers, 1);
    EXPECT_EQ(m_Host.pickerSongs, 2u);
    main().openMediaPicker();
    EXPECT_EQ(m_Host.pickers, 1) << "open already";
    // Picking closes the picker by itself and starts the picked song, here the first of the
    // library.
    main().mediaPickerDidPickMediaItems({player.library().songsQuery()[0]});
    EXPECT_FALSE(main().isMediaPickerShown());
    EXPECT_EQ(main().currentTitle(), "First");
    main().setMusicPlayer(nullptr);
}

TEST_F(MainScreen, ThePickerOverAnEmptyFolderOffersNothingAndPicksNothing)
{
    const std::filesystem::path empty = m_Folder / "empty";
    std::filesystem::create_directories(empty);
    CMusicPlayer::Setup setup;
    setup.libraryFolder = empty.string();
    CMusicPlayer player(std::move(setup));
    main().setMusicPlayer(&player);
    // Called directly, the picker opens at once, unlike the artwork button, which goes through the
    // queue.
    main().openMediaPicker();
    EXPECT_EQ(m_Host.pickerSongs, 0u);
    // An empty choice must still close the picker, or the next attempt to open it would be
    // refused.
    main().mediaPickerDidPickMediaItems({});
    EXPECT_FALSE(main().isMediaPickerShown());
    EXPECT_FALSE(main().closeMediaPicker()) << "closed already";
    main().setMusicPlayer(nullptr);
}

TEST(MainScreenTexts, TitleAndArtistAndTheSongLine)
{
    CMainViewController& main = CMainViewController::sharedInstance();
    // This test has no fixture, so it resets the shared controller itself, here and at the end;
    // otherwise the item set below would reach later tests.
    main.ResetForTests();
    MediaItem item;
    item.title = "A";
    item.artist = "B";
    item.genre = "C";
    main.setInformationViewWithItem(&item);
    int32_t length = -1;
    char* buffer = nullptr;
    char* titles = GetTitleAndArtist(&buffer, &length);
    // Title and artist, each with its zero byte: "A", 0, "B", 0 makes 4 bytes. The genre is not
    // part of the list.
    ASSERT_EQ(length, 4);
    EXPECT_EQ(std::vector<unsigned char>(titles, titles + 4), (std::vector<unsigned char>{0x41, 0x00, 0x42, 0x00}));
    FreeIntPtr(titles);
    main.setInformationViewWithItem(nullptr);
    // The pointer for the buffer may be null. The returned block is handed to FreeIntPtr even when
    // the length is 0.
    titles = GetTitleAndArtist(nullptr, &length);
    EXPECT_EQ(length, 0) << "no title: an empty list";
    FreeIntPtr(titles);

    // Parts are joined with a slash and empty ones are skipped along with their slash: "A", no
    // artist and "C" give "A/C", and an artist alone gives "B" without a leading slash. The flag
    // decides whether the genre takes part.
    struct Case
    {
        const char *title, *artist, *genre;
        bool genreShown;
        const char* line;
    } cases[] = {{"A", "B", "C", true, "A/B/C"}, {"A", "B", "C", false, "A/B"}, {"A", "", "C", true, "A/C"},
                 {"A", "", "C", false, "A"},     {"", "", "", true, ""},        {"", "B", "", true, "B"}};
    for (const Case& c : cases)
        EXPECT_EQ(CMainViewController::songLine(c.title, c.artist, c.genre, c.genreShown), c.line) << c.title << c.artist << c.genre;
    main.ResetForTests();
}

TEST(MainScreenTexts, ScreenClassesAndTheTipsTable)
{
    // Long side by short side, 1.5 (320x480) and 1.6 (600x960) count as the short class, while
    // 1.33 (768x1024) and 1.775 (320x568) do not. Turning the screen to 480x320 changes nothing.
    struct Screen
    {
        float width, height;
        bool short35;
    } screens[] = {{320, 480, true}, {480, 320, true}, {320, 568, false}, {768, 1024, false}, {600, 960, true}};
    for (const Screen& s : screens)
        EXPECT_EQ(CMainViewController::is3_5InchScreen(s.width, s.height), s.short35) << s.width << "x" << s.height;
    // Kinds 1 to 5 have an interface file. The others, including a negative kind, give an empty
    // text and not null, so callers can compare the result directly.
    const char* const tips[] = {"", "TipsShake", "Tips2Swipe", "TipsLongPressOut", "TipsLongPressIn", "TipsUnlockCharacter", "", ""};
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_STREQ(MainTipsFileName(kind), tips[kind]) << kind;
    EXPECT_STREQ(MainTipsFileName(-1), "");
    CMainViewController& main = CMainViewController::sharedInstance();
    // 26 is 2 + 8 + 16, in UIKit's mask portrait and both landscape orientations; upside down, 4,
    // is left out.
    EXPECT_EQ(main.supportedInterfaceOrientations(), 26u);
    EXPECT_TRUE(main.prefersStatusBarHidden());
}

TEST_F(MainScreen, TipsBalloonsFadeAndSlideOnceAndAnUnknownKindDoesNothing)
{
    LoadDone();
    DisplayDiscriptionTips(3, 1, 0);
    UIView* balloon = main().getDiscriptionTipsView(3);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->GetTag(), 3);
    EXPECT_FALSE(balloon->IsHidden());
    // The balloon is added fully transparent and visible, and the fade then raises its alpha to
    // 0.99 within half a second.
    EXPECT_FLOAT_EQ(balloon->GetAlpha(), 0.0f);
    Tick(0.25);
    DisplayDiscriptionTips(3, 1, 0); // shown already: no second fade
    Tick(0.25);
    // Had the second call restarted the fade at 0.25 s, the balloon would be just halfway through
    // here and below 0.99.
    EXPECT_FLOAT_EQ(balloon->GetAlpha(), 0.99f);
    EXPECT_EQ(main().getShownDiscriptionTips(), 3);

    // A tap hides it with a fade; it then counts as not shown.
    Gesture(MainGesture::kTapSingle, kMainGestureEnded, {160, 240});
    Tick(0.7);
    EXPECT_TRUE(balloon->IsHidden());
    EXPECT_EQ(main().getShownDiscriptionTips(), kMainNoTipsShown);

    // Balloon 2 comes in from the right edge and a tap slides it out to the right.
    DisplayDiscriptionTips(2, 1, 2);
    UIView* swipe = main().getDiscriptionTipsView(2);
    ASSERT_NE(swipe, nullptr);
    // The centre starts half the balloon's width beyond the right edge, 320 + 50 = 370, so none of
    // it shows before it slides to the middle at 160.
    EXPECT_FLOAT_EQ(swipe->GetCenter().x, 320 + 50);
    Tick(0.5);
    EXPECT_FLOAT_EQ(swipe->GetCenter().x, 160);
    const size_t before = main().lastMessages().size();
    Gesture(MainGesture::kTapSingle, kMainGestureEnded, {160, 240});
    // Halfway through the 0.7 s slide the balloon must be clearly on its way to the right and not
    // merely fading in place.
    Tick(0.35);
    EXPECT_GT(swipe->GetCenter().x, 160 + 100);
    Tick(0.35);
    EXPECT_TRUE(swipe->IsHidden());
    EXPECT_FLOAT_EQ(swipe->GetCenter().x, 160) << "put back at its centre";
    // A tap that dismisses a balloon is used up by it and does not reach the scripts.
    EXPECT_TRUE(Sent(before).empty());

    const size_t views = m_View->GetSubviews().size();
    for (int kind : {0, 7, -3, 5}) // 5: its interface file is missing
        DisplayDiscriptionTips(kind, 1, 0);
    // Kinds 0, 7 and -3 have no file name, and for kind 5 the host returns null. In both cases
    // nothing may be added to the view.
    EXPECT_EQ(m_View->GetSubviews().size(), views);
    EXPECT_TRUE(m_Host.alerts.empty());

    // Kind 6: the data-provision question, no balloon.
    DisplayDiscriptionTips(6, 1, 0);
    ASSERT_EQ(m_Host.alerts.size(), 1u);
    EXPECT_EQ(m_Host.alertButtons, 2u);
    // The tag is derived from the alert's name, so the answer can be matched to its question
    // without a stored reference.
    EXPECT_EQ(m_Host.lastTag, MainAlertTag("Confirm to provide data"));
    EXPECT_EQ(main().getShownDiscriptionTips(), kMainNoTipsShown);
    // Button 2 is the last of the two offered beside the cancel button and means yes: it stores
    // the consent and also that the question was answered.
    main().alertClicked(m_Host.lastTag, 2);
    EXPECT_TRUE(CSaveData::sharedInstance().getSaveDataBoolForKey(kSaveDataProvideInformationKey));
    EXPECT_TRUE(CSaveData::sharedInstance().getSaveDataBoolForKey(kSaveDataDoneConfirmationKey));
    Tick(0.5);
    EXPECT_EQ(main().lastMessages().back(), "Confirmation-view-Done:YES");
}

TEST_F(MainScreen, TheIntroductionWalksThreePagesThenStartsTheMainScreen)
{
    main().viewDidLoad();
    main().setIsShowTitle(false);
    main().viewWillAppear();
    EXPECT_FALSE(main().isStartMain()) << "the introduction runs";
    // Page 0 opens the tutorial. Page 5 is ignored, which the list of loaded files below confirms
    // with its three names.
    ShowDiscription(0);
    ShowDiscription(5); // no such page
    EXPECT_TRUE(main().isShownDiscription1stPage());
    const size_t before = main().lastMessages().size();
    for (int tap = 0; tap < 3; ++tap)
    {
        Gesture(MainGesture::kTapSingle, kMainGestureEnded, {160, 240});
        // Gives the change of page time to finish before the next tap. The half second after the
        // third tap also counts towards the launch page's delay.
        Tick(0.5);
    }
    EXPECT_EQ(m_Host.loaded, (std::vector<std::string>{"Tutorial001_i4S", "Tutorial002_i4S", "Tutorial003_i4S"})) << "a 3.5-inch screen";
    EXPECT_EQ(m_View->ViewWithTag(kTutorialPageTag), nullptr) << "the last page closed";
    EXPECT_TRUE(m_View->GetSubviews().empty());
    EXPECT_FALSE(main().isIntroduction());
    EXPECT_TRUE(main().isStartMain());
    EXPECT_TRUE(CSaveData::sharedInstance().getSaveDataBoolForKey(kSaveDataDoneIntroductionKey));
    // The three taps turned pages and sent no tap messages; the one message is the trigger that
    // marks the end of the introduction.
    EXPECT_EQ(Sent(before), (std::vector<std::string>{"Introduction-set-trigger:YES"}));
    // The end of the introduction also switches from its narrow gesture mask to the normal one.
    EXPECT_TRUE(main().isGestureEnabled(MainGesture::kPinch));
    EXPECT_EQ(m_Host.launchPages, 0);
    // Half a second had passed since the last tap, so this step reaches 1.5 s.
    Tick(1.0);
    EXPECT_EQ(m_Host.launchPages, 1) << "1.5 s after the end";
    // A repeated call must not open the page again, however long the clock runs on.
    CompleteAppearance();
    Tick(1.0);
    EXPECT_EQ(m_Host.launchPages, 1) << "once per process";
}

TEST_F(MainScreen, TheCameraButtonAndTheAutomaticCameraFollowTheStage)
{
    // A stage without a sequence camera: always index 1, pinches say nothing of the camera.
    CSaveData::sharedInstance().setSaveData(std::string_view("Plain"), kSaveDataStageNameKey);
    LoadDone();
    EXPECT_EQ(main().cameraButtonIndex(), 1);
    main().onCameraButton();
    EXPECT_EQ(main().cameraButtonIndex(), 1);
    // The message says 0 although the index stays at 1: without a sequence camera there is no
    // other layout to change to, but the press is still reported.
    EXPECT_EQ(main().lastMessages().back(), "Main-view-Camera-Button:0");
    size_t before = main().lastMessages().size();
    Gesture(MainGesture::kPinch, kMainGestureBegan);
    EXPECT_EQ(Sent(before), (std::vector<std::string>{"Main-view-Pinch:Start1.500000"}));

    // The default stage has one: the view loads with index 0; a pinch takes the camera over.
    main().ResetForTests();
    main().setHost(&m_Host);
    main().setMainView(m_View);
    CSaveData::sharedInstance().removeSaveDataForKey(kSaveDataStageNameKey);
    m_Host.layouts.clear();
    LoadDone();
    EXPECT_EQ(main().cameraButtonIndex(), 0);
    before = main().lastMessages().size();
    Gesture(MainGesture::kPinch, kMainGestureBegan);
    Gesture(MainGesture::kPinch, kMainGestureChanged);
    // The camera message comes before the pinch, so the scripts have left the automatic camera
    // when the pinch arrives. It is sent once; the later change sends the pinch alone.
    EXPECT_EQ(Sent(before), (std::vector<std::string>{"Main-view-Camera-Button:1", "Main-view-Pinch:Start1.500000", "Main-view-Pinch:1.500000"}));
    EXPECT_EQ(CSaveData::sharedInstance().getSaveDataIntegerForKey(kSaveDataCameraKey), 1);
    main().onCameraButton();
    main().onCameraButton(); // index 0 already: the message again, no new layout
    // 0 from loading, 1 from the pinch, 0 from the first press. The second press finds index 0 in
    // place and adds no layout.
    EXPECT_EQ(m_Host.layouts, (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(m_Host.layoutSequence);
    EXPECT_EQ(main().lastMessages().back(), "Main-view-Camera-Button:0");

    // The stage uses the device's orientation.
    before = main().lastMessages().size();
    for (int orientation : {1, 2, 3, 4, 5})
        main().deviceRotated(orientation);
    // Orientation 1 gives 0 degrees, 3 gives 90 and 4 gives 270. Upside down, 2, and face up, 5,
    // send nothing.
    EXPECT_EQ(Sent(before), (std::vector<std::string>{"Main-view-Device-Rotated:0", "Main-view-Device-Rotated:90", "Main-view-Device-Rotated:270"}));
}

TEST_F(MainScreen, TheCameraPermissionIsAnsweredOnTheNextTurn)
{
    // The webcam mode is granted at start (the default of the authorisation setting).
    EXPECT_EQ(AuthorizationStatusForCameraDevice(), 3);
    RequestAccessForCameraDevice();
    // The request returns before there is an answer. A caller has to poll this flag and read the
    // granted value once it is 1.
    EXPECT_EQ(IsDoneRequestAccessForCameraDevice(), 0) << "not before the answer is taken";
    Tick(0.02);
    EXPECT_EQ(IsDoneRequestAccessForCameraDevice(), 1);
    EXPECT_EQ(IsGrantedCameraDevice(), 1);
    ShowAskPermissionForCameraDevice();
    ASSERT_EQ(m_Host.alerts.size(), 1u);
    EXPECT_EQ(m_Host.alertButtons, 0u);
    EXPECT_EQ(m_Host.lastTag, MainAlertTag("Ask Permission For Camera Device"));
}

TEST_F(MainScreen, ThePeriodicUpdateRunsEveryTwoHundredthsOfTheEngineClock)
{
    LoadDone();
    main().viewDidAppear();
    const int64_t start = main().updates();
    // Ten steps of 0.01 s make 0.1 s, which holds five periods of 0.02 s.
    for (int frame = 0; frame < 10; ++frame)
        Tick(0.01);
    EXPECT_EQ(main().updates() - start, 5);
    Tick(10.0); // a long stall runs a few updates, not five hundred
    // Ten seconds would hold 500 periods. The limit of 12 leaves room for at most 7 beyond the
    // five already run, so a stall is dropped instead of caught up in one long frame.
    EXPECT_LE(main().updates() - start, 12);
    main().viewWillDisappear();
    const int64_t stopped = main().updates();
    // Another 0.1 s would bring five more updates if the timer were still running.
    Tick(0.1);
    EXPECT_EQ(main().updates(), stopped);
    EXPECT_FALSE(main().shouldAutorotate()) << "rotation locked while covered";
}
} // namespace
