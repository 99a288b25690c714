#!/usr/bin/python3
"""Prints a table as two independent readers see it: python3-dbf and python3-dbfread.

One line per field list and per record; text right-trimmed, bytes in hex, currency as
the readers' decimals. The engine's tests compare this with what they wrote."""
import sys
import dbf
import dbfread


def show(value):
    if isinstance(value, bytes):
        return value.hex()
    if isinstance(value, str):
        return value.rstrip(' ')
    if value is None:
        return ''
    return str(value)


def main(path):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    print('dbf fields ' + ' | '.join(table.structure()))
    print('dbf update %s' % table.last_update)
    for record in table:
        values = [show(record[name]) for name in table.field_names]
        print('dbf %s %s' % ('deleted' if dbf.is_deleted(record) else 'live', ' | '.join(values)))
    table.close()

    reader = dbfread.DBF(path, encoding='latin-1', char_decode_errors='strict')
    print('dbfread fields ' + ' | '.join(
        '%s %s(%d,%d)' % (f.name, f.type, f.length, f.decimal_count) for f in reader.fields))
    print('dbfread count %d' % reader.header.numrecords)
    # dbfread decodes every character field; the binary flag (byte 18 of the descriptor,
    # its reserved1) says which hold bytes.
    binary = {f.name for f in reader.fields if f.type == 'C' and f.reserved1 & 4}
    for kind, records in (('live', reader), ('deleted', reader.deleted)):
        for record in records:
            values = [v.encode('latin-1').hex() if k in binary else show(v) for k, v in record.items()]
            print('dbfread %s %s' % (kind, ' | '.join(values)))


if __name__ == '__main__':
    main(sys.argv[1])
