// TFormFileReader: plays a raw dump file back into the system at a set pace, as if the
// data were arriving live. Each timer tick reads one slice; the dump decoder cuts the slices
// back into the recorded chunks, and each chunk goes to OnDumpRecord under the topic
// "file." and the source ("file.nse", "file.bse", ...).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/KxForm.h"
#include "foundation/KxUtilsDump.h"
#include "platform/Clock.h"
#include "platform/Timer.h"

class TFormFileReader : public TForm {
public:
    static constexpr int32_t kMinTimerInterval = 100;
    static constexpr int32_t kDecoderRoom = 8192;

    // The data is valid during the call only.
    using TDumpRecordEvent = std::function<void(const std::string& topic, int32_t sourceId, TDateTime time,
                                                const uint8_t* data, int32_t length)>;
    using TRawDataEvent =
        std::function<void(const std::string& topic, int32_t sourceId, int32_t length, const uint8_t* data)>;
    using TStateEvent = std::function<void(int32_t state)>;

    // A blank source takes the saved one and leaves the source editable.
    explicit TFormFileReader(const std::string& source = {});
    ~TFormFileReader() override;

    // Start refuses a pace that cannot advance and a file it cannot read (a message says
    // why) and returns false.
    bool ButtonStartClick();
    void ButtonPauseClick();
    void ButtonStopClick();
    void TimerTimer();
    // The open button's dialog chose a file.
    void SpeedButtonOpenClick(const std::string& chosen);
    // Leaving the timer edit raises it to the minimum.
    void AdvEditTimerExit();

    // "file." and the trimmed source, in lower case.
    std::string Topic() const;
    bool FileOpen() const { return FFd >= 0; }
    bool Running() const { return FTimer->Enabled(); }

    // Controls.
    std::string EditFileName;
    std::string EditSource;
    bool EditSourceEnabled = true;
    bool CheckBoxDecodeTime = true;
    int32_t AdvEditTimer = 1000;
    std::string EditCPS = "1000";
    bool CheckBoxFixedPacket = false;
    int32_t AdvEditPacketSize = 512;
    std::string EditStartFrom = "0";
    int32_t AdvEditPauseAfter = 10000;
    bool CheckBoxSendOutput = true;
    bool ButtonStartEnabled = true;
    bool ButtonStopEnabled = false;
    std::string ButtonPauseCaption = "Pause";

    // Status: slices read, total bytes, rate ("cps"), decoder's skipped bytes, last chunk time.
    int32_t SlicesRead = 0;
    int64_t TotalBytes = 0;
    int32_t Rate = 0;
    std::string PanelRejectBytes;
    std::string PanelTime;
    std::string StatusText() const;

    TDumpRecordEvent OnDumpRecord;
    TRawDataEvent OnRawData;
    TStateEvent OnState;

    Timer& ReaderTimer() { return *FTimer; }

private:
    void LoadSettings();
    void SaveSettings();
    std::string Key(const char* name) const;
    // Bytes per tick; 0 when the pace cannot advance.
    int64_t SliceSize() const;
    void HandOn(const uint8_t* data, int32_t n);
    void Chunk(TDateTime time, const uint8_t* data, int32_t length);
    // Opens the named file (its real path); when it cannot be read, the line that names it
    // and says why (a pipe or a folder is refused, never waited on).
    std::string OpenFile();
    void CloseFile();
    void State(int32_t state);

    std::unique_ptr<Timer> FTimer;
    TDumpDecoder FDecoder;
    std::string FDrive;
    int FFd = -1;
    TDateTime FStartTime = 0;
    std::string FTopic;
    std::unique_ptr<uint8_t[]> FSlice;
    int64_t FSliceRoom = 0;
};
