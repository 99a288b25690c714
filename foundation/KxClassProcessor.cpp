#include "foundation/KxClassProcessor.h"

void TProcessor::Init()
{
    if (!FBuffer)
        FBuffer = std::make_unique<TBuffer>(kQueueCapacity);
    Reset();
}

void TProcessor::Reset()
{
    FBuffer->Clear();
    TotalBytes = Appends = BytesSkipped = PacketsAccepted = 0;
    InPacket = false;
    Spare = 0;
}

void TProcessor::Append(const void* data, int32_t n)
{
    FBuffer->Write(data, n);
    ++Appends;
    // Counts what was offered, also when the queue stored less.
    AddWrapping(TotalBytes, n);
}

void TProcessor::Skip(int32_t n)
{
    FBuffer->Remove(n);
    if (FBuffer->WriteIndex > kSkipCompactAbove)
        FBuffer->Compact();
    AddWrapping(BytesSkipped, n);
}
