// The window of the masters download ("Download Masters"): the server list, "Refresh Latest
// Masters", "Download Latest Masters" and "Stop", the grid of listed files (Sel shown as
// Yes/No and switched by a click, Path hidden, the popup "Mark All" / "Unmark All"), the
// log memo and the status bar. The form must outlive the window.
#pragma once

#include <QAbstractTableModel>

#include "console/tools/KxDownloadMasters.h"
#include "ui/KxCustomFormWindow.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// The grid table "RTDownloadMasters" over the form's rows.
class TDownloadMastersModel : public QAbstractTableModel {
public:
    enum TColumn { Sel, FileName, Path, DateTime, PrevDateTime, Size, ColumnCount };

    explicit TDownloadMastersModel(TFormDownloadMasters& form, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The rows changed (count or values).
    void Reload();

private:
    TFormDownloadMasters& FForm;
    size_t FRows = 0;
};

class TFormDownloadMastersWindow : public TFormCustomWindow {
public:
    explicit TFormDownloadMastersWindow(TFormDownloadMasters& form, QWidget* parent = nullptr);
    ~TFormDownloadMastersWindow() override;

    void Refresh();

    QTableView* Grid() const { return FGrid; }
    QPushButton* ButtonRefresh() const { return FRefresh; }
    QPushButton* ButtonDownload() const { return FDownload; }
    QPushButton* ButtonStop() const { return FStop; }

private:
    TFormDownloadMasters& FForm;
    TDownloadMastersModel* FModel;
    QComboBox* FServer;
    QPushButton* FRefresh;
    QPushButton* FDownload;
    QPushButton* FStop;
    QTableView* FGrid;
    QLabel* FPanels[3];
};
