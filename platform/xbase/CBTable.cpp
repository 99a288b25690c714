#include "platform/xbase/CBTable.h"

#include <algorithm>
#include <cstring>

#include "foundation/KxUtilsDir.h"
#include "platform/xbase/XbIndexFile.h"

TCBTable::TCBTable() = default;
TCBTable::~TCBTable() = default;

TXbEngine& TCBTable::Engine() const
{
    if (!CBDataBase)
        throw EXbaseError("table " + FileAlias + " has no database");
    return CBDataBase->Engine;
}

void TCBTable::Check(bool ok) const
{
    if (!ok)
        throw EXbaseError(FTable ? FTable->Error() : "table " + FileAlias + " is not open");
}

void TCBTable::CheckActive() const
{
    if (!Active())
        throw EXbaseError("table " + (FileAlias.empty() ? FileNameOverride : FileAlias) + " is not open");
}

void TCBTable::CreateTable()
{
    TXbTable table(Engine());
    const std::string file = VolumePath(FileNameOverride);
    if (!table.Create(file, FieldDefs) || !table.OpenIndex(TagDefs, XbIndexPathFor(file)) || !table.FlushIndex())
        throw EXbaseError(table.Error());
}

void TCBTable::Open()
{
    TXbEngine& engine = Engine();
    if (!FTable)
        FTable = std::make_unique<TXbTable>(engine);
    engine.Settings.AccessMode = Exclusive ? kXbAccessExclusive : kXbAccessShared;
    engine.Settings.ReadOnly = false;
    const std::string file = VolumePath(FileNameOverride);
    FTable->OnWarning = [this](const std::string& line) {
        if (OnWarning)
            OnWarning(line);
    };
    Check(FTable->Open(file, FieldDefs.empty() ? nullptr : &FieldDefs));
    if (!FTable->OpenIndex(TagDefs, XbIndexPathFor(file))) {
        const std::string reason = FTable->Error();
        FTable->Close();
        throw EXbaseError(reason);
    }
}

void TCBTable::Close()
{
    if (FTable)
        FTable->Close();
}

bool TCBTable::Active() const { return FTable && FTable->IsOpen(); }

std::string TCBTable::Repairs() const { return FTable ? FTable->Repairs() : std::string(); }

void TCBTable::SelectTag(std::string_view name)
{
    CheckActive();
    Check(FTable->SelectTag(name));
    FTable->Top();
}

int32_t TCBTable::RecordCount() const
{
    CheckActive();
    return static_cast<int32_t>(FTable->RecordCount());
}

TXbField TCBTable::FieldByName(std::string_view name)
{
    CheckActive();
    TXbField field = FTable->Field(name);
    Check(field.Valid());
    return field;
}

bool TCBTable::Seek(std::string_view key)
{
    CheckActive();
    const bool found = FTable->SeekN(key.data(), static_cast<uint32_t>(key.size()));
    if (!found && !FTable->SelectedTag())
        throw EXbaseError(FTable->Error());
    return found;
}

void TCBTable::First()
{
    CheckActive();
    FTable->Top();
}

void TCBTable::Next()
{
    CheckActive();
    FTable->Skip(1);
}

bool TCBTable::Eof() const
{
    CheckActive();
    return FTable->Eof();
}

void TCBTable::Replace(TXbField field, std::string_view bytes)
{
    CheckActive();
    Check(field.Assign(bytes));
}

void TCBTable::Replace(TXbField field, int32_t value)
{
    CheckActive();
    Check(field.AssignInt(value));
}

void TCBTable::AppendStart()
{
    CheckActive();
    Check(FTable->AppendStart() && FTable->Blank());
}

void TCBTable::AppendEnd()
{
    CheckActive();
    Check(FTable->Append());
}

void TCBTable::BeginBatch()
{
    CheckActive();
    FTable->BeginBatch();
}

void TCBTable::EndBatch()
{
    CheckActive();
    Check(FTable->EndBatch());
}

size_t TCBTable::ReadBinary(TXbField field, void* out, size_t n) const
{
    CheckActive();
    const std::string_view bytes = field.Bytes();
    Check(field.Valid());
    n = std::min(n, bytes.size());
    std::memcpy(out, bytes.data(), n);
    return n;
}

int32_t TCBTable::ReadInteger(TXbField field) const
{
    CheckActive();
    Check(field.Valid());
    return field.AsInt();
}

void TCBTable::Reindex()
{
    CheckActive();
    if (!Exclusive)
        throw EXbaseError("table " + FileAlias + " needs exclusive access to reindex");
    Check(FTable->Reindex());
}
