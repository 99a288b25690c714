// DiskWriter: writes the loop must not wait for. The logic hands over a write (a function
// that does it and says whether it worked) under a key; a write still waiting under the same
// key is dropped for the newer one, so a value rewritten several times a second costs the
// disk one write at a time. Without an installed writer (tests, tools) each write runs at
// once; the application installs one that runs them off the loop.
#pragma once

#include <functional>
#include <string>

class DiskWriter {
public:
    virtual ~DiskWriter() = default;
    // Runs the write, now or later. False when an earlier write under the key failed since
    // the last call (each failure is reported once).
    virtual bool Post(const std::string& key, std::function<bool()> write) = 0;
    // Returns once every write handed over has run.
    virtual void Settle() = 0;
};

// Runs each write at once.
class ImmediateDiskWriter final : public DiskWriter {
public:
    bool Post(const std::string&, std::function<bool()> write) override { return write(); }
    void Settle() override {}
};

namespace detail {
inline DiskWriter*& DiskWriterSlot()
{
    static DiskWriter* writer = nullptr;
    return writer;
}
} // namespace detail

// Installs a writer (nullptr: back to immediate writes); the caller keeps it alive.
inline void SetDiskWriter(DiskWriter* writer) { detail::DiskWriterSlot() = writer; }

inline DiskWriter& CurrentDiskWriter()
{
    static ImmediateDiskWriter immediate;
    DiskWriter* w = detail::DiskWriterSlot();
    return w ? *w : immediate;
}
