/*
 * Routes every open or save request to the one installed handler, held in a function-local static,
 * and cancels the request with a log line when no handler is installed.
 */
#include "console/tools/KxFileDialog.h"


#include "foundation/KxFileList.h"
#include "foundation/KxLogLine.h"

namespace {

TFileDialogHandler& Handler()
{
    static TFileDialogHandler handler;
    return handler;
}

// The name with "." + ext at its end, unless it ends so already (letter case ignored).
std::string WithDefaultExt(const std::string& name, const std::string& ext)
{
    if (name.empty() || ext.empty())
        return name;
    const std::string end = "." + ext;
    return HasExtension(name, end, true) ? name : name + end;
}

} // namespace

void SetFileDialogHandler(TFileDialogHandler handler) { Handler() = std::move(handler); }

std::optional<std::string> ExecuteFileDialog(TFileDialogRequest request)
{
    // Only save requests get the default extension, and they get it before the handler sees them:
    // "Plan" with ext "csv" is proposed as "Plan.csv".
    if (request.Kind == TFileDialogRequest::TKind::Save)
        request.FileName = WithDefaultExt(request.FileName, request.DefaultExt);
    if (Handler())
        return Handler()(request);
    WriteLogLine("[FileDialog] " + request.Title + " -> cancelled");
    return std::nullopt;
}
