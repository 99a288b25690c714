/*
 * Reads, checks and builds the table file header laid out in XbFormat.h. XbParseHeader walks the
 * 32-byte field descriptors up to their end mark and checks each name, type and width with the
 * same helpers XbLayoutFields applies to caller-defined rows. It then checks the header and record
 * lengths against what the descriptors add up to. XbLayoutFields gives offsets from 1, after the
 * deletion byte, and XbBuildTable writes those descriptors back with the end-of-file mark right
 * after the header, so a new table counts zero records. The two store functions change a header in
 * place.
 */
#include "platform/xbase/XbFormat.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cstring>

#include "foundation/KxUtilsFormat.h"
#include "foundation/KxUtilsString.h"

namespace {

// Ten characters leave the descriptor's eleventh name byte for a terminating zero; a name filling
// all 11 bytes is read whole by strnlen and then fails XbValidName.
constexpr size_t kMaxNameLength = 10;
// The record length is a 16-bit word too.
constexpr uint32_t kMaxRecordLength = 65500;
// A character width must fit the descriptor's single length byte.
constexpr uint32_t kMaxCharLength = 254;

// The one width a type allows, or 0 for character fields (1 to 254).
uint32_t FixedLength(char type) { return type == 'I' ? 4 : type == 'Y' ? 8 : 0; }

// Shared by parsing and layout, so a file and a caller's rows meet the same rules for type and
// width.
bool CheckField(const std::string& name, char type, uint32_t length, std::string& error)
{
    if (type != 'C' && type != 'Z' && type != 'I' && type != 'Y') {
        // An unprintable type byte is shown as '?' so the message stays readable.
        error = Format("field %s has type '%c', which this engine does not hold", name.c_str(),
                       type >= 32 && type < 127 ? type : '?');
        return false;
    }
    const uint32_t fixed = FixedLength(type);
    // Fixed types must match exactly, and character types must fall in range: an 'I' of width 8
    // fails, as do a 'C' of width 0 or 255.
    if (fixed ? length != fixed : length < 1 || length > kMaxCharLength) {
        error = Format("field %s of type '%c' has width %u", name.c_str(), type, length);
        return false;
    }
    return true;
}

// Callers upper-case names before asking, so "name" and "NAME" count as the same field.
bool HasName(const std::vector<TXbFieldDesc>& fields, const std::string& name)
{
    for (const TXbFieldDesc& f : fields) {
        if (f.Name == name)
            return true;
    }
    return false;
}

} // namespace

bool XbValidName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    // The first character is checked on its own because a digit may only follow it: "1ABC" fails,
    // "A1BC" passes.
    if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    return true;
}

bool XbParseHeader(const uint8_t* data, size_t size, TXbHeader& header, std::string& error)
{
    // Reset first, so fields from an earlier parse never carry into this one, even when this one
    // fails.
    header = TXbHeader{};
    // The 32-byte prefix plus one byte, the earliest place the end mark can lie.
    if (size < kXbPrefixSize + 1) {
        error = Format("file of %zu bytes is too short for a table header", size);
        return false;
    }
    if (data[0] != kXbVersion) {
        error = Format("not a Visual FoxPro table (version byte 0x%02X)", data[0]);
        return false;
    }
    header.RecordCount = XbGet32(data + 4);
    header.HeaderLength = XbGet16(data + 8);
    header.RecordLength = XbGet16(data + 10);
    header.CodePage = data[29];

    // The descriptors are found by their end mark, not through the header length, so that
    // the lengths can be checked against them before either is trusted.
    const size_t limit = std::min(size, kXbMaxHeaderLength);
    // Offset 0 is the deletion byte, so the first field starts at 1.
    uint32_t offset = 1;
    size_t at = kXbPrefixSize;
    for (; at < limit && data[at] != kXbFieldEnd; at += kXbDescriptorSize) {
        // A descriptor cut off by the end of the data is an error; it is never read in part.
        if (at + kXbDescriptorSize > limit) {
            error = "field descriptors run past the end of the file";
            return false;
        }
        const uint8_t* d = data + at;
        TXbFieldDesc f;
        // Up to 11 name bytes, stopping at the first zero.
        f.Name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        if (!XbValidName(f.Name)) {
            error = Format("field %zu has no valid name", header.Fields.size() + 1);
            return false;
        }
        // Upper-cased after the validity check and before the duplicate check, so two names
        // differing only in case are caught.
        f.Name = UpperCase(f.Name);
        if (HasName(header.Fields, f.Name)) {
            error = Format("field %s appears twice", f.Name.c_str());
            return false;
        }
        f.Type = static_cast<char>(d[11]);
        // The binary flag turns a character field into 'Z'; XbBuildTable does the reverse.
        if (f.Type == 'C' && (d[18] & kXbFlagBinary))
            f.Type = 'Z';
        f.Length = d[16];
        f.Decimals = d[17];
        if (!CheckField(f.Name, f.Type, f.Length, error))
            return false;
        // Each field follows the one before, without gap or overlap. A displacement of 0 is
        // what older writers leave.
        const uint32_t displacement = XbGet32(d + 12);
        f.Offset = offset;
        // The field's offset always comes from the running sum; the stored displacement is only
        // compared with it.
        if (displacement != 0 && displacement != offset) {
            error = Format("field %s lies at %u, expected %u", f.Name.c_str(), displacement, offset);
            return false;
        }
        offset += f.Length;
        header.Fields.push_back(std::move(f));
    }
    // The loop stopped at the limit rather than at an end mark.
    if (at >= limit) {
        error = "field list has no end mark";
        return false;
    }
    if (header.Fields.empty()) {
        error = "table has no fields";
        return false;
    }
    // For one field the end mark lies at 32 + 32 = 64, so the header must be 64 + 1 + 263 = 328
    // bytes.
    const size_t headerLength = at + 1 + kXbBacklinkSize;
    if (header.HeaderLength != headerLength) {
        error = Format("header length %u is not %zu (%zu field descriptor%s, their end mark and the "
                       "%zu-byte backlink)",
                       header.HeaderLength, headerLength, header.Fields.size(), header.Fields.size() == 1 ? "" : "s",
                       kXbBacklinkSize);
        return false;
    }
    // Fields 'C' of width 10 and 'I' of width 4 give 1 + 10 + 4 = 15.
    if (header.RecordLength != offset) {
        error = Format("record length %u is not %u (the deletion byte and the fields)", header.RecordLength, offset);
        return false;
    }
    // The counted records and the byte after them: the end mark, or where an append began.
    const uint64_t needed =
        header.HeaderLength + static_cast<uint64_t>(header.RecordCount) * header.RecordLength + 1;
    // Counted in 64 bits, since count times length can pass 32 bits; two records of the examples
    // above need 328 + 2 × 15 + 1 = 359 bytes.
    if (needed > size) {
        error = Format("record count %u needs %llu bytes, the file has %zu", header.RecordCount,
                       static_cast<unsigned long long>(needed), size);
        return false;
    }
    return true;
}

bool XbLayoutFields(const std::vector<TXbFieldInfo>& rows, std::vector<TXbFieldDesc>& fields,
                    uint32_t& recordLength, std::string& error)
{
    // Cleared first so no fields of an earlier call remain; on failure it holds the rows checked
    // so far.
    fields.clear();
    uint32_t offset = 1;
    for (const TXbFieldInfo& row : rows) {
        TXbFieldDesc f;
        f.Name = UpperCase(row.Name);
        if (!XbValidName(f.Name)) {
            error = Format("field name \"%s\" is not valid", row.Name.c_str());
            return false;
        }
        if (HasName(fields, f.Name)) {
            error = Format("field %s appears twice", f.Name.c_str());
            return false;
        }
        f.Type = row.Type;
        // A negative width becomes 0, so CheckField rejects it instead of it wrapping to a huge
        // unsigned value.
        f.Length = row.Length < 0 ? 0 : static_cast<uint32_t>(row.Length);
        if (!CheckField(f.Name, f.Type, f.Length, error))
            return false;
        // Four decimals match currency being stored as the value times 10,000.
        f.Decimals = f.Type == 'Y' ? 4 : 0;
        // The unsigned reading is kept only for 'I' fields.
        f.Unsigned = row.Unsigned && f.Type == 'I';
        f.Offset = offset;
        offset += f.Length;
        fields.push_back(std::move(f));
    }
    if (fields.empty()) {
        error = "a table needs at least one field";
        return false;
    }
    // Checked once all rows are laid out, against the total including the deletion byte.
    if (offset > kMaxRecordLength) {
        error = Format("record of %u bytes is too long", offset);
        return false;
    }
    recordLength = offset;
    return true;
}

std::vector<uint8_t> XbBuildTable(const std::vector<TXbFieldDesc>& fields, uint32_t recordLength,
                                  uint8_t codePage, int year, int month, int day)
{
    // The same sum the parser demands, so a built table passes XbParseHeader.
    const size_t headerLength =
        kXbPrefixSize + fields.size() * kXbDescriptorSize + 1 + kXbBacklinkSize;
    // One byte more for the end-of-file mark; the zero fill leaves the record count at 0 and pads
    // every name.
    std::vector<uint8_t> out(headerLength + 1, 0);
    uint8_t* h = out.data();
    h[0] = kXbVersion;
    XbStoreDate(h, year, month, day);
    XbPut16(h + 8, static_cast<uint32_t>(headerLength));
    XbPut16(h + 10, recordLength);
    h[29] = codePage;
    uint8_t* d = h + kXbPrefixSize;
    for (const TXbFieldDesc& f : fields) {
        // Names are copied without a terminator; the bytes after them are still zero from the
        // fill.
        std::memcpy(d, f.Name.data(), f.Name.size());
        // A 'Z' field is stored as 'C' plus the binary flag, which the parser turns back into 'Z'.
        d[11] = static_cast<uint8_t>(f.Type == 'Z' ? 'C' : f.Type);
        // The displacement is written, and on reading it must be 0 or equal the running offset.
        XbPut32(d + 12, f.Offset);
        d[16] = static_cast<uint8_t>(f.Length);
        d[17] = f.Decimals;
        d[18] = f.Type == 'Z' ? kXbFlagBinary : 0;
        d += kXbDescriptorSize;
    }
    *d = kXbFieldEnd;
    out[headerLength] = kXbEofMark;
    return out;
}

void XbStoreRecordCount(uint8_t* header, uint32_t count)
{
    // A native 4-byte store puts the bytes in file order only on a little-endian machine.
    static_assert(std::endian::native == std::endian::little, "the count is stored as the file keeps it");
    // One relaxed atomic store of the whole count; the pointer must be 4-byte aligned for
    // atomic_ref.
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(header + 4)).store(count, std::memory_order_relaxed);
}

void XbStoreDate(uint8_t* header, int year, int month, int day)
{
    // Two digits of the year, as FoxPro keeps them.
    header[1] = static_cast<uint8_t>(year > 0 ? year % 100 : 0);
    header[2] = static_cast<uint8_t>(month);
    header[3] = static_cast<uint8_t>(day);
}
