// What the server and its browser process say to each other, a message a datagram: its
// fields separated by NUL bytes, the first its kind. The server sends the proxy (again when
// its settings change) and then the page to show, with the window's kept place or else the
// main window's, and whether a question box of its is up (the browser then steps down under it); the browser
// says it is alive (from its loop, so silence means a held loop), the address it is about to
// lay out, where its window went, and that the operator closed it.
#pragma once

#include <string>
#include <string_view>

#include "foundation/KxForm.h"
#include "platform/ChildProcess.h"
#include "platform/Http.h"

enum class TBrowserMessageKind { Proxy, Show, Alive, Page, Bounds, Closed, Question };

struct TBrowserMessage {
    TBrowserMessageKind Kind = TBrowserMessageKind::Alive;
    THttpProxy Proxy{};    // Proxy
    std::string Address{}; // Show, Page
    TWindowBounds Bounds{};// Show (no place kept: all 0), Bounds
    TWindowShowState State = TWindowShowState::Normal;
    // Show, for a window with no place kept: the main window's frame and client area (all 0
    // when unknown) and the foot of its menus, so that the window opens beside it.
    TWindowBounds OwnerFrame{};
    TWindowBounds OwnerClient{};
    int32_t OwnerMenusFoot = 0;
    bool QuestionUp = false; // Question
};

std::string EncodeBrowserMessage(const TBrowserMessage& message);
// The message, checked whole: its kind known, its field count that kind's, its numbers
// numbers, no longer than kMaxBrowserMessage; false with the reason otherwise.
bool DecodeBrowserMessage(std::string_view bytes, TBrowserMessage& message, std::string& why);

inline constexpr size_t kMaxBrowserMessage = ChildProcess::kMaxMessage;
