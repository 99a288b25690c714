// The window of a socket connection: the pages TCP, UDP Receive, Multicast, UDP Send and
// Dataflow && Logs with their edits, switches, buttons and status bars, the three memos and
// the alarm colour of the connection log. It refreshes twice a second while shown. The form
// must outlive the window.
#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

#include "connections/KxSocketConnection.h"

class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QPushButton;
class QTabWidget;
class TBoolCheckBox;
class TIntEdit;
class TLogLinesView;
class TStatusPanelsView;
class TStringEdit;

class TFormSocketConnectionWindow : public QWidget {
public:
    explicit TFormSocketConnectionWindow(TFormSocketConnection& form, QWidget* parent = nullptr);
    ~TFormSocketConnectionWindow() override;

    void Refresh();

    QTabWidget* Pages() const { return FPages; }
    QPushButton* ButtonConnect() const { return FConnect; }
    QPushButton* ButtonDisconnect() const { return FDisconnect; }
    QComboBox* ComboServer() const { return FComboServer; }

private:
    QWidget* TcpPage();
    QWidget* UdpReceivePage();
    QWidget* MCastPage();
    QWidget* UdpSendPage();
    QWidget* FlowPage();
    void TextRow(QWidget* page, QFormLayout* grid, const char* caption, const char* name, std::string& field);
    void PortRow(QWidget* page, QFormLayout* grid, const char* caption, const char* name, int32_t& field);
    QWidget* FinishPage(QWidget* page, QFormLayout* grid, QHBoxLayout* row, const TStatusPanels& panels,
                        const char* name);
    TBoolCheckBox* Box(QWidget* page, const char* caption, const char* name, bool& value,
                       void (TFormSocketConnection::*click)(bool));

    TFormSocketConnection& FForm;
    QTimer FTimer;
    QTabWidget* FPages;
    QWidget* FPageWidgets[4] = {};
    TStringEdit* FServer;
    QComboBox* FComboServer;
    TIntEdit* FPort;
    QComboBox* FComboPort;
    QPushButton* FConnect;
    QPushButton* FDisconnect;
    TBoolCheckBox* FAutoReconnect;
    TBoolCheckBox* FAutoShift;
    TLogLinesView* FLog;
    std::vector<TBoolCheckBox*> FBoxes;
    std::vector<TStringEdit*> FTexts;
    std::vector<TIntEdit*> FNumbers;
    std::vector<TStatusPanelsView*> FStatus;
};
