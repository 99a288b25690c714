/*
 * Reads and writes whole files while checking what stands at a name: opens look before and after
 * opening that a regular file is there. A replacement is written into a fresh, randomly named file
 * beside the target (TNewFile), which Commit renames over it, so the target holds either the old
 * or the new content. TNewFile expects Create, then writes through Fd, then Commit or Discard.
 * Failures leave an error line "name: reason" with errno set to match. RemoveLeftovers deletes
 * fresh files that an interrupted run left behind.
 */
#include "foundation/KxUtilsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

// Returns fewer than n bytes only when end of file comes first, and -1 on a read error; a pread
// interrupted by a signal is retried at the same offset.
ssize_t ReadAllAt(int fd, void* data, size_t n, uint64_t offset)
{
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// A pwrite that writes nothing ends the write with errno EIO instead of looping; a partial write
// continues where it stopped.
bool WriteAllAt(int fd, const void* data, size_t n, uint64_t offset)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return true;
}

namespace {

// Links are tested first because callers pass lstat results, which show a link's own mode.
const char* KindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "an unknown kind of file";
}

// The refusal of what stands at the name, errno set to match it.
std::string NotAFile(const std::string& fileName, mode_t mode)
{
    // A directory gives EISDIR, a link ELOOP (as O_NOFOLLOW would), any other kind EEXIST; the
    // line reads like "/d/x: a directory, not a regular file".
    errno = S_ISDIR(mode) ? EISDIR : S_ISLNK(mode) ? ELOOP : EEXIST;
    return fileName + ": " + KindOf(mode) + ", not a regular file";
}

std::string SystemError(const std::string& fileName, int err)
{
    errno = err;
    return fileName + ": " + std::strerror(err);
}

constexpr char kFreshChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomChars = 8;
// A mark after the target's name that no one would pick for a copy of their own (such as
// "TradesV3.cdx.~20261213"), so that a leftover is told by its name alone.
constexpr std::string_view kFreshMark = ".~unfinished-";
// The mark of earlier versions, which such a copy can bear as well.
constexpr std::string_view kOldFreshMark = ".~";

// What every fresh name of the target begins with: the target's name (cut where a fresh
// name would pass the longest a name may be) and the mark.
std::string FreshNamePrefix(const std::string& target, std::string_view mark = kFreshMark)
{
    const size_t slash = target.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    // With NAME_MAX 255 the room is 255 - 13 - 8 = 234: a longer base name is cut to 234
    // characters so that base, mark and eight letters still form a legal name. The folder part is
    // never cut, and RemoveLeftovers, passing an empty mark, gets the same cut.
    const size_t room = NAME_MAX - kFreshMark.size() - kRandomChars;
    return target.substr(0, base + std::min<size_t>(target.size() - base, room)) + std::string(mark);
}

// A fresh name beside the target, the prefix and eight random letters: unguessable, so that
// nobody can plant it beforehand.
std::string FreshName(const std::string& target)
{
    // Seeded once per process, with the process id mixed in so that processes started together
    // draw different names.
    static std::mt19937_64 engine{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    std::string name = FreshNamePrefix(target);
    for (size_t i = 0; i < kRandomChars; ++i)
        name += kFreshChars[engine() % (sizeof kFreshChars - 1)];
    return name;
}

int OpenChecked(const std::string& fileName, int flags, mode_t mode, bool followLinks, std::string& error)
{
    // Looked at first, so that a device or a pipe is never opened at all.
    struct stat st{};
    // A name that does not exist yet passes this check, so O_CREAT can still make it.
    if ((followLinks ? ::stat(fileName.c_str(), &st) : ::lstat(fileName.c_str(), &st)) == 0 &&
        !S_ISREG(st.st_mode)) {
        error = NotAFile(fileName, st.st_mode);
        return -1;
    }
    // Non-blocking, so that a pipe put there meanwhile is not waited on.
    const int fd = ::open(fileName.c_str(),
                          flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW), mode);
    if (fd < 0) {
        const int err = errno;
        // After a failed open the name is looked at again for the reason: without followLinks a
        // link refused by O_NOFOLLOW is reported as a link; with followLinks a link, a dangling
        // one for instance, gets the system's own error.
        if (::lstat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && (!followLinks || !S_ISLNK(st.st_mode)))
            error = NotAFile(fileName, st.st_mode);
        else
            error = SystemError(fileName, err);
        return -1;
    }
    st = {};
    // Checked again on the open descriptor, since something else may have come to the name between
    // stat and open; st was reset, so a failed fstat shows as mode 0.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = st.st_mode == 0 ? SystemError(fileName, errno) : NotAFile(fileName, st.st_mode);
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // The non-blocking flag only guarded the open and is dropped unless the caller asked for it.
    if ((flags & O_NONBLOCK) == 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

// Gives the fresh file the replaced file's owner, group and permission bits. When the owner cannot
// be changed (EPERM), only the group is tried, and a refused group is accepted too; any other
// failure, or a failed fchmod, returns false with errno set.
bool TakeOwnerAndMode(int fd, const struct stat& replaced)
{
    // The owner and group before the mode: a change of owner clears the set-id bits.
    const bool owner = ::fchown(fd, replaced.st_uid, replaced.st_gid) == 0 ||
                       (errno == EPERM &&
                        (::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0 || errno == EPERM));
    return owner && ::fchmod(fd, replaced.st_mode & 07777) == 0;
}

bool ReplaceFile(const std::string& fileName, const void* data, size_t n, bool sync, std::string& error)
{
    // On a failed write the fresh file is removed and fileName stays as it was.
    TNewFile file;
    if (!file.Create(fileName, error))
        return false;
    if (!WriteAllAt(file.Fd(), data, n, 0)) {
        error = SystemError(fileName, errno);
        file.Discard();
        return false;
    }
    return file.Commit(sync, error);
}

std::string NonFileAt(const std::string& fileName)
{
    struct stat st{};
    const int err = errno;
    // Empty when nothing or a regular file stands at the name; errno is kept so the caller's error
    // stays valid.
    std::string line = ::lstat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? NotAFile(fileName, st.st_mode) : "";
    errno = err;
    return line;
}

int OpenRegularFile(const std::string& fileName, int flags, std::string& error, mode_t mode)
{
    // Refuses a symbolic link at the name itself, while OpenFileToRead follows links and checks
    // what they lead to.
    return OpenChecked(fileName, flags, mode, false, error);
}

int OpenFileToRead(const std::string& fileName, std::string& error)
{
    return OpenChecked(fileName, O_RDONLY, 0, true, error);
}

bool TNewFile::Create(const std::string& target, std::string& error, mode_t mode)
{
    // A file still unfinished from an earlier Create is removed first.
    Discard();
    struct stat st{};
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    // lstat, so a link at the target is refused rather than replaced.
    if (exists && !S_ISREG(st.st_mode)) {
        error = NotAFile(target, st.st_mode);
        return false;
    }
    // Exclusive: whatever stands at the name, a link included, makes it try another.
    for (int tries = 0; tries < 100; ++tries) {
        const std::string name = FreshName(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = SystemError(target, errno);
            return false;
        }
        FTarget = target;
        FName = name;
        FFd = fd;
        // Only a fresh file replacing an existing one takes its owner and mode; for a new target
        // the mode given is reduced by the umask.
        if (exists && !TakeOwnerAndMode(fd, st)) {
            error = SystemError(target, errno);
            Discard();
            return false;
        }
        return true;
    }
    error = target + ": no fresh name for a new file beside it";
    errno = EEXIST;
    return false;
}

bool TNewFile::Close(bool sync, std::string& error)
{
    if (FFd < 0)
        return true;
    // The first failure, flush or close, is the one reported, and it removes the fresh file.
    bool ok = !sync || ::fdatasync(FFd) == 0;
    int err = errno;
    if (::close(FFd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    FFd = -1;
    if (!ok) {
        error = SystemError(FTarget, err);
        Discard();
        errno = err;
    }
    return ok;
}

bool TNewFile::Commit(bool sync, std::string& error)
{
    if (!Close(sync, error))
        return false;
    // FName is empty when Create never succeeded or the file was already committed or discarded.
    if (FName.empty()) {
        error = FTarget + ": no new file to put in place";
        errno = EBADF;
        return false;
    }
    // Something else may have come to stand at the target since the file was made.
    std::string line = NonFileAt(FTarget);
    if (line.empty() && ::rename(FName.c_str(), FTarget.c_str()) != 0)
        line = SystemError(FTarget, errno);
    if (!line.empty()) {
        const int err = errno;
        error = std::move(line);
        Discard();
        errno = err;
        return false;
    }
    // Cleared so that a later Discard does not unlink whatever next takes the fresh name.
    FName.clear();
    return true;
}

// Matches names made of the target's base name, a mark and eight letters of kFreshChars. For
// "/d/TradesV3.cdx", "TradesV3.cdx.~unfinished-Ab3dE9xQ" is unlinked and listed in Removed, while
// "TradesV3.cdx.~Ab3dE9xQ", bearing the older mark, is only listed in Kept. Links and other
// non-regular entries are passed over.
TNewFile::TLeftovers TNewFile::RemoveLeftovers(const std::string& target)
{
    TLeftovers found;
    const std::string stem = FreshNamePrefix(target, "");
    const size_t slash = stem.rfind('/');
    // A target without a folder is looked for in the current directory.
    const std::string folder = slash == std::string::npos ? "." : stem.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    const auto named = [&](std::string_view name, std::string_view mark) {
        return name.size() == base.size() + mark.size() + kRandomChars && name.starts_with(base) &&
               name.substr(base.size(), mark.size()) == mark &&
               name.find_first_not_of(kFreshChars, base.size() + mark.size()) == std::string_view::npos;
    };
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const bool ours = named(name, kFreshMark);
        if (!ours && !named(name, kOldFreshMark))
            continue;
        struct stat st{};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!ours)
            found.Kept.emplace_back(name);
        else if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            found.Removed.emplace_back(name);
    }
    ::closedir(dir);
    // Sorted, since readdir gives no particular order.
    std::sort(found.Removed.begin(), found.Removed.end());
    std::sort(found.Kept.begin(), found.Kept.end());
    return found;
}

void TNewFile::Discard()
{
    // Can be called again at any time: it does nothing once descriptor and name are gone, and
    // errno is kept so an error set before it survives.
    const int err = errno;
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (!FName.empty())
        ::unlink(FName.c_str());
    FName.clear();
    errno = err;
}

bool ReplaceFile(const std::string& fileName, const void* data, size_t n, bool sync)
{
    std::string error;
    return ReplaceFile(fileName, data, n, sync, error);
}

bool WriteWholeFile(const std::string& fileName, std::string_view bytes, std::string& error)
{
    // Written without flushing to the device.
    return ReplaceFile(fileName, bytes.data(), bytes.size(), false, error);
}

std::string ReasonOf(const std::string& error, const std::string& fileName)
{
    // Strips the "fileName: " that NotAFile and SystemError put in front: "/d/x: Permission
    // denied" gives "Permission denied"; an error of another form comes back whole.
    return error.compare(0, fileName.size() + 2, fileName + ": ") == 0 ? error.substr(fileName.size() + 2) : error;
}

bool ReadWholeFile(const std::string& fileName, std::string& bytes, std::string& error)
{
    bytes.clear();
    const int fd = OpenFileToRead(fileName, error);
    if (fd < 0)
        return false;
    char buf[65536];
    ssize_t n;
    // An interrupted read is retried; the loop ends at end of file or at the first other error,
    // and on such an error the bytes read so far stay in bytes.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes.append(buf, static_cast<size_t>(n));
    const int err = n < 0 ? errno : 0;
    ::close(fd);
    if (err == 0)
        return true;
    error = fileName + ": " + std::strerror(err);
    errno = err;
    return false;
}
