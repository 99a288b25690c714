#include "console/tools/KxSQLMemTableSort.h"

#include "console/tools/KxMemTable.h"
#include "foundation/KxUtilsString.h"

bool SortDataSetOnField(TMemTable& dataSet, const std::string& fieldName, bool forceDescending)
{
    const int32_t field = dataSet.FindField(fieldName);
    if (field < 0)
        return false;
    const std::string name = dataSet.Field(field).FieldName;
    const std::string ascending = name + "__IdxA";
    const std::string descending = name + "__IdxD";
    const std::string index =
        forceDescending || SameText(dataSet.IndexName(), ascending) ? descending : ascending;
    bool known = false;
    for (const TIndexDef& d : dataSet.IndexDefs())
        known = known || SameText(d.Name, index);
    if (!known)
        dataSet.AddIndex(index, name, index == descending);
    dataSet.SetIndexName(index);
    dataSet.First();
    return true;
}
