#pragma once
// Interface of the kit's images and image view (Platform/UI): PNG files decoded through Cairo.
//
// UIImage::ImageNamed looks a name up in the main bundle (Platform/Foundation's Bundle; ".png"
// added when the name has no type; on a screen of scale above 1 "<name>@2x" first) through a replaceable look-up, so that a category may route
// every look-up by name through its own rule first (the tall-screen variant rule of the splash);
// the original look-up stays reachable as ImageNamedDirect.

#include <memory>
#include <string>
#include <string_view>

#include "Platform/UI/View.h"

typedef struct _cairo_surface cairo_surface_t;

class UIImage
{
public:
    // Null (reported once per path) when the file is missing or is no PNG Cairo reads.
    static std::shared_ptr<UIImage> ImageWithContentsOfFile(const std::string& path);
    // The look-up by name (see above); null when no such resource.
    static std::shared_ptr<UIImage> ImageNamed(std::string_view name);
    static std::shared_ptr<UIImage> ImageNamedDirect(std::string_view name);
    using NamedLookup = std::shared_ptr<UIImage> (*)(std::string_view name);
    // Exchanges the look-up that ImageNamed calls; returns the former one (null: the direct one).
    static NamedLookup ExchangeImageNamedLookup(NamedLookup lookup);
    // A picture drawn in code: takes the reference to an ARGB32 image surface (null: null).
    static std::shared_ptr<UIImage> ImageWithSurface(cairo_surface_t* surface, float scale = 1.0f);

    ~UIImage();
    UIImage(const UIImage&) = delete;
    UIImage& operator=(const UIImage&) = delete;

    int GetPixelWidth() const;
    int GetPixelHeight() const;
    float GetScale() const { return m_Scale; } // 2 for a "@2x" file, else 1
    UISize GetSize() const;                    // in points (pixels / scale)
    const std::string& GetPath() const { return m_Path; }
    cairo_surface_t* GetSurface() const { return m_Surface; }

private:
    UIImage(cairo_surface_t* surface, std::string path, float scale);
    cairo_surface_t* m_Surface;
    std::string m_Path;
    float m_Scale;
};

// Shows an image scaled to fill its bounds (aspect kept, centred, cropped), or nothing.
class UIImageView : public UIView
{
public:
    explicit UIImageView(const UIRect& frame = {});
    const std::shared_ptr<UIImage>& GetImage() const { return m_Image; }
    void SetImage(std::shared_ptr<UIImage> image);
    void Draw(cairo_t* cr) override;

private:
    std::shared_ptr<UIImage> m_Image;
};
