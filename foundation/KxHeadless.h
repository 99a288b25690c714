// Whether the process runs without windows: no display (neither DISPLAY nor
// WAYLAND_DISPLAY), the offscreen platform (QT_QPA_PLATFORM=offscreen), or
// ZIDEZOZIZU_HEADLESS=1. The application then creates no widget, switches the memo echo on
// (TFrameMemo::SetEcho) and installs no dialog box, so questions take their default answers.
#pragma once

bool RunsHeadless();
