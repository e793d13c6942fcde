// Screen capture and sharing, the capture and posting controls and the movie countdown: photos of
// the frame upright with the logo and the song texts, the save queue's failures, posts in the
// outbox, the buttons' timing and states, and movies checked with ffprobe.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/MainButtons.h"
#include "App/Main/MainViewController.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Services/Outbox.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace
{
// A pixel without its alpha, with the comparison and the printing that the EXPECT macros need.
struct CaptureColour
{
    uint8_t r, g, b;
    bool operator==(const CaptureColour&) const = default;
};
// The casts make the channels print as numbers; a uint8_t would go out as a character.
std::ostream& operator<<(std::ostream& out, const CaptureColour& c) { return out << int(c.r) << "," << int(c.g) << "," << int(c.b); }

// Colour components run from 0 to 1, as cairo takes them.
void CaptureWriteSolidPNG(const fs::path& path, int width, int height, double r, double g, double b)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

// Width and height are pixels; at scale 2 an image of 40 × 40 pixels measures 20 × 20 points.
std::shared_ptr<UIImage> CaptureSolidImage(int width, int height, double r, double g, double b, float scale = 1.0f)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    return UIImage::ImageWithSurface(surface, scale);
}

// One save the fake photo library was handed.
struct CaptureSavedPhoto
{
    std::string path;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Counts from the top-left corner, four bytes a pixel in rows without padding; x and y must
    // lie inside the photo, nothing checks them.
    CaptureColour At(int x, int y) const
    {
        const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2]};
    }
};

// Runs the process-wide main screen, save data and capture services against a temporary folder and
// fakes. SetUp notes the bundle path and the screen before it changes them, and TearDown puts them
// back, so that no test sees another's state.
class Capture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousBundle = GetMainBundle().GetPath();
        fs::create_directories(m_Root / "bundle");
        // The logo: 20 × 10 red.
        CaptureWriteSolidPNG(m_Root / "bundle/LogoColor.png", 20, 10, 1, 0, 0);
        // The name holds a line break on purpose: the post test expects it to be removed from the
        // text.
        std::ofstream(m_Root / "catalogue.plist") << "<plist><dict><key>Character Resource</key><dict><key>Character0000</key><dict>"
                                                      "<key>Name</key><string>Al\npaca</string></dict></dict></dict></plist>";
        CResources00Accessor::sharedInstance().loadFromFile(m_Root / "catalogue.plist");
        SetMainBundlePath((m_Root / "bundle").string());
        CSaveData::sharedInstance().removeAll();
        SetOutboxFolder((m_Root / "outbox").string());
        CScreenCapture::setPhotosFolder((m_Root / "Photos").string());
        CMovieRecorder::setMoviesFolder((m_Root / "Photos").string());
        // A copy of the whole screen, taken before SetScreen changes its bounds and scale.
        m_Screen = GetMainScreen();
        SetScreen(64, 48, 1.0f);
        // The controller is a singleton and still carries what an earlier test did to it.
        main().ResetForTests();
        main().setHost(&m_Host);
        CScreenCaptureServices services;
        // Stands in for reading the rendered frame back. Each pixel tells where and when it was
        // read: red is twice the frame number and green three times the column, so (5, 5) of the
        // first frame is 0, 15, 200.
        services.readFrame = [this](std::vector<uint8_t>& rgba, int& width, int& height) {
            width = m_FrameWidth;
            height = m_FrameHeight;
            rgba.assign(static_cast<size_t>(width) * height * 4, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
                    // Rows bottom-up: the first row read is the screen's bottom one, green.
                    const bool bottom = y == 0;
                    // Red stays distinct for the first 128 frames, more than one recording reads;
                    // green wraps from column 86 on, which matters only on wide test screens.
                    p[0] = static_cast<uint8_t>(m_FrameNumber * 2);
                    p[1] = bottom ? 255 : static_cast<uint8_t>(x * 3);
                    p[2] = bottom ? 0 : 200;
                    p[3] = 0; // the alpha of the frame is ignored
                }
            ++m_FrameNumber;
            // The pixels are filled in either way; only this answer makes a read fail.
            return m_FrameReadable;
        };
        services.saveImage = [this](const std::string& path, int width, int height, const std::function<void(uint8_t*)>& fill,
                                    std::function<void(bool, const std::string&)> completion) {
            // The photo is noted before the result is known, so a failing save appears in m_Saved
            // as well.
            m_Saved.push_back({path, width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)});
            fill(m_Saved.back().rgba.data());
            // Called at once rather than from a queue, so a test can check the outcome on the line
            // after the capture.
            completion(m_SaveWorks, m_SaveWorks ? "" : "permission denied");
        };
        CScreenCapture::setServices(services);
    }
    void TearDown() override
    {
        // The controller holds plain pointers to the buttons and the host, so it lets go of them
        // while the fixture still owns them.
        main().ResetForTests();
        // The service lambdas captured this fixture and must not outlive it.
        CScreenCapture::setServices({});
        CScreenCapture::setPhotosFolder("");
        CMovieRecorder::setMoviesFolder("");
        SetOutboxFolder("");
        GetMainScreen() = m_Screen;
        SetMainBundlePath(m_PreviousBundle);
        CSaveData::sharedInstance().removeAll();
        CResources00Accessor::sharedInstance().loadFromFile("");
    }
    // Bounds are in points and the frame in pixels: 160 × 120 at scale 2 makes frames of 320 ×
    // 240.
    void SetScreen(float width, float height, float scale)
    {
        GetMainScreen().bounds = UIRect::Make(0, 0, width, height);
        GetMainScreen().scale = scale;
        m_FrameWidth = static_cast<int>(width * scale);
        m_FrameHeight = static_cast<int>(height * scale);
    }
    // The screen loaded with its post buttons and preview in a main view, the title over.
    void LoadScreen()
    {
        m_View = std::make_shared<UIView>(UIRect::Make(0, 0, 64, 48));
        // The role is both the enum value and the column: role 2 sits at x = 20. The row at y = 30
        // with height 6 gives the centre of 33 that the animation test expects.
        for (int role = 0; role < kMainCaptureViewCount; ++role)
        {
            // The conversion in the second branch gives both sides of the conditional one type.
            auto button = role == kMainCapturePreview ? std::make_shared<UIButton>(UIRect::Make(30, 0, 20, 20))
                                                      : std::shared_ptr<UIButton>(std::make_shared<CAnimationButton>());
            if (role != kMainCapturePreview)
                button->SetFrame(UIRect::Make(static_cast<float>(role * 10), 30, 8, 6));
            // Hidden from the start, so a button seen later was shown by the controller.
            button->SetHidden(true);
            m_View->AddSubview(button);
            // Only a plain pointer is registered; the parent view keeps the button alive.
            main().setCaptureView(static_cast<MainCaptureView>(role), button.get());
        }
        m_Screenshot = std::make_shared<UIButton>(UIRect::Make(50, 40, 10, 8));
        m_View->AddSubview(m_Screenshot);
        main().setControl(kMainControlScreenshot, m_Screenshot.get());
        // All controls are registered before viewDidLoad, so the controller finds them when it
        // sets itself up.
        main().setMainView(m_View);
        main().viewDidLoad();
        main().setIsShowTitle(false);
        main().viewWillAppear();
    }
    // One presented frame at the screen's clock.
    void Frame(double seconds)
    {
        // advance() takes the time since the start, not a step, so the steps are summed here.
        m_Now += seconds;
        main().advance(m_Now);
        // The capture runs after the advance, as a frame is read only once it has been drawn; a
        // request is used up by the first frame that sees it.
        if (ConsumeScreenCaptureRequest())
            PerformScreenCapture();
    }
    // Keeps each alert as "message|cancel" for comparison in one string, and the opened addresses
    // in order.
    class Host : public CMainScreenHost
    {
    public:
        void showAlert(const std::string& message, const std::string& cancel, const std::vector<std::string>&, int) override
        {
            alerts.push_back(message + "|" + cancel);
        }
        void openURL(const std::string& url) override { opened.push_back(url); }
        std::vector<std::string> alerts;
        std::vector<std::string> opened;
    };
    static CMainViewController& main() { return CMainViewController::sharedInstance(); }

    // Declared before m_Root, which is initialised from it; members are initialised in the order
    // of declaration.
    TemporaryFolder m_Folder;
    fs::path m_Root = m_Folder.Path();
    std::string m_PreviousBundle;
    UIScreen m_Screen;
    Host m_Host;
    std::shared_ptr<UIView> m_View;
    std::shared_ptr<UIButton> m_Screenshot;
    std::vector<CaptureSavedPhoto> m_Saved;
    bool m_SaveWorks = true;
    bool m_FrameReadable = true;
    int m_FrameWidth = 64, m_FrameHeight = 48;
    int m_FrameNumber = 0;
    double m_Now = 0.0;
};

TEST_F(Capture, APhotoIsTheFrameUprightWithTheLogoAtTenTenAndLandscapeSwapsItsSize)
{
    fs::create_directories(m_Root / "Photos");
    // Only the file's name matters for the numbering, so it need not be an image.
    std::ofstream(m_Root / "Photos/capture-0007.png") << "an earlier run's";
    CScreenCapture capture;
    // No artwork and no label, which leaves the logo as the only thing drawn over the frame.
    capture.capture(nullptr, nullptr, false);
    ASSERT_EQ(m_Saved.size(), 1u);
    const CaptureSavedPhoto& photo = m_Saved[0];
    EXPECT_EQ(photo.path, (m_Root / "Photos/capture-0008.png").string()) << "numbered on from the library's highest";
    ASSERT_EQ(photo.width, 64);
    ASSERT_EQ(photo.height, 48);
    EXPECT_EQ(photo.At(5, 5), (CaptureColour{0, 15, 200})) << "the frame around the logo";
    EXPECT_EQ(photo.At(10, 10), (CaptureColour{255, 0, 0})) << "the logo's top-left corner";
    // The 20 × 10 logo placed at (10, 10) covers columns 10 to 29 and rows 10 to 19, so this is
    // its last pixel and (30, 20) is outside.
    EXPECT_EQ(photo.At(29, 19), (CaptureColour{255, 0, 0}));
    EXPECT_EQ(photo.At(30, 20), (CaptureColour{0, 90, 200})) << "past the logo's natural size";
    // Row 0 as read becomes row 48 - 1 - 0 = 47 of the photo. Without the flip green would be in
    // the top row, which the next line rules out.
    EXPECT_EQ(photo.At(40, 47), (CaptureColour{0, 255, 0})) << "the frame's first row read comes out at the bottom";
    EXPECT_EQ(photo.At(40, 0), (CaptureColour{0, 120, 200}));
    EXPECT_EQ(capture.photosSaved(), 1);

    // Orientation 3 together with the last argument true makes the 64 × 48 frame a photo of 48 ×
    // 64.
    capture.interfaceOrientation = [] { return 3; };
    capture.capture(nullptr, nullptr, true);
    ASSERT_EQ(m_Saved.size(), 2u);
    EXPECT_EQ(m_Saved[1].width, 48);
    EXPECT_EQ(m_Saved[1].height, 64);
    // The fake library writes no file, so capture-0008.png is not on disk; the number moves on
    // without it.
    EXPECT_EQ(m_Saved[1].path, (m_Root / "Photos/capture-0009.png").string());
}

TEST_F(Capture, AtScaleTwoTheArtworkSitsEightPointsAboveTheInformationAndTenFromTheRight)
{
    SetScreen(160, 120, 2.0f);
    CLabelWithBlurShadow label(UIRect::Make(0, 0, 150, 20));
    label.SetText("Song - Artist");
    // The offset the label's capture returns (10 plus its text's height).
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 240);
    cairo_t* cr = cairo_create(scratch);
    // Drawn on a scratch surface only to learn the offset, as the text's height depends on the
    // font and cannot be written down here.
    const float offset = label.capture(2.0f, {160, 120}, 10.0f, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // Makes sure that the text has a height; with none, the artwork check would say nothing about
    // the label.
    ASSERT_GT(offset, 10.0f);

    CScreenCapture capture;
    capture.capture(CaptureSolidImage(40, 40, 1, 0, 1, 2.0f), &label, false); // 20 × 20 points of magenta
    ASSERT_EQ(m_Saved.size(), 1u);
    const CaptureSavedPhoto& photo = m_Saved[0];
    ASSERT_EQ(photo.width, 320);
    const int right = (160 - 10) * 2;                                  // the artwork's right edge in pixels
    // With an offset of 25, for example, this is (120 - 8 - 25) × 2 = 174. The half rounds to the
    // nearest pixel instead of cutting down.
    const int bottom = static_cast<int>((120 - 8 - offset) * 2 + 0.5); // its bottom
    // The frame's blue is 200 or 0, never 255, so no background pixel can pass for the artwork.
    const CaptureColour magenta {255, 0, 255};
    EXPECT_EQ(photo.At(right - 1, bottom - 1), magenta);
    // 20 points at scale 2 are 40 pixels, so this is the artwork's top-left pixel: column 300 - 40
    // = 260.
    EXPECT_EQ(photo.At(right - 40, bottom - 40), magenta);
    // right and bottom are one past the artwork; these two checks catch a shift by a single pixel.
    EXPECT_NE(photo.At(right, bottom - 1), magenta);
    EXPECT_NE(photo.At(right - 1, bottom), magenta);
}

TEST_F(Capture, FailedSavesShowOneAlertForTheLifeOfTheCaptureObject)
{
    LoadScreen();
    m_SaveWorks = false;
    // The main screen's own capture object is used here, since its alerts reach m_Host.
    CScreenCapture& capture = main().screenCaptureObject();
    capture.capture(nullptr, nullptr, false);
    capture.capture(nullptr, nullptr, false);
    EXPECT_EQ(capture.saveFailures(), 2);
    EXPECT_TRUE(capture.isShownPrivacyWarning());
    // Two failures and one alert: the warning flag, once set, silences the later ones.
    EXPECT_EQ(m_Host.alerts, (std::vector<std::string>{"Could not save the screen shot|OK"}));
    // Without a writer at all the save fails the same way, silently now.
    CScreenCapture::setServices({m_FrameReadable ? CScreenCapture::services().readFrame : nullptr, nullptr});
    // No writer is installed now, so the failure has to be counted by the capture object itself,
    // with no completion call from the fake.
    capture.capture(nullptr, nullptr, false);
    EXPECT_EQ(capture.saveFailures(), 3);
    EXPECT_EQ(m_Host.alerts.size(), 1u);
}

TEST_F(Capture, PostsLeaveOneRequestEachAndTheContestTextTakesTheNameEverywhere)
{
    LoadScreen();
    CScreenCapture& capture = main().screenCaptureObject();
    // A photo comes first because the post carries the path of the last one.
    capture.capture(nullptr, nullptr, false);
    main().setSpecailMark(2);
    main().postTwitter();
    std::vector<fs::path> posts;
    for (const auto& entry : fs::directory_iterator(m_Root / "outbox"))
        posts.push_back(entry.path());
    // Exactly one file shows that the post was written once and that nothing else lands in the
    // outbox.
    ASSERT_EQ(posts.size(), 1u);
    std::ifstream file(posts[0]);
    const nlohmann::json post = nlohmann::json::parse(file);
    EXPECT_EQ(post["service"], "twitter");
    EXPECT_EQ(post["body"]["text"], " #Miravo #Alpaca\u2B50 ") << "the name's line break is gone, the mark appended";
    EXPECT_EQ(post["body"]["picture"], m_Saved.back().path);

    struct Case
    {
        const char* hashtag;
        const char* posted; // null: no post
    };
    // A text is posted only if it begins with "#", and each placeholder in it is replaced. The
    // third case has a placeholder but no "#", so it must not go out.
    const Case cases[] = {{"#Dance $(CHARNAME) and $(CHARNAME)", "#Dance Alpaca and Alpaca"},
                          {"#Plain", "#Plain"},
                          {"Dance $(CHARNAME)", nullptr},
                          {"", nullptr}};
    main().setSpecailMark(7); // no such mark: the name alone
    for (const Case& c : cases)
    {
        capture.setHashtag(c.hashtag);
        capture.setThanksText("Thanks!");
        capture.setThanksButton("Close");
        // Compared as differences, since the post above and the earlier cases have already left
        // their counts.
        const int before = capture.posts();
        const size_t alerts = m_Host.alerts.size();
        main().applyContest();
        EXPECT_EQ(capture.posts(), before + (c.posted != nullptr ? 1 : 0)) << c.hashtag;
        // Without a new post, lastPostPath() would not belong to this case.
        if (c.posted == nullptr)
            continue;
        std::ifstream last(capture.lastPostPath());
        EXPECT_EQ(nlohmann::json::parse(last)["body"]["text"], c.posted);
        EXPECT_EQ(m_Host.alerts.size(), alerts + 1) << "a done post is thanked for";
        EXPECT_EQ(m_Host.alerts.back(), "Thanks!|Close");
    }
    // A post that cannot be written is a cancelled sheet: no thanks.
    capture.setHashtag("#Plain");
    // A folder cannot be made below a regular file, so writing the post fails whatever rights the
    // test runs with.
    std::ofstream(m_Root / "nofolder") << "a file";
    SetOutboxFolder((m_Root / "nofolder/outbox").string());
    const size_t alerts = m_Host.alerts.size();
    main().applyContest();
    EXPECT_EQ(m_Host.alerts.size(), alerts);
}

TEST_F(Capture, TheShutterRestsHalfASecondAndThePostButtonsFlyOutAndBack)
{
    LoadScreen();
    // Two presses before any frame is presented: the count of 1 below shows that the second was
    // dropped and not merely delayed.
    main().screenCapture();
    main().screenCapture(); // resting: ignored
    Frame(0.02);
    EXPECT_EQ(main().screenCaptureObject().photosTaken(), 1);
    EXPECT_FALSE(main().isScreenShot()) << "the request lives for one presented frame";
    EXPECT_TRUE(main().isShownSaveOrPostButtons());
    EXPECT_FALSE(main().captureView(kMainCapturePostTwitter)->IsHidden());
    EXPECT_TRUE(main().captureView(kMainCaptureApplyContest)->IsHidden()) << "no contest entry";
    // The end of the flight is tied to one button, the last to move; without a contest entry it is
    // this one.
    EXPECT_EQ(main().lastAnimatedPostButton(), main().captureView(kMainCapturePostFacebook));
    EXPECT_TRUE(main().isAnimateSaveOrPostButtons());
    ASSERT_NE(main().previewImage(), nullptr);
    EXPECT_EQ(main().previewImage()->GetSize(), CMainViewController::previewSize(main().is3_5Inch(), 1));
    EXPECT_EQ(main().captureView(kMainCapturePreview)->GetBounds().size, main().previewImage()->GetSize()) << "the button takes its size";
    // Half a second in 1/60 s steps, 0.52 s with the frame before: long enough for the flight to
    // end and for the shutter to accept the next press.
    for (int i = 0; i < 30; ++i)
        Frame(1.0 / 60);
    EXPECT_FALSE(main().isAnimateSaveOrPostButtons()) << "the Facebook button's stop ends the animation";
    // Laid out at y = 30 with height 6, so the centre belongs at 30 + 3 = 33.
    EXPECT_FLOAT_EQ(main().captureView(kMainCapturePostTwitter)->GetCenter().y, 33.0f) << "back at its laid-out place";

    // A press while the buttons are out takes a new picture; they stay out.
    main().screenCapture();
    Frame(0.02);
    EXPECT_EQ(main().screenCaptureObject().photosTaken(), 2);
    EXPECT_TRUE(main().isShownSaveOrPostButtons());

    // A tap elsewhere closes them; a press during their closing takes no picture.
    EXPECT_FALSE(main().gestureRecognizerShouldReceiveTouch(MainGesture::kTapSingle, m_View.get()));
    // Asking whether the tap may be received is itself what closes the buttons; the refusal means
    // that the tap does nothing more.
    EXPECT_FALSE(main().isShownSaveOrPostButtons());
    // 0.2 s in all, which is still within the closing animation.
    for (int i = 0; i < 20; ++i)
        Frame(0.01);
    // Stops the test if the closing is already over, because the refused press below would then
    // prove nothing.
    ASSERT_TRUE(main().isAnimateSaveOrPostButtons());
    main().disableProhibitCapture(); // the shutter's rest over: only the closing stops the press
    main().screenCapture();
    Frame(0.01);
    EXPECT_EQ(main().screenCaptureObject().photosTaken(), 2);
    // Another 0.8 s lets the closing finish; the buttons are hidden only at its end.
    for (int i = 0; i < 40; ++i)
        Frame(0.02);
    EXPECT_TRUE(main().captureView(kMainCapturePostTwitter)->IsHidden());
    EXPECT_TRUE(main().captureView(kMainCapturePreview)->IsHidden());

    // With the contest entry the contest button flies too and is the last one.
    main().screenCaptureObject().setIsShowApplyContestButton(true);
    main().screenCapture();
    Frame(0.02);
    EXPECT_FALSE(main().captureView(kMainCaptureApplyContest)->IsHidden());
    // The last button is now the contest one, so the end of the animation has to follow it
    // instead.
    EXPECT_EQ(main().lastAnimatedPostButton(), main().captureView(kMainCaptureApplyContest));
    main().previewButton();
    EXPECT_EQ(m_Host.opened, (std::vector<std::string>{"photos-redirect://"}));
}

TEST(CaptureControls, MarksThumbnailsAndTheCharacterName)
{
    // Only 1 to 3 have a mark; 0, a number beyond them and a negative one all give an empty text.
    const std::pair<int, std::string> marks[] = {{0, ""}, {1, "\u2764"}, {2, "\u2B50"}, {3, "\u5927\u91CF\u767A\u751F\u4E2D"}, {7, ""}, {-1, ""}};
    for (const auto& [mark, text] : marks)
        EXPECT_EQ(CMainViewController::characterMark(mark), text) << mark;
    // The first argument is whether the screen is a 3.5-inch one, the second the interface
    // orientation: 1 is portrait, 4 landscape.
    EXPECT_EQ(CMainViewController::previewSize(true, 1).height, 180.0f);
    EXPECT_EQ(CMainViewController::previewSize(false, 4).width, 213.0f) << "landscape on a 4-inch screen: 213 × 120";
    EXPECT_EQ(CMainViewController::previewSize(false, 4).height, 120.0f);
}

// ---- The movie ----

std::string CaptureRunCommand(const std::string& command) { return RunShellCommand(command).output; }

// Opened as binary so that the bytes compare exactly. A file that cannot be opened reads as an
// empty string, so callers check the path first.
std::string CaptureReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(Capture, TheCountdownRecordsSixSecondsOfFramesAndSoundTheSameEveryTime)
{
    // The shell prints the program's path if it finds one; empty output skips the test instead of
    // failing it.
    if (CaptureRunCommand("command -v ffprobe").empty())
        GTEST_SKIP() << "ffprobe (package ffmpeg) is not installed";
    // An odd frame size: the movie drops the last column and row.
    SetScreen(65, 49, 1.0f);
    LoadScreen();
    std::vector<bool> recording;
    CMainViewController::MovieSettings settings;
    // Notes each change, so the later comparison also catches a notification sent twice.
    settings.recordingChanged = [&](bool on) { recording.push_back(on); };
    main().setMovieSettings(settings);
    // One full recording. The frame number restarts at 0 so that both runs feed in identical
    // pixels, which the byte comparison at the end depends on.
    auto record = [&] {
        m_FrameNumber = 0;
        main().recordMovie();
        EXPECT_TRUE(main().isNowRecordingMovie());
        // One movie frame's sound: 44,100 / 15 = 2940 stereo frames, two samples each.
        std::vector<float> tone(2940 * 2);
        // 95 steps are 6.33 s, a little more than the movie needs, so the recording has to stop by
        // itself inside the loop.
        for (int frame = 0; frame < 95; ++frame)
        {
            m_Now += 1.0 / 15;
            main().advance(m_Now);
            // A square wave that changes between 0 and 0.2 every 50 frames, 441 Hz. Adding frame ×
            // 2940 keeps its phase running across the blocks: position 49 gives 0, position 50
            // gives 0.2.
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = 0.2f * static_cast<float>(((i / 2 + static_cast<size_t>(frame) * 2940) / 50) % 2);
            main().addMovieSound(tone.data(), 2940); // the frame's mix comes before its present
            if (ConsumeScreenCaptureRequest())
                PerformScreenCapture();
        }
        EXPECT_FALSE(main().isNowRecordingMovie());
        return main().lastMoviePath();
    };
    const std::string first = record();
    ASSERT_EQ(main().moviesSaved(), 1);
    EXPECT_EQ(first, (m_Root / "Photos/movie-0001.mp4").string());
    // The counter ends one above the 90 frames that ffprobe finds in the file below.
    EXPECT_EQ(main().frameOfRecordingMovie(), 91.0f);
    EXPECT_EQ(recording, (std::vector<bool>{true, false}));
    EXPECT_EQ(main().screenCaptureObject().photosTaken(), 0) << "the countdown's frames are no photos";

    // -count_frames makes ffprobe decode the whole stream, so nb_read_frames counts real frames
    // and not what the header claims.
    const std::string probe = CaptureRunCommand("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,r_frame_rate,nb_read_frames:"
                                  "format=duration -of json '" + first + "'");
    const nlohmann::json info = nlohmann::json::parse(probe);
    ASSERT_EQ(info["streams"].size(), 2u) << probe;
    std::map<std::string, nlohmann::json> streams;
    // Keyed by codec, as the checks should not depend on the order of the streams in the file.
    for (const nlohmann::json& stream : info["streams"])
        streams[stream["codec_name"].get<std::string>()] = stream;
    // Stops here if a stream is absent, since operator[] below would quietly add an empty entry
    // for it.
    ASSERT_TRUE(streams.count("h264") && streams.count("aac")) << probe;
    EXPECT_EQ(streams["h264"]["r_frame_rate"], "15/1");
    // ffprobe writes the frame count and the rate as JSON strings but the sizes as numbers, hence
    // the different expected types. Six seconds at 15 a second make 90.
    EXPECT_EQ(streams["h264"]["nb_read_frames"], "90");
    EXPECT_EQ(streams["h264"]["width"], 64);
    EXPECT_EQ(streams["h264"]["height"], 48);
    const double duration = std::stod(info["format"]["duration"].get<std::string>());
    // AAC stores sound in frames of 1024 samples, so the length can miss 6 s by up to 1024 /
    // 44,100, about 0.023 s.
    EXPECT_NEAR(duration, 6.0, 1024.0 / 44100.0) << "within one AAC frame";

    // The same frames and sound make the same file.
    const std::string second = record();
    // The first movie is still in the folder, so the second takes the next number and both can be
    // compared.
    EXPECT_EQ(second, (m_Root / "Photos/movie-0002.mp4").string());
    const std::string bytes = CaptureReadAll(first);
    // Compared inside EXPECT_TRUE so that a difference prints the short message and not two whole
    // movies.
    EXPECT_TRUE(bytes == CaptureReadAll(second)) << "two recordings differ";
    // Nothing of the machine or the library's version in the file: one encoder thread, no muxer
    // version string (which bit-exact mode leaves out).
    EXPECT_NE(bytes.find(" threads=1 "), std::string::npos);
    EXPECT_EQ(bytes.find("Lavf"), std::string::npos);
}

TEST_F(Capture, AMovieThatCannotBeOpenedOrReadStopsTheRecordingAndKeepsNothing)
{
    LoadScreen();
    // The movies' folder is a file: the movie cannot open.
    fs::create_directories(m_Root);
    std::ofstream(m_Root / "blocked") << "a file";
    CMovieRecorder::setMoviesFolder((m_Root / "blocked").string());
    // The failure shows within this call, before any frame is presented.
    main().recordMovie();
    EXPECT_FALSE(main().isNowRecordingMovie());
    EXPECT_EQ(main().moviesSaved(), 0);

    // A frame that cannot be read stops it; the partial file goes.
    CMovieRecorder::setMoviesFolder((m_Root / "Movies").string());
    main().recordMovie();
    // The recording must really have begun here, or the check after the failed read would pass for
    // the wrong reason.
    ASSERT_TRUE(main().isNowRecordingMovie());
    // Two good frames go in first, so the unreadable one interrupts a movie that is already under
    // way.
    Frame(1.0 / 15);
    Frame(1.0 / 15);
    m_FrameReadable = false;
    Frame(1.0 / 15);
    EXPECT_FALSE(main().isNowRecordingMovie());
    // is_empty throws for a path that does not exist, so this also shows that the folder was made
    // and that only the movie was removed.
    EXPECT_TRUE(fs::is_empty(m_Root / "Movies"));
    EXPECT_EQ(main().moviesSaved(), 0);
    // The screen goes on: a photo still works.
    m_FrameReadable = true;
    // The stopped recording must leave no request or flag behind that would block the shutter;
    // exactly one photo is expected after the next frame.
    main().screenCapture();
    Frame(0.02);
    EXPECT_EQ(main().screenCaptureObject().photosTaken(), 1);
}
} // namespace
