/*
 * Creates the fixed set of send frames, each loading its saved settings as it is made, and hands
 * every packet to the frames that are active.
 */
#include "connections/KxUDPServer.h"

TFormUDPServer::TFormUDPServer() : TForm("FormUDPServer")
{
    Caption = "UDP Multiple Sender";
    for (int tag = 1; tag <= kFrames; ++tag) {
        // Tags run from 1, stored at tag - 1, the same mapping Frame(tag) reads back.
        FFrames[static_cast<size_t>(tag - 1)] = std::make_unique<TFrameUDPSend>(tag);
        Frame(tag).LoadSettings();
    }
}

void TFormUDPServer::SendToAll(const void* data, int32_t length, int32_t& count)
{
    count = 0;
    for (auto& frame : FFrames) {
        if (frame->Active()) {
            frame->Send(data, length);
            // count counts active frames handed the packet; the send's outcome is not looked at.
            ++count;
        }
    }
}
