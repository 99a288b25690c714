#include "console/tools/KxUserFolder.h"

#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsString.h"

namespace {

// The application folder name: a process-wide text no part of this system sets.
constexpr std::string_view kApplicationFolderName = "";

} // namespace

std::string GetPersonalFolder(std::string_view sub)
{
    std::string folder = GetExeDrive() + "\\VarnholtSoftware\\Personal\\" + std::string(kApplicationFolderName);
    if (!Trim(sub).empty())
        folder += "\\" + std::string(sub);
    return folder;
}
