// TFormUDPServer: the UDP multiple sender: every broadcast packet goes as one datagram to
// each of up to five destinations whose "Send ?" is ticked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "connections/KxFrameUDPSend.h"
#include "foundation/KxForm.h"

class TFormUDPServer : public TForm {
public:
    static constexpr int kFrames = 5;

    TFormUDPServer();

    // Sends through every open destination in order; count: the destinations used.
    void SendToAll(const void* data, int32_t length, int32_t& count);

    TFrameUDPSend& Frame(int tag) { return *FFrames[static_cast<size_t>(tag - 1)]; }

private:
    std::array<std::unique_ptr<TFrameUDPSend>, kFrames> FFrames;
};
