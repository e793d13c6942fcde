#pragma once
// CScreenCapture: turns the frame the engine has just rendered into a photo. It reads the frame
// back (the presented frame is still bound: the capture runs inside the frame's presentation,
// before the screen's overlay is drawn over it), draws it upright into a picture of the screen's
// size with the logo "LogoColor.png" at (10, 10), the song information near the bottom and the
// artwork above it at the bottom right, shows the picture to its delegate as a preview and saves
// it to the photo library: "Photos/capture-NNNN.png" in the documents folder, numbered on from
// the highest there, written by the engine's one screenshot writer in the order the saves were
// queued. A failed save shows one alert in the life of the object; later failures pass silently.
//
// Posting: the social providers (Platform/Services) take the text and the last saved picture and
// leave one request in the outbox; the contest post fills the dancer's name into the hashtag and
// thanks the user when the post was done.
//
// What it needs of the shell (reading the bound frame, queueing a save) comes through
// CScreenCaptureServices, which the player fills; without them a capture has no frame (an empty
// picture) and a save fails. Main thread only; save completions come back to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/Geometry.h"

class CLabelWithBlurShadow;
class UIImage;
class UIViewController;

class CScreenCaptureDelegate
{
public:
    virtual ~CScreenCaptureDelegate() = default;
    virtual void setPreviewImage(const std::shared_ptr<UIImage>& image) = 0;
};

struct CScreenCaptureServices
{
    // The frame bound now: width × height RGBA rows, bottom-up as OpenGL reads them.
    std::function<bool(std::vector<uint8_t>& rgba, int& width, int& height)> readFrame;
    // Queues a PNG write of width × height RGBA rows (top-down) on the serial save queue: fill
    // writes the pixels into the queue's buffer; the completion runs later on the main thread.
    std::function<void(const std::string& path, int width, int height, const std::function<void(uint8_t* rgba)>& fill,
                       std::function<void(bool stored, const std::string& error)> completion)>
        saveImage;
};

class CScreenCapture
{
public:
    CScreenCapture() = default;

    static void setServices(CScreenCaptureServices services);
    static CScreenCaptureServices& services();

    // A photo of the current frame with the overlays; stored in image and saved. The logo is
    // drawn whatever logo says. orientation: the interface's (3 and 4 landscape).
    void capture(const std::shared_ptr<UIImage>& artwork, CLabelWithBlurShadow* information, bool logo);
    // One step of the movie countdown: an empty transparent picture of the screen's size in image.
    void recordFrame(const std::shared_ptr<UIImage>& artwork, CLabelWithBlurShadow* information);
    void saveToCameraRoll();
    // The compose sheets: " #Miravo #<name> " (or the contest text) with the last saved picture.
    void postToTwitter(UIViewController* presenter, const std::string& characterName);
    void postToFacebook(UIViewController* presenter, const std::string& characterName);
    void applyContest(UIViewController* presenter, const std::string& characterName);
    void showThanksText();

    const std::shared_ptr<UIImage>& image() const { return m_Image; }
    void setImage(std::shared_ptr<UIImage> image) { m_Image = std::move(image); }
    CScreenCaptureDelegate* delegate() const { return m_Delegate; }
    void setDelegate(CScreenCaptureDelegate* delegate) { m_Delegate = delegate; }
    // "" is none.
    const std::string& hashtag() const { return m_Hashtag; }
    void setHashtag(std::string text) { m_Hashtag = std::move(text); }
    const std::string& thanksText() const { return m_ThanksText; }
    void setThanksText(std::string text) { m_ThanksText = std::move(text); }
    const std::string& thanksButton() const { return m_ThanksButton; }
    void setThanksButton(std::string text) { m_ThanksButton = std::move(text); }
    bool isShowApplyContestButton() const { return m_IsShowApplyContestButton; }
    void setIsShowApplyContestButton(bool on) { m_IsShowApplyContestButton = on; }
    bool isShownPrivacyWarning() const { return m_IsShownPrivacyWarning; }

    // The alerts (message, button) and the screen's orientation, as the main screen answers them.
    std::function<void(const std::string& message, const std::string& button)> showAlert;
    std::function<int()> interfaceOrientation;

    // The picture's size in points for the screen's bounds: exchanged in landscape (3 or 4).
    static UISize captureSize(const UISize& bounds, int orientation);
    // Where the artwork goes: its top-left corner in a picture of that size.
    static UIPoint artworkOrigin(const UISize& picture, const UISize& artwork, float offset);
    // "#tag $(CHARNAME)" with every placeholder replaced by the name.
    static std::string contestText(const std::string& hashtag, const std::string& characterName);

    // The photo library's folder ("" follows the documents folder) and the next file name.
    static void setPhotosFolder(std::string folder);
    static std::string photosFolder();
    static std::string nextPhotoPath();

    // What happened, for the summary and tests.
    int photosTaken() const { return m_PhotosTaken; }
    int photosSaved() const { return m_PhotosSaved; }
    int saveFailures() const { return m_SaveFailures; }
    int posts() const { return m_Posts; }
    const std::string& lastSavedPath() const { return m_LastSavedPath; }
    const std::string& lastPostPath() const { return m_LastPostPath; }
    int thanksShown() const { return m_ThanksShown; }

private:
    void onCompleteCapture(bool stored, const std::string& path, const std::string& error);
    bool post(const char* service, const std::string& text);

    bool m_IsShownPrivacyWarning = false;
    bool m_IsShowApplyContestButton = false;
    std::shared_ptr<UIImage> m_Image;
    CScreenCaptureDelegate* m_Delegate = nullptr;
    std::string m_Hashtag, m_ThanksText, m_ThanksButton;
    std::string m_PendingPath; // the file the last queued save writes
    std::string m_LastSavedPath;
    std::string m_LastPostPath;
    int m_PhotosTaken = 0, m_PhotosSaved = 0, m_SaveFailures = 0, m_Posts = 0, m_ThanksShown = 0;
    // Saves still in the queue hold this to know whether the object still exists.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

// The frame presentation's two calls, once per presented frame with the finished frame bound: the
// main screen's request taken (and cleared), and when there was one, its capture.
bool ConsumeScreenCaptureRequest();
void PerformScreenCapture();
