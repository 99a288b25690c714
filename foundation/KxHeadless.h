// Whether the process runs without windows: no display (neither DISPLAY nor
// WAYLAND_DISPLAY), the offscreen platform (QT_QPA_PLATFORM=offscreen), or
// ZIDEZOZIZU_HEADLESS=1. The application then creates no widget, switches the memo echo on
// (TFrameMemo::SetEcho) and installs no dialog box, so questions take their default answers.
// ZIDEZOZIZU_HEADLESS=0 keeps the windows whatever the platform: on the offscreen one they
// are drawn without a screen, as the tests of the program with its windows run it.
#pragma once

bool RunsHeadless();
