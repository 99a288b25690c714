/*
 * Builds T13 and T15 records from Tick2 or trade-table trades, maps exchange letters to slots and
 * file-name parts, and writes sets of per-exchange files. TExchangeFiles creates a slot's
 * TExchangeFile on its first record and passes records into that file's buffer, which Flush writes
 * out. Commit first closes every open file, then renames the replacing ones over their targets and
 * lists each target in slot order. A replacing file must be closed before its Commit.
 */
#include "store/KxTradeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// One letter fewer than slots: the last slot takes every letter not listed, and the order matches
// kSlotParts.
constexpr char kSlotLetters[kExchangeFileSlots - 1] = {'B', 'N', 'F', 'M', 'U', 'X'};
constexpr const char* kSlotParts[kExchangeFileSlots] = {"B", "N", "F", "M", "UN", "X", "R"};

[[noreturn]] void Fail(const std::string& file, const char* what, int err)
{
    throw ETradeFileError(file + ": " + what + ": " + std::strerror(err));
}

} // namespace

TT13Record T13FromTick2(const TTick2& r)
{
    TT13Record t = PackTick2Trade(r);
    // A 'Z' record keeps its quantity at T2::ZTotalQty, not where the repack reads it; memcpy
    // reads it without needing alignment.
    if (r.Kind == 'Z')
        std::memcpy(&t.TotalQty, reinterpret_cast<const uint8_t*>(&r) + T2::ZTotalQty, sizeof t.TotalQty);
    return t;
}

TT13Record T13FromTrade(int32_t scrip, int32_t time, int64_t rate, uint32_t totalQty, char flag)
{
    // The rate is divided as a double before narrowing, e.g. 1234500 gives 123.45, stored as the
    // nearest float.
    return {scrip, time, static_cast<float>(static_cast<double>(rate) / 10000.0), totalQty, flag};
}

TT15Record T15FromTrade(int32_t scrip, int32_t time, int64_t rate, uint32_t totalQty, int32_t openInt, char flag)
{
    return {scrip, time, static_cast<float>(static_cast<double>(rate) / 10000.0), totalQty, openInt, flag};
}

int ExchangeFileSlot(char letter)
{
    for (int i = 0; i < kExchangeFileSlots - 1; ++i)
        if (kSlotLetters[i] == letter)
            return i;
    // Any letter not listed, e.g. 'Q', goes to slot 6, whose part is "R".
    return kExchangeFileSlots - 1;
}

// Not range-checked: slot must be 0 to 6.
const char* ExchangeFilePart(int slot) { return kSlotParts[slot]; }

// ---- One file ----

TExchangeFile::TExchangeFile(std::string target, bool replace, bool sync)
    : FTarget(std::move(target)), FReplace(replace), FSync(sync), FBuffer(new char[kBufferSize])
{
}

TExchangeFile::~TExchangeFile()
{
    // A replacing file not put in place goes with FNew.
    if (!FReplace && FFd >= 0)
        ::close(FFd);
}

void TExchangeFile::Open(const std::string& header)
{
    FClosed = false;
    FUsed = 0;
    std::string error;
    if (FReplace) {
        if (!FNew.Create(FTarget, error, 0644))
            throw ETradeFileError("cannot create " + error);
        FFd = FNew.Fd();
        return;
    }
    // O_APPEND puts each write at the file's current end.
    FFd = OpenRegularFile(FTarget, O_WRONLY | O_CREAT | O_APPEND, error, 0644);
    if (FFd < 0)
        throw ETradeFileError("cannot open " + error);
    struct stat st {};
    if (::fstat(FFd, &st) != 0)
        Fail(FTarget, "cannot open", errno);
    // The header goes only into an empty file, so a second export of the day does not repeat it.
    if (st.st_size == 0)
        Append(header.data(), header.size());
}

void TExchangeFile::WriteOut(const void* data, size_t n)
{
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(FFd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as EIO, so the loop cannot spin without progress.
        if (w <= 0)
            Fail(FTarget, "cannot write", w < 0 ? errno : EIO);
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void TExchangeFile::Flush()
{
    const size_t n = FUsed;
    // FUsed is cleared before the write, so bytes whose write threw are not written again by a
    // later Flush.
    FUsed = 0;
    WriteOut(FBuffer.get(), n);
}

void TExchangeFile::Close()
{
    Flush();
    const int fd = FFd;
    // FFd is cleared before close, so IsOpen is false even when the close throws.
    FFd = -1;
    FClosed = true;
    std::string error;
    if (FReplace ? !FNew.Close(FSync, error) : ::close(fd) != 0)
        throw ETradeFileError("cannot write " + (FReplace ? error : FTarget + ": " + std::strerror(errno)));
}

void TExchangeFile::Commit()
{
    std::string error;
    // An appended file has nothing to rename.
    if (FReplace && !FNew.Commit(false, error))
        throw ETradeFileError("cannot replace " + error);
}

// ---- The set ----

TExchangeFiles::TExchangeFiles(std::string prefix, std::string suffix, TMode mode, bool sync)
    : FPrefix(std::move(prefix)), FSuffix(std::move(suffix)), FMode(mode), FSync(sync)
{
}

TExchangeFiles::~TExchangeFiles() = default;

TExchangeFile& TExchangeFiles::OpenFile(int slot, const std::string& header)
{
    std::unique_ptr<TExchangeFile>& f = FFiles[static_cast<size_t>(slot)];
    // The file and its name are made once per slot; later opens reuse it.
    if (!f)
        f = std::make_unique<TExchangeFile>(Name(slot), FMode == TMode::Replace, FSync);
    f->Open(header);
    return *f;
}

void TExchangeFiles::Open(const std::string& header)
{
    for (int slot = 0; slot < kExchangeFileSlots; ++slot)
        OpenFile(slot, header);
}

void TExchangeFiles::Commit()
{
    // Every file is whole before the first one replaces its target, so a failed write
    // leaves all targets as they were.
    for (auto& f : FFiles)
        if (f && f->IsOpen())
            f->Close();
    // Slots never used stay null and are skipped, so their targets are left untouched.
    for (auto& f : FFiles) {
        if (!f || !f->Closed())
            continue;
        f->Commit();
        FWritten.push_back(f->Target());
    }
}
