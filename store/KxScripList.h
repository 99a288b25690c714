// TScripCollection: a growable set of scrip numbers in the order they were added. The
// memory store keeps the scrips that want all depth levels in one, each client object the
// scrips its client selected. Clients fill these sets, so each has a limit: a scrip past
// it is refused with a log line instead of growing the set without bound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TScripCollection {
public:
    // The limit callers always stayed under.
    static constexpr int32_t kDefaultLimit = 65'535;

    explicit TScripCollection(int32_t limit = kDefaultLimit) : FLimit(limit > 0 ? limit : 0) {}

    // Appends the number; false when the set is at its limit (the set is unchanged).
    bool Add(int32_t scrip);
    bool Contains(int32_t scrip) const;
    // False when the number is present or refused; otherwise adds it.
    bool AddUnique(int32_t scrip);
    // Empties the set and releases its room.
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    int32_t Capacity() const { return static_cast<int32_t>(FItems.capacity()); }
    const std::vector<int32_t>& Items() const { return FItems; }

    // Receives the line that reports a refused scrip; an empty slot logs nothing.
    std::function<void(const std::string& line)> OnLog;

private:
    // Membership: a sorted copy of the older items, binary-searched, and a short unsorted
    // tail of the newest, scanned; the tail is merged in once it holds this many.
    static constexpr size_t kTail = 64;

    std::vector<int32_t> FItems;
    std::vector<int32_t> FSorted; // FItems[0 .. FSorted.size()) in ascending order
    int32_t FLimit;
};
