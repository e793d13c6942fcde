#pragma once
// While a row runs, the app's bundle is its world's folder and the catalogue is that folder's: the
// natives then answer the folder's "DefaultAssetBundles.bundle" for the packages. Two script worlds
// (the package and the dancer rows) each have their own folder, so each row sets its own and puts
// the app's bundle back after (the catalogue is left empty, as a row that finds none expects).

#include <filesystem>
#include <string>

#include "App/Selection/Resources00Accessor.h"
#include "Platform/Foundation/Bundle.h"

class ContentFolderScope
{
public:
    ContentFolderScope(const std::filesystem::path& folder, const std::filesystem::path& catalogue)
        : m_Saved(GetMainBundle().GetPath())
    {
        SetMainBundlePath(folder.string());
        CResources00Accessor::sharedInstance().loadFromFile(catalogue.string());
    }
    ~ContentFolderScope()
    {
        SetMainBundlePath(m_Saved);
        CResources00Accessor::sharedInstance().loadFromFile("");
    }
    ContentFolderScope(const ContentFolderScope&) = delete;
    ContentFolderScope& operator=(const ContentFolderScope&) = delete;

private:
    std::string m_Saved;
};
