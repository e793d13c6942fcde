#include "Classes/ScreenshotBindings/ScreenshotBindings.h"

#include <string>
#include <sys/stat.h>

#include "Classes/Screenshot/Screenshot.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"

namespace
{
// True when the name stays inside the folder it is joined to.
bool IsDocumentsRelative(const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string::npos ? name.size() : slash;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// The first folder on the way from the documents folder to the file that is a symbolic link ("" when
// none): a link there would carry the write out of the documents folder, whatever the name says.
// (A link at the file's own name is replaced by the writer, never written through.)
std::string FindLinkedFolder(const std::string& documents, const std::string& name)
{
    size_t slash = name.find('/');
    while (slash != std::string::npos)
    {
        const std::string folder = JoinPath(documents, name.substr(0, slash));
        struct stat info;
        if (lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return folder;
        slash = name.find('/', slash + 1);
    }
    return std::string();
}

void Application_CaptureScreenshot(MonoString* filename, int superSize)
{
    if (filename == nullptr)
    {
        ORVEL_ERROR("Application.CaptureScreenshot: the file name is null");
        return;
    }
    const std::string name = ManagedStringArgToStdString(filename);
    if (!IsDocumentsRelative(name))
    {
        ORVEL_ERROR(
            "Application.CaptureScreenshot: '%s' is not a file name inside the documents folder (no absolute path, no '..')",
            name.c_str());
        return;
    }
    const std::string linked = FindLinkedFolder(GetDocumentsPath(), name);
    if (!linked.empty())
    {
        ORVEL_ERROR("Application.CaptureScreenshot: '%s' goes through the symbolic link '%s' in the documents folder, "
                    "which is not followed; nothing is captured",
                    name.c_str(), linked.c_str());
        return;
    }
    RequestScreenshot(name, superSize);
}

const ScriptingInternalCall kScreenshotInternalCalls[] = {
    {"OrvelEngine.Application::CaptureScreenshot", reinterpret_cast<const void*>(&Application_CaptureScreenshot)},
};
} // namespace

ScriptingInternalCallTable GetScreenshotInternalCalls()
{
    return {kScreenshotInternalCalls, static_cast<int>(sizeof(kScreenshotInternalCalls) / sizeof(kScreenshotInternalCalls[0]))};
}
