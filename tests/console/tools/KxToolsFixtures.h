// Small tables and helpers of the operator's tools' tests.
#pragma once

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/tools/KxFileDialog.h"
#include "console/tools/KxMemTable.h"

// Name, Qty, Note: four people, one without a quantity.
inline void FillPeople(TMemTable& t)
{
    t.DefineFields({MakeField("Name", TFieldType::String, 20), MakeField("Qty", TFieldType::Integer),
                    MakeField("Note", TFieldType::String, 40)});
    t.AppendRecord({std::string("alice"), int64_t{7}, std::string("first")});
    t.AppendRecord({std::string("bob"), int64_t{9}, std::string("a, \"quoted\" one")});
    t.AppendRecord({std::string("carol"), {}, std::string("two\r\nlines")});
    t.AppendRecord({std::string("dave"), int64_t{7}, std::string("o'k & <b>")});
}

// The command's standard output (its status ignored).
inline std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// File dialogs answered by the test: each request is kept, and the answers are given in
// turn (none left: cancelled). Restores the unattended dialogs on exit.
struct TScriptedFileDialogs {
    std::vector<TFileDialogRequest> Requests;
    std::deque<std::optional<std::string>> Answers;

    TScriptedFileDialogs()
    {
        SetFileDialogHandler([this](const TFileDialogRequest& r) -> std::optional<std::string> {
            Requests.push_back(r);
            if (Answers.empty())
                return std::nullopt;
            std::optional<std::string> a = Answers.front();
            Answers.pop_front();
            return a;
        });
    }
    ~TScriptedFileDialogs() { SetFileDialogHandler(nullptr); }
    TScriptedFileDialogs(const TScriptedFileDialogs&) = delete;
    TScriptedFileDialogs& operator=(const TScriptedFileDialogs&) = delete;
};
