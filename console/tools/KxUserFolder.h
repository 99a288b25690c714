// GetPersonalFolder: the per-user folder below which the error log, the grid settings and
// the exports lie: the executable's drive, "\VarnholtSoftware\Personal\", the application
// folder name and, with a sub-path, a backslash and the sub-path. The application folder
// name is never set in this system, so a sub-path follows two backslashes, which the path
// rules read as one. The rule creates no folder.
#pragma once

#include <string>
#include <string_view>

std::string GetPersonalFolder(std::string_view sub);
