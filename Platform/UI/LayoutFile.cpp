/*
 * Turns JSON text into a tree of views. LoadLayoutFile reads the file and passes its text to
 * LoadLayoutText, which parses it and starts LayoutBuild at the "view" entry; LayoutBuild makes a
 * view through the class registry, applies the keys and calls itself for the subviews. A failed
 * entry comes back as null, so a parent simply skips that child. The registry and the error
 * reporter are shared by the whole process and have no lock; a class must be registered before a
 * layout that names it is loaded.
 */
#include "Platform/UI/LayoutFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/TextDrawing.h"

namespace
{
using LayoutJSON = nlohmann::json;
// The root has depth 0, so an entry at depth 64 is still built and one at 65 is left out; this
// bounds the recursion of LayoutBuild.
constexpr int kLayoutMaxDepth = 64;
constexpr std::streamsize kLayoutMaxFileBytes = 4 * 1024 * 1024;

std::map<std::string, LayoutViewFactory>& LayoutRegistry()
{
    // Built on the first call, so a registration made during static initialisation elsewhere
    // already finds the kit's classes in place.
    static std::map<std::string, LayoutViewFactory> registry = [] {
        std::map<std::string, LayoutViewFactory> kit;
        kit["UIView"] = [] { return std::make_shared<UIView>(); };
        kit["UILabel"] = [] { return std::make_shared<UILabel>(); };
        kit["UIButton"] = [] { return std::make_shared<UIButton>(); };
        kit["UIImageView"] = [] { return std::make_shared<UIImageView>(); };
        kit["UIScrollView"] = [] { return std::make_shared<UIScrollView>(); };
        return kit;
    }();
    return registry;
}

LayoutErrorReporter& LayoutReporter()
{
    static LayoutErrorReporter reporter;
    return reporter;
}

void LayoutError(std::string_view source, const std::string& why)
{
    const std::string message = "Layout file '" + std::string(source) + "': " + why;
    if (LayoutReporter())
        LayoutReporter()(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

// True only for an array of exactly count finite numbers. On false, out may already be partly
// written, so callers must not use it.
bool LayoutNumbers(const LayoutJSON& value, size_t count, float* out)
{
    if (!value.is_array() || value.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        if (!value[i].is_number())
            return false;
        out[i] = value[i].get<float>();
        // A number beyond the float range (or one that is no finite number) is no coordinate.
        if (!std::isfinite(out[i]))
            return false;
    }
    return true;
}

// One view entry; null (reported) when it is left out. path names it in errors ("view.subviews[2]").
std::shared_ptr<UIView> LayoutBuild(const LayoutJSON& entry, std::string_view source, const std::string& path, int depth)
{
    if (depth > kLayoutMaxDepth)
    {
        LayoutError(source, path + " is nested deeper than " + std::to_string(kLayoutMaxDepth) + " views; it is left out");
        return nullptr;
    }
    if (!entry.is_object())
    {
        LayoutError(source, path + " is not an object; it is left out");
        return nullptr;
    }
    const auto cls = entry.find("class");
    if (cls == entry.end() || !cls->is_string())
    {
        LayoutError(source, path + " has no \"class\" text; it is left out");
        return nullptr;
    }
    const std::string className = cls->get<std::string>();
    const auto factory = LayoutRegistry().find(className);
    if (factory == LayoutRegistry().end())
    {
        LayoutError(source, path + " has the unknown class \"" + className + "\"; it is left out");
        return nullptr;
    }
    std::shared_ptr<UIView> view = factory->second();
    // A factory may give null; the entry is then dropped without a message.
    if (view == nullptr)
        return nullptr;
    // Reports and yields null, so that a failed check can end the function in one statement and
    // let go of the half-built view.
    auto bad = [&](const char* key, const char* want) {
        LayoutError(source, path + "'s \"" + key + "\" is not " + want + "; the view is left out");
        return nullptr;
    };
    // The library keeps object keys sorted by name, so the setters run in that order and not in
    // the file's. The first bad value ends the entry, so later ones in the same entry are not
    // reported.
    for (const auto& [key, value] : entry.items())
    {
        if (key == "class" || key == "subviews")
            continue;
        float n[4];
        if (key == "frame")
        {
            if (!LayoutNumbers(value, 4, n) || n[2] < 0 || n[3] < 0)
                return bad("frame", "four numbers [x, y, width, height] with no negative size");
            view->SetFrame(UIRect::Make(n[0], n[1], n[2], n[3]));
        }
        else if (key == "tag")
        {
            if (!value.is_number_integer())
                return bad("tag", "an integer");
            view->SetTag(value.get<int>());
        }
        else if (key == "hidden" || key == "userInteraction")
        {
            if (!value.is_boolean())
                return bad(key.c_str(), "true or false");
            if (key == "hidden")
                view->SetHidden(value.get<bool>());
            else
                view->SetUserInteractionEnabled(value.get<bool>());
        }
        else if (key == "alpha")
        {
            if (!value.is_number())
                return bad("alpha", "a number");
            view->SetAlpha(value.get<float>());
        }
        else if (key == "background" || key == "color")
        {
            // Both keys are checked alike, but "color" has an effect on labels only; on another
            // view a well-formed value is ignored.
            if (!LayoutNumbers(value, 4, n))
                return bad(key.c_str(), "four numbers [r, g, b, a]");
            const UIColor color = UIColor::RGBA(n[0], n[1], n[2], n[3]);
            if (key == "background")
                view->SetBackgroundColor(color);
            else if (auto* label = dynamic_cast<UILabel*>(view.get()))
                label->SetTextColor(color);
        }
        else if (key == "image" || key == "text" || key == "font" || key == "title" || key == "alignment")
        {
            // All five keys need a string, even on a view that has no use for them. On a button
            // "text" also sets the title; as "text" sorts before "title", the latter wins when
            // both are given.
            if (!value.is_string())
                return bad(key.c_str(), "a text");
            const std::string text = value.get<std::string>();
            if (key == "image")
            {
                // A missing picture is reported but does not drop the view: the null image is set
                // like any other.
                std::shared_ptr<UIImage> image = UIImage::ImageNamed(text);
                if (image == nullptr)
                    LayoutError(source, path + "'s image \"" + text + "\" is not in the bundle; the view shows none");
                if (auto* imageView = dynamic_cast<UIImageView*>(view.get()))
                    imageView->SetImage(image);
                else if (auto* button = dynamic_cast<UIButton*>(view.get()))
                    button->SetImage(image);
            }
            else if (auto* label = dynamic_cast<UILabel*>(view.get()))
            {
                if (key == "text")
                    label->SetText(text);
                else if (key == "font")
                    label->SetFont(text);
                else if (key == "alignment")
                {
                    // Checked before the mapping below, whose last branch would otherwise take any
                    // unknown word as left.
                    if (text != "left" && text != "center" && text != "right")
                        return bad("alignment", "\"left\", \"center\" or \"right\"");
                    label->SetTextAlignment(text == "center" ? UITextAlignment::kCenter
                                            : text == "right" ? UITextAlignment::kRight
                                                              : UITextAlignment::kLeft);
                }
            }
            else if (auto* button = dynamic_cast<UIButton*>(view.get()); button != nullptr && (key == "title" || key == "text"))
                button->SetTitle(text);
        }
        // Other keys are the file's own notes: ignored.
    }
    // Subviews come after the loop, so a bad value in the parent ends the entry before a child is
    // built or reported.
    const auto subviews = entry.find("subviews");
    if (subviews != entry.end())
    {
        if (!subviews->is_array())
            return bad("subviews", "a list");
        // The index in the path is the one in the file: when entry 0 fails, the next is still
        // named "view.subviews[1]" in errors.
        for (size_t i = 0; i < subviews->size(); ++i)
            if (std::shared_ptr<UIView> child = LayoutBuild((*subviews)[i], source, path + ".subviews[" + std::to_string(i) + "]", depth + 1))
                view->AddSubview(child);
    }
    return view;
}
} // namespace

void RegisterLayoutClass(const std::string& className, LayoutViewFactory factory)
{
    // An empty factory is ignored, since LayoutBuild would throw on calling it.
    if (factory)
        LayoutRegistry()[className] = std::move(factory);
}

bool IsLayoutClassRegistered(const std::string& className) { return LayoutRegistry().count(className) != 0; }

LayoutErrorReporter SetLayoutErrorReporter(LayoutErrorReporter reporter)
{
    // Passing the returned value back in later restores the former state, even when it was empty
    // and meant the standard error stream.
    LayoutErrorReporter old = std::move(LayoutReporter());
    LayoutReporter() = std::move(reporter);
    return old;
}

std::shared_ptr<UIView> LoadLayoutText(std::string_view text, std::string_view sourceName)
{
    // With false for exceptions, a syntax error gives a discarded value instead of a throw.
    LayoutJSON document = LayoutJSON::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded())
    {
        LayoutError(sourceName, "is not valid JSON; no view is made");
        return nullptr;
    }
    if (!document.is_object() || !document.contains("view"))
    {
        LayoutError(sourceName, "has no \"view\" object at its top; no view is made");
        return nullptr;
    }
    return LayoutBuild(document["view"], sourceName, "view", 0);
}

std::shared_ptr<UIView> LoadLayoutFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        LayoutError(path, "cannot be read; no view is made");
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file gets this far with an empty body and is then reported as invalid JSON.
    const std::string body = text.str();
    if (static_cast<std::streamsize>(body.size()) > kLayoutMaxFileBytes)
    {
        LayoutError(path, "is larger than 4 MiB; no view is made");
        return nullptr;
    }
    return LoadLayoutText(body, path);
}
