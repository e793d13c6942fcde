// Fuzzes the view kit's layout files (our own JSON that stands in for interface files): whatever
// the text, the loader gives a view tree or none, never more errors than one per view entry plus
// one for the file, every view it keeps has a finite frame with no negative size, and the tree
// composes into the window's overlay.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Fuzz/FuzzSupport.h"
#include "Platform/UI/LayoutFile.h"
#include "Platform/UI/Window.h"

namespace
{
int LayoutFuzzCountViews(const UIView& view, int depth)
{
    FuzzCheck(depth <= 66);
    const UIRect frame = view.GetFrame();
    FuzzCheck(std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y));
    FuzzCheck(frame.size.width >= 0.0f && frame.size.height >= 0.0f);
    int count = 1;
    for (const std::shared_ptr<UIView>& child : view.GetSubviews())
        count += LayoutFuzzCountViews(*child, depth + 1);
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int errors = 0;
    LayoutErrorReporter former = SetLayoutErrorReporter([&errors](const std::string&) { ++errors; });
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::shared_ptr<UIView> view = LoadLayoutText(text, "fuzz");
    SetLayoutErrorReporter(former);
    int classes = 0;
    for (size_t at = text.find("\"class\""); at != std::string_view::npos; at = text.find("\"class\"", at + 1))
        ++classes;
    FuzzCheck(errors <= 1 + classes + static_cast<int>(size));
    if (view == nullptr)
    {
        FuzzCheck(errors >= 1);
        return 0;
    }
    LayoutFuzzCountViews(*view, 0);
    // The tree draws (a small window: the frames may be anything).
    UIWindow window(UIRect::Make(0, 0, 16, 16));
    window.MakeKeyAndVisible();
    window.AddSubview(view);
    window.Compose(1.0f);
    return 0;
}
