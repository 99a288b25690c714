#include "connections/KxFileReader.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/KxUtilsDate.h"
#include "foundation/KxUtilsDialog.h"
#include "foundation/KxUtilsDir.h"
#include "foundation/KxUtilsFile.h"
#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsRegistry.h"
#include "foundation/KxUtilsString.h"

namespace {

// A slice is read into memory whole; a pace asking for more than this is refused.
constexpr int64_t kMaxSlice = 64LL << 20;

bool ParseNumber(const std::string& text, double& value)
{
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end && *end == 0 && std::isfinite(value);
}

} // namespace

TFormFileReader::TFormFileReader(const std::string& source)
    : TForm("FormFileReader", TOwner::MainForm), FTimer(CreateTimer()), FDecoder(kDecoderRoom),
      FDrive(GetExeDrive())
{
    if (!Trim(source).empty()) {
        EditSource = source;
        EditSourceEnabled = false;
    } else {
        EditSource = ReadUserString(Key("-FileReader-Source"), "NSE");
    }
    Caption = "File Reader - " + EditSource;
    FDecoder.OnChunk = [this](const std::string&, int32_t, TDateTime time, const uint8_t* data, int32_t length) {
        Chunk(time, data, length);
    };
    FTimer->OnTimer = [this] { TimerTimer(); };
    LoadSettings();
}

TFormFileReader::~TFormFileReader()
{
    FTimer->SetEnabled(false);
    CloseFile();
}

std::string TFormFileReader::Key(const char* name) const { return FDrive + name; }

void TFormFileReader::LoadSettings()
{
    EditFileName = ReadUserString(Key("-FileReader-FileName"), FDrive + GetDataRootFolder());
    CheckBoxDecodeTime = ReadUserInt(Key("-FileReader-DecodeTime"), 1) != 0;
    AdvEditTimer = ReadUserInt(Key("-FileReader-Timer"), 1000);
    EditCPS = ReadUserString(Key("-FileReader-CPS"), "1000");
    CheckBoxFixedPacket = ReadUserInt(Key("-FileReader-FixedPacket"), 0) != 0;
    AdvEditPacketSize = ReadUserInt(Key("-FileReader-PacketSize"), 512);
    EditStartFrom = ReadUserString(Key("-FileReader-StartFrom"), "0");
    AdvEditPauseAfter = ReadUserInt(Key("-FileReader-PauseAfter"), 10000);
    CheckBoxSendOutput = ReadUserInt(Key("-FileReader-SendOutput"), 1) != 0;
}

void TFormFileReader::SaveSettings()
{
    WriteUserString(Key("-FileReader-FileName"), EditFileName);
    WriteUserString(Key("-FileReader-Source"), EditSource);
    WriteUserInt(Key("-FileReader-DecodeTime"), CheckBoxDecodeTime ? 1 : 0);
    WriteUserInt(Key("-FileReader-Timer"), AdvEditTimer);
    WriteUserString(Key("-FileReader-CPS"), EditCPS);
    WriteUserInt(Key("-FileReader-FixedPacket"), CheckBoxFixedPacket ? 1 : 0);
    WriteUserInt(Key("-FileReader-PacketSize"), AdvEditPacketSize);
    WriteUserString(Key("-FileReader-StartFrom"), EditStartFrom);
    WriteUserInt(Key("-FileReader-PauseAfter"), AdvEditPauseAfter);
    WriteUserInt(Key("-FileReader-SendOutput"), CheckBoxSendOutput ? 1 : 0);
}

std::string TFormFileReader::Topic() const { return "file." + LowerCase(Trim(EditSource)); }

void TFormFileReader::AdvEditTimerExit()
{
    if (AdvEditTimer < kMinTimerInterval)
        AdvEditTimer = kMinTimerInterval;
}

int64_t TFormFileReader::SliceSize() const
{
    if (CheckBoxFixedPacket)
        return AdvEditPacketSize;
    double cps = 0;
    if (!ParseNumber(EditCPS, cps) || AdvEditTimer <= 0)
        return 0;
    const double slice = std::nearbyint(cps * 1000.0 / AdvEditTimer);
    return slice >= 1 && slice <= static_cast<double>(kMaxSlice) ? static_cast<int64_t>(slice) : 0;
}

bool TFormFileReader::ButtonStartClick()
{
    AdvEditTimerExit();
    const int64_t slice = SliceSize();
    if (slice < 1 || slice > kMaxSlice) {
        ShowMessage(Format("The pace reads %s a tick: give a packet size or CPS that reads from 1 byte to "
                           "%lld bytes a tick.",
                           slice < 1 ? "nothing" : "too much", static_cast<long long>(kMaxSlice)));
        return false;
    }
    // A file that cannot be read starts nothing: a replay whose ticks read nothing would look
    // like one that runs.
    if (!FileOpen()) {
        const std::string problem = OpenFile();
        if (!problem.empty()) {
            ShowMessage("Cannot replay " + problem);
            return false;
        }
    }
    SaveSettings();
    ButtonStartEnabled = false;
    ButtonStopEnabled = true;
    FStartTime = Now();
    SlicesRead = 0;
    TotalBytes = 0;
    Rate = 0;
    // A chunk left half-read by the last run must not run into this one.
    FDecoder.Queue.Clear();
    const off_t size = ::lseek(FFd, 0, SEEK_END);
    const long long from = std::max(0LL, std::atoll(Trim(EditStartFrom).c_str()));
    ::lseek(FFd, static_cast<off_t>(std::min<long long>(size, from)), SEEK_SET);
    State(0);
    FTimer->SetInterval(AdvEditTimer);
    FTimer->SetEnabled(true);
    return true;
}

void TFormFileReader::TimerTimer()
{
    if (!FileOpen())
        return;
    const int64_t slice = SliceSize();
    if (slice < 1) {
        ButtonStopClick();
        return;
    }
    if (slice > FSliceRoom) {
        FSlice = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(slice));
        FSliceRoom = slice;
    }
    int64_t got = 0;
    while (got < slice) {
        const ssize_t n = ::read(FFd, FSlice.get() + got, static_cast<size_t>(slice - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    HandOn(FSlice.get(), static_cast<int32_t>(got));
    if (got < slice)
        ButtonStopClick();
    else if (AdvEditPauseAfter < TotalBytes)
        ButtonPauseClick();
}

void TFormFileReader::HandOn(const uint8_t* data, int32_t n)
{
    ++SlicesRead;
    TotalBytes += n;
    const int64_t seconds = static_cast<int64_t>((Now() - FStartTime) * 86400.0);
    Rate = seconds > 0 ? static_cast<int32_t>(TotalBytes / seconds) : 0;
    FTopic = Topic();
    if (CheckBoxDecodeTime) {
        FDecoder.SourceName = FTopic;
        FDecoder.SourceId = 1;
        FDecoder.Feed(data, n);
        PanelRejectBytes = Format("%lld", static_cast<long long>(FDecoder.SkippedBytes));
    } else if (CheckBoxSendOutput && OnRawData) {
        OnRawData(FTopic, 1, n, data);
    }
}

void TFormFileReader::Chunk(TDateTime time, const uint8_t* data, int32_t length)
{
    if (OnDumpRecord && CheckBoxSendOutput)
        OnDumpRecord(FTopic, 1, time, data, length);
    PanelTime = FormatDateTime("hh:nn:ss", time);
}

std::string TFormFileReader::StatusText() const
{
    return Format("%d  %lld  %d cps", SlicesRead, static_cast<long long>(TotalBytes), Rate);
}

void TFormFileReader::ButtonPauseClick()
{
    FTimer->SetEnabled(!FTimer->Enabled());
    if (FTimer->Enabled()) {
        ButtonPauseCaption = "Pause";
        State(2);
    } else {
        ButtonPauseCaption = "Resume";
        State(1);
    }
}

void TFormFileReader::ButtonStopClick()
{
    ButtonStartEnabled = true;
    ButtonStopEnabled = false;
    CloseFile();
    FTimer->SetEnabled(false);
    State(3);
}

void TFormFileReader::SpeedButtonOpenClick(const std::string& chosen)
{
    if (!chosen.empty())
        EditFileName = chosen;
}

std::string TFormFileReader::OpenFile()
{
    // A pipe or a folder is refused, never waited on.
    std::string error;
    const int fd = OpenFileToRead(VolumePath(EditFileName), error);
    if (fd < 0)
        return error;
    FFd = fd;
    return {};
}

void TFormFileReader::CloseFile()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

void TFormFileReader::State(int32_t state)
{
    if (OnState)
        OnState(state);
}
