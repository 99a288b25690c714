#include "foundation/KxErrorLogSlot.h"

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
