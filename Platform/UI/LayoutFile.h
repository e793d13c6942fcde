#pragma once
// Interface of the kit's layout files (Platform/UI): our own JSON files that describe a tree of
// views and stand in for interface files and storyboards. A file is one object:
//
//   { "view": { "class": "UIView", "frame": [0, 0, 320, 480], "tag": 1, "hidden": false,
//               "alpha": 1, "background": [r, g, b, a], "userInteraction": true,
//               "image": "F_PLAY-Repeat",          // image views and buttons: a picture by name
//               "text": "Title", "font": "Sans Bold 15", "color": [r, g, b, a],
//               "alignment": "left" | "center" | "right",   // labels
//               "title": "OK",                      // buttons
//               "subviews": [ { ... }, ... ] } }
//
// Only "class" is required. Classes are looked up in a registry that knows the kit's own
// (UIView, UILabel, UIButton, UIImageView, UIScrollView); other libraries register theirs by
// name. Each problem is one error (through the reporter, "Layout file 'X': ..."): a missing or
// malformed file gives no view; a view entry that is no object, has an unknown class or a bad
// value is left out (with its subviews) and the rest of the tree is kept.
//
// How to use:
//   std::shared_ptr<UIView> view = LoadLayoutFile(bundle.PathForResource("Main", "layout"));
//   RegisterLayoutClass("CThreeImageButton", [] { return std::make_shared<CThreeImageButton>(); });

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/UI/View.h"

using LayoutViewFactory = std::function<std::shared_ptr<UIView>()>;
// A class name for layout files (a new factory replaces an old one of the same name).
void RegisterLayoutClass(const std::string& className, LayoutViewFactory factory);
bool IsLayoutClassRegistered(const std::string& className);

// Where the loader's errors go (by default the standard error stream); returns the former one.
using LayoutErrorReporter = std::function<void(const std::string& message)>;
LayoutErrorReporter SetLayoutErrorReporter(LayoutErrorReporter reporter);

// The tree of the file at path; null (one error) when it is missing or malformed.
std::shared_ptr<UIView> LoadLayoutFile(const std::string& path);
// The same from the file's text; sourceName names it in errors.
std::shared_ptr<UIView> LoadLayoutText(std::string_view text, std::string_view sourceName);
