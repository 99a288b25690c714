#include "console/tools/KxFileDialog.h"

#include <cstdio>

namespace {

TFileDialogHandler& Handler()
{
    static TFileDialogHandler handler;
    return handler;
}

} // namespace

void SetFileDialogHandler(TFileDialogHandler handler) { Handler() = std::move(handler); }

std::optional<std::string> ExecuteFileDialog(const TFileDialogRequest& request)
{
    if (Handler())
        return Handler()(request);
    std::fprintf(stderr, "[FileDialog] %s -> cancelled\n", request.Title.c_str());
    return std::nullopt;
}
