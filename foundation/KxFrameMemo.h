// TFrameMemo: the log memo most components embed, as a model of lines. It empties itself
// in one step once it holds more than kMaxLines lines, so heavy logging stays cheap. The
// window in ui/ shows the lines and follows OnChange. Without windows (headless) each line
// that says something (not blank after its time) is also written to stderr, prefixed with
// the owner's name; there a line that repeats (its text after the time) within a minute is
// written once, and the count of its repeats follows when the minute is over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TMemoChange {
    Appended, // one line was added at the end
    Cleared,  // every line went
};

class TFrameMemo {
public:
    // A memo holding more than this many lines is emptied before the next line.
    static constexpr size_t kMaxLines = 300;

    explicit TFrameMemo(std::string owner = {}) : Owner(std::move(owner)) {}
    TFrameMemo(const TFrameMemo&) = delete;
    TFrameMemo& operator=(const TFrameMemo&) = delete;

    void AddLine(const std::string& text);
    // The line behind the current time as "hh:nn:ss:zzz | ".
    void AddTimedLine(const std::string& text);
    // The same for text followed by a detail that changes from one line to the next (a
    // value): in the echo such lines fold as repeats of the text alone.
    void AddTimedLine(const std::string& text, const std::string& detail);

    // Popup "Clear".
    void Clear1Click();
    // Popup "Save" after the window asked for the file: the lines, one per CR LF line.
    // False with the reason when the file cannot be written.
    bool SaveToFile(const std::string& fileName, std::string& error) const;

    const std::vector<std::string>& Lines() const { return FLines; }

    // The component whose log this is; names the stderr echo.
    std::string Owner;
    // True: never emptied automatically.
    bool Keep = false;
    // The window's slot; an empty slot calls nothing.
    std::function<void(TMemoChange)> OnChange;

    // Process-wide: every memo line also goes to stderr. The application switches it on,
    // with windows or without.
    static void SetEcho(bool on);
    static bool Echo();
    // The echo of one line of any memo, folded as above (the last detailSize characters
    // left out of the comparison); nothing while the echo is off.
    static void EchoLine(const std::string& owner, const std::string& line, size_t detailSize = 0);
    // Writes the counts of the folds whose minute is over (all of them when final); the
    // application calls it every second and before it ends.
    static void FlushEcho(bool final = false);
    static constexpr int64_t kEchoFoldMs = 60'000;

private:
    void Append(const std::string& line, size_t detailSize);

    std::vector<std::string> FLines;
};
