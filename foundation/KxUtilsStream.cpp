#include "foundation/KxUtilsStream.h"

std::string StreamToString(TMemoryStream* stream)
{
    if (!stream)
        return {};
    stream->SetPosition(0);
    return std::string(stream->View());
}
