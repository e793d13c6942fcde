/*
 * Builds a photo from the current frame with logo, information label and artwork drawn over it,
 * stores it as a numbered PNG and posts it to social services. capture draws the layers in that
 * order into a CapturePicture, keeps the result in m_Image and passes on to saveToCameraRoll,
 * which shows the preview, reserves a path and starts the writer; onCompleteCapture receives the
 * outcome. The posting methods send the path reserved last, so a capture has to come first.
 * Services, photo folder and next number are shared by all instances, and the frame reader and
 * image writer must be set before a capture can use them.
 */
#include "App/Main/ScreenCapture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/Localize.h"
#include "Platform/Services/SocialService.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/ShellServices.h"

namespace
{
CScreenCaptureServices s_CaptureServices;
std::string s_PhotosFolder;
int s_NextPhotoNumber = 0; // 0: not looked up yet

constexpr float kCaptureMargin = 10.0f;
constexpr float kCaptureArtworkGap = 8.0f;

std::string CaptureText(const char* key)
{
    // A missing or empty translation falls back to the key itself, so the keys passed in are
    // readable English.
    const std::optional<std::string> text = CLocalize::stringForKey(key, "Main");
    return text.has_value() && !text->empty() ? *text : std::string(key);
}

// The frame's bottom-up RGBA rows, upright and opaque (alpha ignored), as Cairo's native ARGB.
void WriteFrameRows(const std::vector<uint8_t>& rgba, int width, int height, unsigned char* data, int stride)
{
    for (int y = 0; y < height; ++y)
    {
        // Flips the picture: in a frame of 4 rows, output row 0 reads source row 3. The source is
        // tightly packed, while the target advances by Cairo's stride, which may be wider than the
        // row.
        const uint8_t* source = rgba.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4u;
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        // Red 10, green 20, blue 30 become 0xff0a141e. At full alpha premultiplied and plain
        // components are equal, so no multiplication is needed.
        for (int x = 0; x < width; ++x, source += 4)
            row[x] = 0xff000000u | (uint32_t(source[0]) << 16) | (uint32_t(source[1]) << 8) | uint32_t(source[2]);
    }
}

// The same as an image of its own (a frame of another size than the picture's).
cairo_surface_t* FrameSurface(const std::vector<uint8_t>& rgba, int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports a failed creation through a surface in an error state, not a null pointer. The
    // caller can destroy it like any other, but it has no pixel data to write into.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards;
    // without them it may work with outdated contents.
    cairo_surface_flush(surface);
    WriteFrameRows(rgba, width, height, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    cairo_surface_mark_dirty(surface);
    return surface;
}

// The picture's pixels as top-down RGBA into out (width × height × 4 bytes; Cairo keeps
// premultiplied native-endian ARGB).
void SurfaceRGBA(cairo_surface_t* surface, uint8_t* out)
{
    // Completes pending drawing so that the memory read below holds the final picture.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y)
    {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < width; ++x, out += 4)
        {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a == 255)
            {
                // Opaque (the frame covers the picture): the components as they are.
                out[0] = static_cast<uint8_t>(p >> 16);
                out[1] = static_cast<uint8_t>(p >> 8);
                out[2] = static_cast<uint8_t>(p);
                out[3] = 255;
                continue;
            }
            // Divides by alpha with rounding: a component of 64 at alpha 128 gives (16320 + 64) /
            // 128 = 128. Alpha 0 is answered with 0 to avoid the division, and the cap keeps a
            // component larger than its alpha within a byte.
            auto unpremultiply = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255u + a / 2) / a); };
            out[0] = static_cast<uint8_t>(unpremultiply((p >> 16) & 0xff));
            out[1] = static_cast<uint8_t>(unpremultiply((p >> 8) & 0xff));
            out[2] = static_cast<uint8_t>(unpremultiply(p & 0xff));
            out[3] = static_cast<uint8_t>(a);
        }
    }
}

void DrawImageAt(cairo_t* cr, const UIImage& image, float x, float y)
{
    const UISize size = image.GetSize();
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The position is in points, but the source is laid out in image pixels, so the image's own
    // scale is divided out: 100 pixels at scale 2 cover 50 points. The save and restore keep this
    // transform away from later drawing.
    cairo_scale(cr, 1.0 / image.GetScale(), 1.0 / image.GetScale());
    cairo_set_source_surface(cr, image.GetSurface(), 0, 0);
    cairo_rectangle(cr, 0, 0, size.width * image.GetScale(), size.height * image.GetScale());
    cairo_fill(cr);
    cairo_restore(cr);
}

// A picture context of size points at scale, not opaque (cleared to transparent).
struct CapturePicture
{
    // Both handles are owned here until Take, which passes the surface on and leaves null behind,
    // so the destructor releases only what is still held.
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    CapturePicture(const UISize& size, float scale)
    {
        // Rounded to whole pixels and never below 1, so that empty bounds still give a usable
        // surface.
        const int width = std::max(1, static_cast<int>(std::lround(size.width * scale)));
        const int height = std::max(1, static_cast<int>(std::lround(size.height * scale)));
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cr = cairo_create(surface);
        // From here on callers draw in points, whatever the pixel scale.
        cairo_scale(cr, scale, scale);
    }
    ~CapturePicture()
    {
        if (cr != nullptr)
            cairo_destroy(cr);
        if (surface != nullptr)
            cairo_surface_destroy(surface);
    }
    std::shared_ptr<UIImage> Take(float scale)
    {
        // Ends all drawing: the context is destroyed before the surface is handed over, so any
        // copy of cr a caller holds is invalid afterwards. Take can be called once per picture.
        cairo_destroy(cr);
        cr = nullptr;
        cairo_surface_t* taken = surface;
        surface = nullptr;
        return UIImage::ImageWithSurface(taken, scale);
    }
};
} // namespace

void CScreenCapture::setServices(CScreenCaptureServices services) { s_CaptureServices = std::move(services); }
CScreenCaptureServices& CScreenCapture::services() { return s_CaptureServices; }

UISize CScreenCapture::captureSize(const UISize& bounds, int orientation)
{
    // The bounds are taken as portrait; orientations 3 and 4 swap them, so 320 x 480 becomes 480 x
    // 320.
    const bool landscape = orientation == 3 || orientation == 4;
    return landscape ? UISize{bounds.height, bounds.width} : bounds;
}

UIPoint CScreenCapture::artworkOrigin(const UISize& picture, const UISize& artwork, float offset)
{
    // Places the artwork at the lower right, offset points higher than its own gap. A 60 x 60
    // artwork in a 320 x 480 picture with offset 10 starts at (250, 402).
    return {picture.width - artwork.width - kCaptureMargin, picture.height - artwork.height - kCaptureArtworkGap - offset};
}

std::string CScreenCapture::contestText(const std::string& hashtag, const std::string& characterName)
{
    static const std::string kPlaceholder = "$(CHARNAME)";
    std::string text = hashtag;
    // The search goes on behind the inserted name, so a name that itself contains the placeholder
    // is not expanded again and the loop ends.
    for (size_t at = text.find(kPlaceholder); at != std::string::npos; at = text.find(kPlaceholder, at + characterName.size()))
        text.replace(at, kPlaceholder.size(), characterName);
    return text;
}

void CScreenCapture::setPhotosFolder(std::string folder)
{
    s_PhotosFolder = std::move(folder);
    // The number belongs to the folder, so a new folder has to be scanned afresh.
    s_NextPhotoNumber = 0;
}

std::string CScreenCapture::photosFolder()
{
    if (!s_PhotosFolder.empty())
        return s_PhotosFolder;
    const std::string documents = GetDocumentsPath();
    return documents.empty() ? std::string() : JoinPath(documents, "Photos");
}

std::string CScreenCapture::nextPhotoPath()
{
    const std::string folder = photosFolder();
    if (folder.empty())
        return std::string();
    if (s_NextPhotoNumber == 0)
    {
        // The library keeps what earlier runs saved: numbering goes on from the highest.
        int highest = 0;
        std::error_code error;
        // With the error code a folder that does not exist yet yields no entries instead of
        // throwing, and numbering starts at 1.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        {
            const std::string name = entry.path().filename().string();
            // "capture-" digits ".png"
            if (name.size() <= 12 || name.rfind("capture-", 0) != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
                continue;
            // The prefix has 8 characters and the suffix 4, so "capture-0042.png" leaves "0042".
            // The length test above guarantees at least one digit for stoi.
            const std::string digits = name.substr(8, name.size() - 12);
            // Nine digits at most keep both stoi and the later highest + 1 within an int.
            if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            highest = std::max(highest, std::stoi(digits));
        }
        s_NextPhotoNumber = highest + 1;
    }
    // The number is used up when the path is handed out, so a failed save leaves a gap. Beyond
    // 9999 the name simply grows by a digit.
    return JoinPath(folder, FormatString("capture-%04d.png", s_NextPhotoNumber++));
}

void CScreenCapture::capture(const std::shared_ptr<UIImage>& artwork, CLabelWithBlurShadow* information, bool logo)
{
    (void)logo; // the logo is drawn either way
    const UIScreen& screen = GetMainScreen();
    const int orientation = interfaceOrientation ? interfaceOrientation() : 1;
    const UISize size = captureSize(screen.bounds.size, orientation);
    // The scale is a divisor further down, so zero or a negative value is replaced by 1.
    const float scale = screen.scale > 0.0f ? screen.scale : 1.0f;
    CapturePicture picture(size, scale);
    cairo_t* cr = picture.cr;

    // The frame, upright, at its pixel size divided by the scale (truncated).
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // The sizes are checked before the product is formed, and the buffer must hold all rows,
    // because WriteFrameRows reads without checks of its own.
    const bool read = s_CaptureServices.readFrame && s_CaptureServices.readFrame(rgba, width, height) && width > 0 && height > 0 &&
                      rgba.size() >= static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    if (read && width == cairo_image_surface_get_width(picture.surface) && height == cairo_image_surface_get_height(picture.surface))
    {
        // The frame fills the picture pixel for pixel: its rows go straight into it, upright,
        // without an image of their own to composite.
        cairo_surface_flush(picture.surface);
        WriteFrameRows(rgba, width, height, cairo_image_surface_get_data(picture.surface), cairo_image_surface_get_stride(picture.surface));
        cairo_surface_mark_dirty(picture.surface);
    }
    else if (read)
    {
        cairo_surface_t* frame = FrameSurface(rgba, width, height);
        cairo_save(cr);
        // The clip is in points: a frame 751 pixels wide at scale 2 is cut to 375 points, dropping
        // the half point left over.
        cairo_rectangle(cr, 0, 0, std::trunc(width / scale), std::trunc(height / scale));
        cairo_clip(cr);
        // Cancels the context's scale, so that one frame pixel lands on one picture pixel. The
        // restore below brings back the scale, clip and operator for the overlays.
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, frame, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(frame);
    }
    else
        ORVEL_WARNING("The screen capture has no frame to read; the photo holds only its overlays");

    if (const std::shared_ptr<UIImage> logoImage = UIImage::ImageNamed("LogoColor.png"))
        DrawImageAt(cr, *logoImage, kCaptureMargin, kCaptureMargin);
    float offset = kCaptureMargin;
    // The label returns the offset that the artwork then keeps from the bottom; without a label it
    // stays at the margin.
    if (information != nullptr)
        offset = information->capture(scale, size, offset, cr);
    if (artwork != nullptr)
    {
        const UIPoint at = artworkOrigin(size, artwork->GetSize(), offset);
        DrawImageAt(cr, *artwork, at.x, at.y);
    }
    // Needs to come after the last overlay, since it destroys the context that cr points to.
    m_Image = picture.Take(scale);
    ++m_PhotosTaken;
    saveToCameraRoll();
}

void CScreenCapture::recordFrame(const std::shared_ptr<UIImage>&, CLabelWithBlurShadow*)
{
    const UIScreen& screen = GetMainScreen();
    const int orientation = interfaceOrientation ? interfaceOrientation() : 1;
    const float scale = screen.scale > 0.0f ? screen.scale : 1.0f;
    CapturePicture picture(captureSize(screen.bounds.size, orientation), scale);
    m_Image = picture.Take(scale);
}

void CScreenCapture::saveToCameraRoll()
{
    if (m_Image == nullptr || m_Image->GetSurface() == nullptr)
        return;
    // The preview is shown before anything is stored, so it appears even when the save fails.
    if (m_Delegate != nullptr)
        m_Delegate->setPreviewImage(m_Image);
    const std::string path = nextPhotoPath();
    // Set before the outcome is known; post reads it as the picture to send.
    m_PendingPath = path;
    // The completion may run after this object is gone. It touches the object only while the token
    // can still be locked.
    std::weak_ptr<bool> alive = m_Alive;
    auto completion = [this, alive, path](bool stored, const std::string& error) {
        if (alive.lock() != nullptr)
            onCompleteCapture(stored, path, error);
    };
    // Both early failures go through the same completion as the writer's, so they are counted,
    // logged and announced alike.
    if (path.empty())
    {
        completion(false, "there is no documents folder for the photo library");
        return;
    }
    if (!s_CaptureServices.saveImage)
    {
        completion(false, "the photo library has no writer");
        return;
    }
    std::error_code made;
    std::filesystem::create_directories(photosFolder(), made);
    cairo_surface_t* surface = m_Image->GetSurface();
    // The pixels are converted when the writer calls back with its buffer, which needs 4 bytes for
    // each pixel of the size passed here.
    s_CaptureServices.saveImage(path, m_Image->GetPixelWidth(), m_Image->GetPixelHeight(),
                                [surface](uint8_t* rgba) { SurfaceRGBA(surface, rgba); }, completion);
}

void CScreenCapture::onCompleteCapture(bool stored, const std::string& path, const std::string& error)
{
    if (stored)
    {
        ++m_PhotosSaved;
        m_LastSavedPath = path;
        ORVEL_LOG("Photo saved: %s", path.c_str());
        return;
    }
    ++m_SaveFailures;
    ORVEL_LOG("The photo %s could not be saved: %s", path.c_str(), error.c_str());
    // Every failure is counted and logged, but the alert comes once per object. The flag is set
    // before showAlert is tested, so a failure without an alert handler uses it up too.
    if (m_IsShownPrivacyWarning)
        return;
    m_IsShownPrivacyWarning = true;
    if (showAlert)
        showAlert(CaptureText("Could not save the screen shot"), CaptureText("OK"));
}

bool CScreenCapture::post(const char* service, const std::string& text)
{
    const SocialPostOutcome outcome = PostToSocialService(service, text, m_PendingPath);
    // Only a finished post counts; any other result is logged and answered with false, which lets
    // applyContest leave out the thanks.
    if (outcome.result != SocialComposeResult::kDone)
    {
        ORVEL_LOG("The %s post was not sent: %s", service, outcome.error.c_str());
        return false;
    }
    ++m_Posts;
    m_LastPostPath = outcome.path;
    return true;
}

void CScreenCapture::postToTwitter(UIViewController*, const std::string& characterName)
{
    post("twitter", FormatString(" #Miravo #%s ", characterName.c_str()));
}

void CScreenCapture::postToFacebook(UIViewController*, const std::string& characterName)
{
    post("facebook", FormatString(" #Miravo #%s ", characterName.c_str()));
}

void CScreenCapture::applyContest(UIViewController*, const std::string& characterName)
{
    // The contest is active only with a tag that begins with '#'. The empty test has to come
    // first, because front on an empty string is undefined.
    if (m_Hashtag.empty() || m_Hashtag.front() != '#')
        return;
    // The sheet answers at once here; a done post is thanked for, a cancelled one is not.
    if (post("twitter", contestText(m_Hashtag, characterName)))
        showThanksText();
}

void CScreenCapture::showThanksText()
{
    // Both the message and its button text are needed. The count goes up even when no alert
    // handler is set.
    if (m_ThanksText.empty() || m_ThanksButton.empty())
        return;
    ++m_ThanksShown;
    if (showAlert)
        showAlert(m_ThanksText, m_ThanksButton);
}
