// Whole reads and writes at an offset of a file descriptor, and whole files, for the files
// the system keeps itself.
//
// No file is ever written through a name someone else could have planted: a file made or
// replaced is created exclusively under a fresh name beside its target, following no link,
// and renamed over the target once written (TNewFile); a file written in place or appended
// to is opened without following a link at its last part (OpenRegularFile). Either way a
// link, a named pipe, a folder or a device at the name is refused with a line that names it
// and says what stands there, and no open ever waits on a named pipe. Every reason given
// below is such a line: "<name>: why".
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads n bytes at the offset, going on after short reads and interruptions. Returns the
// count read, fewer than n only where the file ends, or -1 with errno set.
ssize_t ReadAllAt(int fd, void* data, size_t n, uint64_t offset);

// Writes all n bytes at the offset, going on after short writes and interruptions.
// False with errno set when the file takes no more (a write of nothing counts as EIO).
bool WriteAllAt(int fd, const void* data, size_t n, uint64_t offset);

// "<name>: a named pipe, not a regular file" when something other than a regular file
// stands at the name (its last part not followed); empty when a regular file or nothing does.
std::string NonFileAt(const std::string& fileName);

// Opens the regular file at the name with open's flags (O_CREAT makes it when missing),
// close-on-exec, following no link at its last part and never waiting on a named pipe: -1
// with the reason (the NonFileAt line, or "<name>: " + the system's) and errno set when it
// cannot. For files written in place or appended to.
int OpenRegularFile(const std::string& fileName, int flags, std::string& error, mode_t mode = 0666);
// The same for reading, where a link may lead to the file.
int OpenFileToRead(const std::string& fileName, std::string& error);

// Gives the open file the owner and group of a file it replaces where this process may (root
// gives both, another process its own file one of its groups; what it may not give stays its
// own), then its permissions. False with errno set when a step fails.
bool TakeOwnerAndMode(int fd, const struct stat& replaced);

// A file made to replace its target: created exclusively under a fresh name in the target's
// folder (following no link, with the target's permissions when it exists, and its owner and
// group where this process may give them), written through Fd, and renamed over the target
// by Commit, so a reader or a crash sees the old file or the new one, never a torn one.
// Removed unless it was put in place.
class TNewFile {
public:
    TNewFile() = default;
    ~TNewFile() { Discard(); }
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // False with the reason (and errno) when the target is not a regular file or the new
    // file cannot be made.
    bool Create(const std::string& target, std::string& error, mode_t mode = 0666);
    int Fd() const { return FFd; }
    // Syncs its data when asked and closes it; on a failure the file is removed.
    bool Close(bool sync, std::string& error);
    // Closes it (when open) and renames it over the target, unless something other than a
    // regular file has come to stand there; on a failure the file is removed and the target
    // is as it was.
    bool Commit(bool sync, std::string& error);
    // Closes and removes it.
    void Discard();
    // Removes the new files of the target that a process left when it ended before it put
    // them in place or removed them (a kill), for a caller that alone writes the target.
    // Named as earlier versions named them ("<target>.~" and eight letters or digits), a file
    // may as well be someone's copy ("TradesV3.cdx.~20261213"): it is kept, for the caller
    // to say. Names in name order.
    struct TLeftovers {
        std::vector<std::string> Removed;
        std::vector<std::string> Kept;
    };
    static TLeftovers RemoveLeftovers(const std::string& target);

private:
    std::string FTarget;
    std::string FName;
    int FFd = -1;
};

// The bytes as a new file over the target (TNewFile), synced when asked. False with errno
// set and the reason when it failed; the target is then as it was.
bool ReplaceFile(const std::string& fileName, const void* data, size_t n, bool sync, std::string& error);
bool ReplaceFile(const std::string& fileName, const void* data, size_t n, bool sync);
// ReplaceFile without a sync, the failure as a line that names the file.
bool WriteWholeFile(const std::string& fileName, std::string_view bytes, std::string& error);
// The whole file; false with the reason (and errno) when it cannot be read.
bool ReadWholeFile(const std::string& fileName, std::string& bytes, std::string& error);
// The reason alone of a failure these functions gave as "<fileName>: <reason>".
std::string ReasonOf(const std::string& error, const std::string& fileName);
