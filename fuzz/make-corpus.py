#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/: a few
tiny valid files of each reader's format. The files are committed; run this
again only to change them. The RPT and text-log seeds are made by
scripts/fuzz-smoke from the samples."""

import pathlib
import struct

root = pathlib.Path(__file__).resolve().parent
corpus = root / "corpus"


def put(target, name, data):
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data.encode("latin-1") if isinstance(data, str) else data)


def pre(cols=3, rows=2, width=20, channel=0, doses=(0, 10, 20, 10, 0, 30)):
    b = b"[LATITUD] = " + struct.pack("<f", 3330000)
    b += b"[LONGITUD] = " + struct.pack("<f", 5822500)
    b += b"[ANCHO] = " + struct.pack("<h", cols) + b"[ALTO] = " + struct.pack("<h", rows)
    b += b"[CUADRADO] = " + struct.pack("<h", width)
    b += b"[LAT] = " + struct.pack("<h", 1855) + b"[LONG] = " + struct.pack("<h", 1547)
    b += b"\0\0\0" + bytes([channel]) + struct.pack("<%dh" % len(doses), *doses)
    return b


put("FuzzPreReader", "one-channel.pre", pre())
put("FuzzPreReader", "two-channels.pre", pre(cols=2, rows=1, channel=1, doses=(5, 6, 7, 8)))


def vrt(channels=1, values=(0, 12, 1250, 12, 0, 300)):
    b = struct.pack("<ifffii", 0x016F1A9B, -58.5, -34.5, 10, 3, 2) + bytes([channels])
    b += b"Lote 7".ljust(16, b"\0") + b"Trigo".ljust(64, b"\0") + b"\0" * 4
    return b + struct.pack("<%dh" % len(values), *values)


put("FuzzVrtReader", "one-channel.vrt", vrt())
put("FuzzVrtReader", "two-channels.vrt", vrt(2, tuple(range(12))))

banner = b"2 dimensional R-Tree in Main Memory. Implementation by Quorbeltravisk"


def leaf(entries):
    b = bytes([len(entries)]) + struct.pack("<h", -1)
    for (x1, x2, y1, y2, i) in entries:
        b += struct.pack("<iiiihi", x2, x1, y2, y1, 0, i)
    return b


def inner(children):
    b = bytes([len(children)]) + struct.pack("<h", 0)
    for (x1, x2, y1, y2, child) in children:
        b += struct.pack("<iiiih", x2, x1, y2, y1, 0) + child
    return b


caps = bytes([4, 4, 2, 2])
put("FuzzRTreeFile", "one-leaf.rtr", banner + caps + leaf([(0, 10, 0, 10, 1), (5, 20, 5, 20, 2)]))
put("FuzzRTreeFile", "two-levels.rtr", banner + caps + inner([
    (0, 20, 0, 20, leaf([(0, 10, 0, 10, 1), (5, 20, 5, 20, 2)])),
    (30, 50, 30, 50, leaf([(30, 40, 30, 40, 3), (45, 50, 45, 50, 4)]))]))
put("FuzzRTreeFile", "empty.rtr", banner + caps + leaf([]))


def shapefile():
    """A polygon with a hole and a plain one, with a table of three columns."""
    outer = [(-60, -34), (-60, -33.99), (-59.99, -33.99), (-59.99, -34), (-60, -34)]
    hole = [(-59.996, -33.996), (-59.994, -33.996), (-59.994, -33.994), (-59.996, -33.994), (-59.996, -33.996)]
    shapes = [[outer, hole], [outer]]
    records = []
    for parts in shapes:
        points = [p for part in parts for p in part]
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        body = struct.pack("<i4d2i", 5, min(xs), min(ys), max(xs), max(ys), len(parts), len(points))
        start = 0
        for part in parts:
            body += struct.pack("<i", start)
            start += len(part)
        for p in points:
            body += struct.pack("<2d", *p)
        records.append(body)
    box = struct.pack("<4d", -60, -34, -59.99, -33.99) + b"\0" * 32

    def header(length_bytes):
        return struct.pack(">i5ii", 9994, 0, 0, 0, 0, 0, length_bytes // 2) + struct.pack("<ii", 1000, 5) + box

    shp, shx, offset = b"", b"", 100
    for number, body in enumerate(records, 1):
        shp += struct.pack(">ii", number, len(body) // 2) + body
        shx += struct.pack(">ii", offset // 2, len(body) // 2)
        offset += 8 + len(body)
    shp = header(100 + len(shp)) + shp
    shx = header(100 + len(shx)) + shx
    fields = [(b"DOSIS", b"N", 12, 2), (b"NOMBRE", b"C", 20, 0), (b"FECHA", b"D", 8, 0)]
    record_size = 1 + sum(f[2] for f in fields)
    dbf = struct.pack("<B3BIHH20x", 3, 124, 3, 15, len(records), 32 + 32 * len(fields) + 1, record_size)
    for name, kind, size, decimals in fields:
        dbf += name.ljust(11, b"\0") + kind + b"\0" * 4 + bytes([size, decimals]) + b"\0" * 14
    dbf += b"\r"
    for values in [(b"120.50", b"Lote Norte", b"20240315"), (b"", b"", b"")]:
        dbf += b" " + b"".join(v.rjust(f[2]) if f[1] == b"N" else v.ljust(f[2]) for v, f in zip(values, fields))
    return shp, shx, dbf + b"\x1a"


for member, data in zip(("mapa.shp", "mapa.shx", "mapa.dbf"), shapefile()):
    put("FuzzShapefile", member, data)


def track(version, points, digits):
    text = "TRACKER LOG FILE V%s\r\n17\r\npiloto\r\n08:15\r\n15/03/2024\r\n0001A3\r\n58.25\r\n34.5\r\n20\r\n" % version
    for (x, y, flow, speed) in points:
        text += "%0*X%0*X%03X%03X\r\n" % (digits, x, digits, y, flow, speed)
    return text


points = [(0, 500000, 30, 180), (0, 499910, 30, 180), (0, 499820, 0, 175)]
for target in ("FuzzTrackerLog", "FuzzSwathLog", "FuzzWorkOrderListing"):
    put(target, "v1.5.skv", track("1.5", points, 5))
    put(target, "v2.skv", track("2", points, 7))
    put(target, "v1.2.skv", track("1.2", points[:2], 5))

put("FuzzWorkSummary", "summary.txt",
    '"Lote:","Norte",""\r\n"Superficie:","12.5","ha"\r\n"Producto:","Glifosato","l/ha"\r\n')
put("FuzzWorkSummary", "unquoted.txt", "Lote:,Sur,\r\nDosis:,3,l\r\n")

put("FuzzRegistrationTable", "matriculas.txt", (root.parent / "resources" / "matriculas.txt").read_bytes())
put("FuzzRegistrationTable", "damaged.txt", "0001A3: LV-TST\n\nno colon here\n0001A3: LV-DUP\n : \n")

put("FuzzStringTable", "table.txt",
    '# a comment\n102\t"Archivo"\n103\t"Abrir \\"lote\\"\\r\\n"\n\n402\t"Arquivo"\n9x\t"no id"\n')

put("FuzzLotReader", "campo.lot", "Lote Norte\r\n_12\r\n34.5,58.25\r\n34.51,58.25\r\n34.51,58.26\r\n")


def field(text):
    return "%d %s\n" % (len(text.encode("latin-1")), text)


def journal(way, members):
    """A journal of the versions before the token: stamps of size and time."""
    text = "fieldora-journal 2\n" + field(way) + field(str(len(members)))
    for target, temporary, aside, stamp in members:
        text += field(target) + field(temporary) + field(aside) + field(stamp)
    return text + "end\n"


def journal3(way, members, token="0" * 32, seal="0" * 64):
    """A journal of the program's current form: a token's name, its writer,
    and proofs of size and hash; FuzzJournal seals it anew for the journal it
    plants as the user's own."""
    text = "fieldora-journal 3\n" + field(token) + field("host boot 1 1") + field(way) + field(str(len(members)))
    for target, temporary, aside, proof in members:
        text += field(target) + field(temporary) + field(aside) + field(proof)
    return text + field(seal) + "end\n"


def journal4(way, members, token="0" * 32, seal="0" * 64):
    """A journal of the program's current form, which keeps the proof of each
    member's old file beside that of its new one."""
    text = "fieldora-journal 4\n" + field(token) + field("host boot 1 1") + field(way) + field(str(len(members)))
    for target, temporary, aside, proof, old in members:
        text += field(target) + field(temporary) + field(aside) + field(proof) + field(old)
    return text + field(seal) + "end\n"


# The names FuzzJournal plants, each modified at 1000000000.5: placed.shp
# holds its save's new file, the others hold the user's files. The proofs
# are their sizes and hashes as the program works them out
# (src/model/saving/ReplacementProofs.h: XXH3-128 of the first 4096 bytes and
# the XXH3-128 of the rest).
proof = {
    "placed new": "10 5b574429c7f17cdd877b1c7b1e2920ad",
    "new placed shx": "14 c4867ee0a611fdfae5f344a447bd8d6c",
    "the user's shapes": "17 c250f3f9ad44fe02de54406409b98743",
    "the user's index": "16 f38fc18a9b7c56177bc83d6478ef1201",
    "the user's table": "16 c79daf9aa8dc1f66e0a9e1dd59310cc2",
    "the user's notes": "16 8df83db8744a54872089c23f7625dd1d",
    "new shapes": "10 8c0e262ecc3374adc82e91a5797c7cd5",
    "new index": "9 042ca97ad22429c931e84995ecb191df",
    "old placed": "10 9bf85c7a752f405fdf4e8369edfa69a0",
    "old shapes": "10 8668b3f758acd859f5208cc27f3c9c36",
}
placed = ("placed.shp", ".placed.shp.aaaaaaaa.fieldora-new", ".placed.shp.bbbbbbbb.fieldora-old", "10 1000000000 500000000")
placed_shx = ("placed.shx", ".placed.shx.aaaaaaaa.fieldora-new", ".placed.shx.bbbbbbbb.fieldora-old", "14 1000000000 500000000")
campo = ("campo.shp", ".campo.shp.aaaaaaaa.fieldora-new", ".campo.shp.bbbbbbbb.fieldora-old", "17 1000000000 500000000")
campo_shx = ("campo.shx", ".campo.shx.aaaaaaaa.fieldora-new", "", "16 1000000000 500000000")
put("FuzzJournal", "undecided", journal("undecided", [placed, placed_shx]))
put("FuzzJournal", "back", journal("back", [placed, placed_shx]))
put("FuzzJournal", "forward", journal("forward", [placed, placed_shx]))
put("FuzzJournal", "user-files", journal("undecided", [campo, campo_shx]))
put("FuzzJournal", "outside", journal("back", [("campo.shp", "../outside.txt", "", "7 0 0"), campo_shx]))
# The same in the current form.
placed3 = ("placed.shp", ".placed.shp.aaaaaaaa.fieldora-new", ".placed.shp.bbbbbbbb.fieldora-old", proof["placed new"])
placed_shx3 = ("placed.shx", ".placed.shx.aaaaaaaa.fieldora-new", ".placed.shx.bbbbbbbb.fieldora-old",
               proof["new placed shx"])
campo3 = ("campo.shp", ".campo.shp.aaaaaaaa.fieldora-new", ".campo.shp.bbbbbbbb.fieldora-old",
          proof["the user's shapes"])
campo_shx3 = ("campo.shx", ".campo.shx.aaaaaaaa.fieldora-new", "", proof["the user's index"])
notes3 = ("notes.txt", ".notes.txt.aaaaaaaa.fieldora-new", ".notes.txt.bbbbbbbb.fieldora-old",
          proof["the user's notes"])
for way in ("undecided", "back", "forward"):
    put("FuzzJournal", "placed-" + way + "-3", journal3(way, [placed3, placed_shx3]))
    put("FuzzJournal", "user-files-" + way + "-3", journal3(way, [campo3, campo_shx3]))
    put("FuzzJournal", "user-notes-" + way + "-3", journal3(way, [placed3, notes3]))
put("FuzzJournal", "new-shapes-back-3",
    journal3("back", [("campo.shp", ".campo.shp.aaaaaaaa.fieldora-new", ".campo.shp.bbbbbbbb.fieldora-old",
                       proof["new shapes"]), ("campo.shx", ".campo.shx.aaaaaaaa.fieldora-new", "",
                                              proof["new index"])]))
# The current form, with the proofs of the old files: the user's shapes
# proven old where the copy aside holds other bytes, and the planted copies
# aside proven the save's.
for way in ("undecided", "back", "forward"):
    put("FuzzJournal", "placed-" + way + "-4", journal4(way, [placed3 + (proof["old placed"],),
                                                               placed_shx3 + ("",)]))
    put("FuzzJournal", "user-files-" + way + "-4", journal4(way, [campo3 + (proof["the user's shapes"],),
                                                                   campo_shx3 + ("",)]))
    put("FuzzJournal", "user-shapes-old-" + way + "-4",
        journal4(way, [("campo.shp", ".campo.shp.aaaaaaaa.fieldora-new", ".campo.shp.bbbbbbbb.fieldora-old",
                        proof["new shapes"], proof["old shapes"]), campo_shx3 + ("",)]))
