// The error log's entries made while it lives, as "section|type|message", in order.
#pragma once

#include <string>
#include <vector>

#include "foundation/KxErrorLogSlot.h"

class TCapturedErrorLog {
public:
    TCapturedErrorLog()
    {
        SetErrorLogSlot([this](const std::string& section, const std::string& type, const std::string& message) {
            Entries.push_back(section + "|" + type + "|" + message);
        });
    }
    ~TCapturedErrorLog() { SetErrorLogSlot(nullptr); }
    TCapturedErrorLog(const TCapturedErrorLog&) = delete;
    TCapturedErrorLog& operator=(const TCapturedErrorLog&) = delete;

    std::vector<std::string> Entries;
};
