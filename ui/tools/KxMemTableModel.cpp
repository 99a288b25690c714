#include "ui/tools/KxMemTableModel.h"

#include "console/tools/KxMemTable.h"
#include "ui/tools/KxGridLook.h"

namespace {

Qt::Alignment AlignmentOf(TAlignment a)
{
    switch (a) {
    case TAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::Center: return Qt::AlignCenter;
    case TAlignment::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

TMemTableModel::TMemTableModel(TFrameViewDSetRosi& frame, QObject* parent) : QAbstractTableModel(parent), FFrame(frame)
{
    Attach();
}

TMemTableModel::~TMemTableModel()
{
    if (FTable)
        FTable->Unsubscribe(FObserver);
}

void TMemTableModel::Attach()
{
    if (FTable == FFrame.DataSet())
        return;
    if (FTable)
        FTable->Unsubscribe(FObserver);
    FTable = FFrame.DataSet();
    if (FTable)
        FObserver = FTable->Subscribe([this](TTableChange change) {
            if (change == TTableChange::Current) {
                emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
                if (OnCurrentChanged)
                    OnCurrentChanged();
                return;
            }
            Reset();
        });
    Reset();
}

void TMemTableModel::Reset()
{
    beginResetModel();
    FColumns = FFrame.rDBGrid.Columns();
    endResetModel();
    if (OnCurrentChanged)
        OnCurrentChanged();
}

int32_t TMemTableModel::FieldOf(int column) const
{
    return column >= 0 && column < static_cast<int>(FColumns.size()) ? FColumns[static_cast<size_t>(column)].Field : -1;
}

int TMemTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !FTable ? 0 : FTable->RecordCount();
}

int TMemTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TMemTableModel::data(const QModelIndex& index, int role) const
{
    const int32_t field = FieldOf(index.column());
    if (!FTable || field < 0 || index.row() >= FTable->RecordCount())
        return {};
    const TMemField& f = FTable->Field(field);
    const TrDBGrid& grid = FFrame.rDBGrid;
    const bool checkBox = f.DataType == TFieldType::Boolean && grid.HasOptionEx(dgeCheckBoxBooleans);
    switch (role) {
    case Qt::DisplayRole:
        return checkBox ? QVariant() : QString::fromStdString(FTable->DisplayText(FTable->RowAt(index.row()), field));
    case Qt::CheckStateRole: {
        if (!checkBox)
            return {};
        const TFieldValue& v = FTable->Cell(FTable->RowAt(index.row()), field);
        return std::holds_alternative<bool>(v) && std::get<bool>(v) ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(AlignmentOf(f.Alignment));
    case Qt::FontRole: return ToQFont(grid.Font);
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        TColor font = grid.Font.Color, background = grid.Color;
        FFrame.CellColors(field, index.row(), false, font, background);
        return ToQColor(role == Qt::ForegroundRole ? font : background);
    }
    default: return {};
    }
}

QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole && FTable && section == FTable->RecNo() ? QString::fromUtf8("\u25B6") : QVariant();
    const int32_t field = FieldOf(section);
    if (!FTable || field < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(FTable->Field(field).Title());
    case Qt::FontRole: return ToQFont(FFrame.rDBGrid.TitleFont);
    case Qt::ForegroundRole: return ToQColor(FFrame.rDBGrid.TitleFont.Color);
    default: return {};
    }
}
