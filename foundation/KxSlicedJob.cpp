#include "foundation/KxSlicedJob.h"

#include <exception>

TSlicedJob::TSlicedJob() : FTimer(CreateTimer())
{
    FTimer->SetInterval(kSliceInterval);
    FTimer->OnTimer = [this] { Tick(); };
}

TSlicedJob::~TSlicedJob()
{
    FTimer->SetEnabled(false);
}

bool TSlicedJob::Start(TSlice slice, TDone done)
{
    if (Running() || !slice)
        return false;
    FSlice = std::move(slice);
    FDone = std::move(done);
    FTimer->SetEnabled(true);
    return true;
}

void TSlicedJob::Stop()
{
    if (Running())
        End(true);
}

void TSlicedJob::Tick()
{
    if (!Running())
        return;
    // A slice that throws ends the job like a stop; its owner reports what it reached.
    bool finished = true;
    bool stopped = false;
    try {
        finished = FSlice();
    } catch (const std::exception&) {
        stopped = true;
    }
    if (finished || stopped)
        End(stopped);
}

void TSlicedJob::End(bool stopped)
{
    FTimer->SetEnabled(false);
    // The callbacks may start the next job.
    TDone done = std::move(FDone);
    FSlice = nullptr;
    FDone = nullptr;
    if (done)
        done(stopped);
}
