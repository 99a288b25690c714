// SortDataSetOnField: the sort of a grid's table on one field through named indexes, as a
// click on a column title asks for it. The indexes are F + "__IdxA" (ascending) and
// F + "__IdxD" (descending), made on first use and reused.
#pragma once

#include <string>

class TMemTable;

// Puts the field's index in force and goes to the first record: descending when forced,
// else the other direction when the field's ascending index is in force, else ascending.
// False (nothing changes) when the table has no such field.
bool SortDataSetOnField(TMemTable& dataSet, const std::string& fieldName, bool forceDescending);
