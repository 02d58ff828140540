#!/usr/bin/env python3
"""Writes the fuzzer's seed packets into corpus/: small hand-made packets that
cover every column type the loader knows, a change log with "not changed"
values, a structured (ADT) column and the XML form."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def name(n):
    b = n.encode("cp1252")
    return bytes([len(b)]) + b


def prop_uint16(n, v):
    return name(n) + struct.pack("<IH", 0x00020002, v)


def prop_str(n, v):
    data = v.encode("cp1252") + b"\0"
    return name(n) + struct.pack("<IH", 0x00490002, len(data)) + data


def column(n, type_word, attrs=0, props=()):
    return name(n) + struct.pack("<IHH", type_word, attrs, len(props)) + b"".join(props)


def packet(columns, rows, dataset_props=b"", prop_count=0, version=1):
    meta = b"".join(columns) + struct.pack("<H", prop_count) + dataset_props
    offset = 24 + len(meta)
    header = struct.pack("<IHHIHIIH", 0xBDE01996, version, 0, 24, len(columns), len(rows), 3, offset)
    return header + meta + b"".join(rows)


def row(status, values, count):
    """values: list of bytes (present), None (NULL) or "nc" (not changed)."""
    bitmap = bytearray((count + 3) // 4)
    body = b""
    for i, v in enumerate(values):
        if v is None:
            bitmap[i // 4] |= 1 << (2 * (i % 4))
        elif v == "nc":
            bitmap[i // 4] |= 2 << (2 * (i % 4))
        else:
            body += v
    return bytes([status]) + bytes(bitmap) + body


def zstr(s, prefix=1):
    b = s.encode("cp1252")
    return len(b).to_bytes(prefix, "little") + b


def wstr(s, prefix=1):
    b = s.encode("utf-16-le")
    return len(b).to_bytes(prefix, "little") + b


def blob(b):
    return struct.pack("<I", len(b)) + b


def bcd(digits, places, negative=False):
    nib = "".join(digits)
    raw = bytearray(18)
    raw[0] = len(nib)
    raw[1] = (0x80 if negative else 0) | places
    for i, ch in enumerate(nib):
        raw[2 + i // 2] |= int(ch) << (4 if i % 2 == 0 else 0)
    return bytes(raw)


def all_types():
    cols = [
        column("I1", 0x00010001), column("I2", 0x00010002), column("I4", 0x00010004),
        column("I8", 0x00010008), column("U1", 0x00020001), column("U2", 0x00020002),
        column("U4", 0x00020004), column("U8", 0x00020008), column("B", 0x00030002),
        column("F", 0x00040008), column("Money", 0x00040008, props=[prop_str("SUBTYPE", "Money")]),
        column("X", 0x0004000A), column("Dec", 0x0005000A, props=[prop_uint16("WIDTH", 12), prop_uint16("DECIMALS", 2)]),
        column("D", 0x00060004), column("T", 0x00070004), column("TS", 0x00080008),
        column("SQL", 0x00110010), column("SQLO", 0x00240014), column("Sgl", 0x001B0004),
        column("S", 0x00490001, props=[prop_uint16("WIDTH", 20)]),
        column("LongS", 0x00490002, props=[prop_uint16("WIDTH", 300)]),
        column("W", 0x004A0001, props=[prop_uint16("WIDTH", 40)]),
        column("Fix", 0x000B0004, props=[prop_uint16("WIDTH", 4)]),
        column("VB", 0x004B0002, props=[prop_uint16("WIDTH", 10), prop_str("SUBTYPE", "Binary")]),
        column("Memo", 0x004B0004, props=[prop_str("SUBTYPE", "Text")]),
        column("WMemo", 0x004B0004, props=[prop_str("SUBTYPE", "WideText")]),
        column("Pic", 0x004B0004, props=[prop_str("SUBTYPE", "Graphics")]),
    ]
    n = len(cols)
    full = [
        struct.pack("<b", -5), struct.pack("<h", -300), struct.pack("<i", 123456), struct.pack("<q", -(1 << 40)),
        struct.pack("<B", 200), struct.pack("<H", 60000), struct.pack("<I", 4000000000), struct.pack("<Q", 1 << 63),
        struct.pack("<H", 1), struct.pack("<d", 3.25), struct.pack("<d", 19.99),
        bytes.fromhex("00000000000000a0ff3f"), bcd("12345", 2), struct.pack("<i", 728825),
        struct.pack("<i", 36000000), struct.pack("<d", 62714347200000.0),
        struct.pack("<hHHHHHI", 2024, 2, 29, 23, 59, 58, 999),
        struct.pack("<hHHHHHIhh", 2001, 1, 1, 0, 0, 0, 0, 2, 0), struct.pack("<f", 1.5),
        zstr("Caf\u00e9 \u20ac"), zstr("x" * 260, 2), wstr("\u0393\u03b5\u03b9\u03ac \u4e2d\u6587 \U0001F600"),
        b"\x01\x02\x03\x04", zstr("vb", 2), blob("line1\r\nline2".encode("cp1252")),
        blob("\u041f\u0440\u0438\u0432\u0435\u0442".encode("utf-16-le")), blob(b"BM\x00\x01"),
    ]
    rows = [row(0, full, n), row(0, [None] * n, n), row(0, [b"\x01"] + [None] * (n - 1), n)]
    # codes 17, 27 and 36 (above 11) make the packet version 2
    return packet(cols, rows, name("LCID") + struct.pack("<Ii", 0x00010004, 2057), 1, 2)


def change_log():
    cols = [column("ID", 0x00010004, 2, [prop_str("SUBTYPE", "Autoinc")]),
            column("Name", 0x00490001, props=[prop_uint16("WIDTH", 10)]),
            column("Icon", 0x004B0004, props=[prop_str("SUBTYPE", "Graphics")])]
    rows = [
        row(0, [struct.pack("<i", 1), zstr("base"), blob(b"PNG1")], 3),   # 1: base row, later edited
        row(4, ["nc", zstr("new"), blob(b"PNG2")], 3),                      # 2: inserted
        row(9, [struct.pack("<i", 1), zstr("base2"), "nc"], 3),             # 3: edit of 1, edited again
        row(8, [struct.pack("<i", 1), zstr("base3"), "nc"], 3),             # 4: edit of 3
        row(6, [struct.pack("<i", 5), zstr("gone"), None], 3),              # 5: inserted, then deleted
    ]
    log = [3, 1, 8, 2, 0, 4, 4, 3, 8, 5, 0, 4, 5, 0, 2]
    props = (name("CHANGE_LOG") + struct.pack("<II", 0x00820004, len(log)) + struct.pack("<%dI" % len(log), *log)
             + name("AUTOINCVALUE") + struct.pack("<Ii", 0x00010004, 6))
    # the base row 1 is superseded: status 1
    rows[0] = bytes([1]) + rows[0][1:]
    return packet(cols, rows, props, 2)


def adt():
    cols = [column("ID", 0x00010004), column("Name", 0x010C0002),
            column("First", 0x00490001, props=[prop_uint16("WIDTH", 10)]),
            column("Last", 0x00490001, props=[prop_uint16("WIDTH", 10)])]
    rows = [row(0, [struct.pack("<i", 1), "nc", zstr("Ana"), zstr("Silva")], 4)]
    order = name("DEFAULT_ORDER") + struct.pack("<IIH", 0x00820002, 1, 4)
    return packet(cols, rows, order, 1, 2)


XML = ('<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS>'
       '<FIELD attrname="ID" fieldtype="i4" SUBTYPE="Autoinc" readonly="true"/>'
       '<FIELD attrname="Name" fieldtype="string" WIDTH="20"/>'
       '<FIELD attrname="When" fieldtype="dateTime"/><FIELD attrname="Paid" fieldtype="boolean"/>'
       '<FIELD attrname="Note" fieldtype="bin.hex" SUBTYPE="Text"/><FIELD attrname="Pic" fieldtype="bin.hex" SUBTYPE="Binary"/>'
       '</FIELDS><PARAMS LCID="1033" AUTOINCVALUE="3"/></METADATA><ROWDATA>'
       '<ROW ID="1" Name="Caf\xe9" When="19880503T12:00:00000" Paid="TRUE" Note="a&#013;&#010;b" Pic="AQID"/>'
       '<ROW RowState="4" ID="2" When="19880412"/></ROWDATA></DATAPACKET>')


def main():
    os.makedirs(HERE, exist_ok=True)
    for fname, data in (("all-types.cds", all_types()), ("change-log.cds", change_log()), ("adt.cds", adt()),
                        ("small.xml", XML.encode("cp1252"))):
        with open(os.path.join(HERE, fname), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
