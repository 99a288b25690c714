// Controls of the connection windows over their forms' fields: text and number edits that
// write back as the operator types and show the field otherwise, the short rolling memos,
// and a status bar of five panels. Every field must outlive its control.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "foundation/KxLogLines.h"
#include "connections/KxSocketConnection.h"

class QLabel;

class TStringEdit : public QLineEdit {
public:
    TStringEdit(const QString& name, std::string& value, QWidget* parent = nullptr);
    // Shows the field unless the operator is typing in it.
    void Refresh();
    // Called when the operator leaves the edit.
    std::function<void()> OnExit;

private:
    std::string& FValue;
};

class TIntEdit : public QSpinBox {
public:
    TIntEdit(const QString& name, int32_t& value, int minimum, int maximum, QWidget* parent = nullptr);
    void Refresh();
    std::function<void()> OnExit;

private:
    int32_t& FValue;
};

// A read-only memo showing a TLogLines model's lines: it follows them while shown and
// catches up when shown again.
class TLogLinesView : public QPlainTextEdit {
public:
    TLogLinesView(TLogLines& lines, const QString& name, QWidget* parent = nullptr);
    ~TLogLinesView() override;
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TLogLines& FLines;
};

// The five panels of a page: count, bytes, last length, peer, time.
class TStatusPanelsView : public QWidget {
public:
    TStatusPanelsView(const TStatusPanels& panels, const QString& name, QWidget* parent = nullptr);
    void Refresh();
    QLabel* Panel(int index) const { return FPanels[index]; }

private:
    const TStatusPanels& FModel;
    QLabel* FPanels[5];
};

// Calls refresh when the window appears and twice a second while it shows.
void RefreshWhileShown(QWidget* window, QTimer& timer, std::function<void()> refresh);
