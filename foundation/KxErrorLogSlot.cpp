#include "foundation/KxErrorLogSlot.h"

#include "foundation/KxUtilsDir.h"

namespace {

TErrorLogEntry& Slot()
{
    static TErrorLogEntry entry;
    return entry;
}

} // namespace

void SetErrorLogSlot(TErrorLogEntry entry) { Slot() = std::move(entry); }

void ToErrorLog(const std::string& section, const std::string& type, const std::string& message)
{
    if (Slot())
        Slot()(section, type, message);
}

void FileErrorToErrorLog(const std::string& section, const std::string& lead, const std::string& fileName,
                         const std::string& reason)
{
    ToErrorLog(section, "Error",
               (lead.empty() ? "" : lead + " ") + ExtractFileName(fileName) + ": " + reason + "; in " +
                   ExtractFilePath(fileName));
}
