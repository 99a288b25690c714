#include "connections/KxLogFileFields.h"

void TLogFileFields::Reset(uint16_t id, char kind)
{
    ConnectionID = id;
    Kind = kind;
    Connected = 0;
    Address.clear();
    MsgsIn = MsgsOut = 0;
    BytesIn = BytesOut = 0;
    Serial = 0;
    Ready = 0;
    FlushCount = BlockCount = 0;
    StartTime = 0;
    DataSeen = 0;
}
