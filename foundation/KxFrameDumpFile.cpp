#include "foundation/KxFrameDumpFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include "foundation/KxErrorLogSlot.h"
#include "foundation/KxFrameMemo.h"
#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

TFrameDumpFile::TFrameDumpFile(std::string name) : Name(std::move(name))
{
    InitDumpChunkHeader(Header);
    Folder = GetAppRootFolder() + "\\logs\\" + FormatDateTime("yymmdd", Now()) + "\\";
}

TFrameDumpFile::~TFrameDumpFile()
{
    OnChange = nullptr;
    OnLog = nullptr;
    CloseFile();
}

std::string TFrameDumpFile::GetFileName(bool force)
{
    std::string name = Folder;
    if (!DatePattern.empty()) {
        CurrentDateText = FormatDateTime(DatePattern, Now());
        name += CurrentDateText;
    }
    name = VolumePath(name + Suffix);
    if (!force && !Trim(EditFileName).empty())
        return EditFileName;
    EditFileName = name;
    Changed();
    return name;
}

void TFrameDumpFile::OpenFile(bool force)
{
    if (Open())
        return;
    const std::string name = GetFileName(force);
    // The name's own folders: the frame's folder for a computed name, and those of a
    // name the operator typed.
    CheckOrMakeFullPath(name);
    std::string error;
    const int fd = OpenRegularFile(name, O_RDWR | O_CREAT, error, 0644);
    const off_t end = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
    if (end < 0) {
        // The reason after the "<name>: " the open's line starts with.
        const std::string reason =
            fd >= 0 ? std::strerror(errno) : error.substr(std::min(error.size(), name.size() + 2));
        if (fd >= 0)
            ::close(fd);
        Refused("Cannot open", name, reason);
        return;
    }
    FFd = fd;
    FSize = end;
    EditFileNameEnabled = false;
    UpdateSizePanel();
    Changed();
}

void TFrameDumpFile::CloseFile()
{
    if (!Open())
        return;
    WriteGathered();
    if (!Open())
        return;
    ::close(FFd);
    FFd = -1;
    if (ReEnableNameOnClose)
        EditFileNameEnabled = true;
    Changed();
}

bool TFrameDumpFile::WriteAll(const void* first, size_t firstSize, const uint8_t* data, size_t n)
{
    iovec parts[2] = {{const_cast<void*>(first), firstSize}, {const_cast<uint8_t*>(data), n}};
    iovec* part = parts[0].iov_len ? parts : parts + 1;
    int count = static_cast<int>(parts + 2 - part);
    while (count > 0) {
        const ssize_t written = ::writev(FFd, part, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        FSize += written;
        size_t left = static_cast<size_t>(written);
        while (count > 0 && left >= part->iov_len) {
            left -= part->iov_len;
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<uint8_t*>(part->iov_base) + left;
            part->iov_len -= left;
        }
    }
    // The file took the bytes: a later refusal is a new one.
    FRefusalSaid = false;
    return true;
}

bool TFrameDumpFile::Ready()
{
    if (RollOnNewDate && FormatDateTime(DatePattern, Now()) != CurrentDateText)
        CloseFile();
    if (!Open())
        OpenFile(true);
    return Open();
}

void TFrameDumpFile::WriteFailed(int64_t sizeBefore)
{
    const std::string reason = std::strerror(errno);
    // Cut a half-written block off so the file stays a whole sequence of blocks.
    if (::ftruncate(FFd, sizeBefore) == 0)
        FSize = sizeBefore;
    FGathered.clear();
    CloseFile();
    Refused("Cannot write", EditFileName, reason);
}

void TFrameDumpFile::WriteData(const void* data, int32_t n)
{
    if (!CheckBoxSave || !Ready())
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int64_t sizeBefore = FSize;
    if (HeaderMode)
        Header.Time = Now();
    for (int32_t done = 0; done < n;) {
        // The length field holds 65,535 at most: a larger block becomes several chunks of
        // one time, each readable on its own.
        const int32_t part = HeaderMode && n - done > kMaxDumpChunkData ? kMaxDumpChunkData : n - done;
        const size_t headSize = HeaderMode ? sizeof Header : 0;
        Header.DataLength = static_cast<uint16_t>(part);
        if (FBatchDepth > 0) {
            const auto* head = reinterpret_cast<const uint8_t*>(&Header);
            FGathered.insert(FGathered.end(), head, head + headSize);
            FGathered.insert(FGathered.end(), bytes + done, bytes + done + part);
        } else if (!WriteAll(&Header, headSize, bytes + done, static_cast<size_t>(part))) {
            WriteFailed(sizeBefore);
            return;
        }
        done += part;
    }
    if (FBatchDepth == 0)
        SizeChanged();
}

void TFrameDumpFile::EndBatch()
{
    if (FBatchDepth > 0 && --FBatchDepth > 0)
        return;
    WriteGathered();
    SizeChanged();
}

void TFrameDumpFile::WriteGathered()
{
    if (FGathered.empty())
        return;
    // Closed meanwhile (the operator, a new date): what was gathered goes to the file of now.
    if (!Open())
        OpenFile(true);
    if (!Open()) {
        FGathered.clear();
        return;
    }
    const int64_t sizeBefore = FSize;
    if (!WriteAll(nullptr, 0, FGathered.data(), FGathered.size())) {
        WriteFailed(sizeBefore);
        return;
    }
    FGathered.clear();
}

void TFrameDumpFile::SizeChanged()
{
    if (!ShowSize)
        return;
    UpdateSizePanel();
    Changed();
}

void TFrameDumpFile::WriteLine(const std::string& text)
{
    FLine.assign(text);
    FLine += "\r\n";
    WriteData(FLine.data(), static_cast<int32_t>(FLine.size()));
}

void TFrameDumpFile::SpeedButtonResetClick()
{
    const std::string name = GetFileName(false);
    if (MessageDlg("Do you want to reset " + name + " ?", TMsgDlgType::mtConfirmation, mbYesNo) !=
        TModalResult::mrYes)
        return;
    CloseFile();
    ClearFileAttributes(name);
    if (::unlink(name.c_str()) == 0)
        ShowMessage(name + " is deleted.");
}

void TFrameDumpFile::Refused(const std::string& verb, const std::string& fileName, const std::string& reason)
{
    ++WriteErrors;
    LastError = verb + " " + fileName + ": " + reason;
    UpdateSizePanel();
    Changed();
    if (FRefusalSaid)
        return;
    // Marked first: the error log writes through a frame of its own, and when that frame is
    // the one refused, its entry comes back here.
    FRefusalSaid = true;
    if (OnLog)
        OnLog(LastError);
    else
        TFrameMemo::EchoLine(Name, LastError);
    FileErrorToErrorLog(Name, verb, fileName, reason);
}

void TFrameDumpFile::UpdateSizePanel()
{
    PanelSize = Format("%lld", static_cast<long long>(FSize));
    if (WriteErrors > 0)
        AppendFormat(PanelSize, " Err %d", WriteErrors);
}
