// The engine handle: the settings that apply to the next open and the tables opened
// through it, which it closes when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TXbTable;

// Access modes: 0 shared, 1 others may only read, 2 no other opener.
inline constexpr int kXbAccessShared = 0;
inline constexpr int kXbAccessDenyWrite = 1;
inline constexpr int kXbAccessExclusive = 2;

struct TXbSettings {
    int AccessMode = kXbAccessShared;
    bool ReadOnly = false;
    // The code page mark written into new tables (3: Windows ANSI).
    int CodePage = 3;
    // How long a table's index file may stay out of date while it changes, in ms.
    int IndexWriteInterval = 60'000;
    // The entries one step of that write takes: a step holds the loop for about 2 ms.
    uint32_t IndexStepEntries = 65'536;
};

class TXbEngine {
public:
    TXbEngine() = default;
    TXbEngine(const TXbEngine&) = delete;
    TXbEngine& operator=(const TXbEngine&) = delete;
    ~TXbEngine();

    TXbSettings Settings;

    // Closes every table opened through this handle; the table objects stay usable as
    // closed tables.
    void CloseAll();

private:
    friend class TXbTable;
    void Register(TXbTable* table);
    void Unregister(TXbTable* table);

    std::vector<TXbTable*> FOpen;
};
