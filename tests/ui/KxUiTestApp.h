// The one QApplication of the window tests, on the offscreen platform.
#pragma once

#include <QApplication>
#include <cstdlib>

inline QApplication& UiApp()
{
    static int argc = 1;
    static char name[] = "kx_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}
