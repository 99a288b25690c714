// The Qt model of a grid frame: the rows of its table's view (order and filter) in the
// grid's columns, with the frame's cell colours and the grid's fonts. It follows the table.
// The frame must outlive the model.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "console/tools/KxFrameViewDSetRosi.h"

class TMemTableModel : public QAbstractTableModel {
public:
    explicit TMemTableModel(TFrameViewDSetRosi& frame, QObject* parent = nullptr);
    ~TMemTableModel() override;

    // Follows the frame's table when it changed.
    void Attach();
    TMemTable* Table() const { return FTable; }
    // The table field shown in a column; -1 outside.
    int32_t FieldOf(int column) const;
    // The columns once more from the grid (after visibility or order changed).
    void Reset();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The table's current record moved (not by the view).
    std::function<void()> OnCurrentChanged;

private:
    TFrameViewDSetRosi& FFrame;
    TMemTable* FTable = nullptr;
    int FObserver = 0;
    std::vector<TGridColumn> FColumns;
};
