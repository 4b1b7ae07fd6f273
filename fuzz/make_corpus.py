#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: the protocol's real answer shapes.

Run once after changing a shape; the files are kept in the repository. Regression
inputs of fixed crashes sit next to the seeds as regress-*, and are not touched here.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Windows-1251: "Москва", "Город", "Улица Ленина", "Дом 1".
MOSCOW = "Москва".encode("cp1251")
CITY = "Город".encode("cp1251")
STREET = "Улица Ленина".encode("cp1251")

RCT_TABS = b"123\r\nRCT\r\n" + MOSCOW + b"\r\n\t" + CITY + b"\r\n\t\t" + STREET + b" \r\n\tB\r\nE\r\n123\r\n"
RCT_SPACES = b"123\r\nrct\r\n  A\r\n B\r\n  C\r\n \tD\r\nE\r\n123\r\n"
RCTH = b"124\r\nRCTH\r\n" + MOSCOW + b"\r\n" + CITY + b"\r\n" + STREET + b"\r\n1\r\n2a\r\n124\r\n125\r\n124\r\n"
ROUTE = b"77\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n12.4 km\r\n77\r\n"
UNKNOWN = b"5\r\nIMGFRADR\r\nxx\r\n5\r\n"
IMG = b"6\r\nImgFrGps\r\n\x01\x02\xff\r\n6\r\n"
MIXED = b"9\nRCT\rA\n\r\tB\r\n\t\tC\n9\r"
NULS = b"8\r\nRCTH\r\na\x00b\r\nc\r\n8\r\n"
INVALID = b"3\r\nRCT\r\nA\r\n\t\tB\r\n3\r\n"
EMPTY_ID = b"\r\nROUTE\r\n\r\n"
SHORT = b"1\r\n1\r\n"
BLANK_KW = b"4\r\n RCT\r\n4\r\n"

ANSWERS = {
    "rct-tabs": RCT_TABS, "rct-spaces": RCT_SPACES, "rcth": RCTH, "route": ROUTE,
    "unknown-keyword": UNKNOWN, "imgfrgps": IMG, "cr-lf-mix": MIXED, "nul": NULS,
    "invalid-level": INVALID, "empty-id": EMPTY_ID, "one-line-short": SHORT,
    "blank-keyword": BLANK_KW,
}

# Chunk sizes for the assembly target: byte 0 says how many size bytes follow; 254
# lets the pause pass, 255 ends the connection.
SPLITS = [b"\x00\xfe", b"\x00\x01", b"\x02\x03\x07\x00", b"\x01\x05\x02", b"\x03\x10\x01\x00\x04"]


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


for i, (name, answer) in enumerate(ANSWERS.items()):
    write("line_list", name, answer)
    write("assembler", name, SPLITS[i % len(SPLITS)] + answer)
write("assembler", "two-answers-one-write", b"\x00\xfe" + ROUTE + RCTH)
write("assembler", "connection-ends-mid-answer", b"\x02\x07\xff\x30" + ROUTE + RCTH)
write("assembler", "end-and-start-in-one-chunk", b"\x01\x11" + RCT_TABS + ROUTE)
write("assembler", "id-alone", b"\x01\x03" + b"42\r\n" + b"ROUTE\r\nx\r\n" + b"42\r\n")
# Identifiers a real server picks and names like starts: a route identified "ROUTE"
# after an answer; prefix identifiers with a read ending inside the next; houses of a
# street "Route"; stray bytes, the pause, an answer; a read in slices; a cancel.
write("assembler", "route-identified-route-after-an-answer", b"\x00\x30" + RCT_TABS + ROUTE.replace(b"77", b"ROUTE"))
write("assembler", "prefix-identifiers", b"\x01\x15" + b"1\r\nRCT\r\nA\r\n1\r\n12\r\nRCT\r\nB\r\n12\r\n")
write("assembler", "houses-of-street-route",
      b"\x00\x00" + b"124\r\nRCTH\r\n" + MOSCOW + b"\r\n" + CITY + b"\r\nRoute\r\n1\r\n2\r\n124\r\n" + ROUTE)
write("assembler", "stray-bytes-pause-answer", b"\x02\x01\xfe\x60" + b"X" + ROUTE)
write("assembler", "candidates-in-a-chain", b"\x01\x09" + b"7\r\nRCT\r\nA\r\n8\r\nRCT\r\nB\r\n9\r\nRCT\r\nC\r\n8\r\n")
write("assembler", "read-in-slices", b"\x01\x09\xfb" + RCTH + ROUTE)
write("assembler", "cancel-mid-answer", b"\x02\x10\xfc" + RCT_TABS + ROUTE)
# Framing: stray lines, answers of one identifier back to back, a house equal to the
# identifier where a read ends, a NUL cut before the next start, blank reads, and an
# answer over a small limit (byte 0's high bits: 64 bytes).
write("assembler", "stray-line-before-answer", b"\x01\x05" + "привет".encode("cp1251") + b"\r\n" + ROUTE)
write("assembler", "one-identifier-back-to-back", b"\x00\x20" + RCT_TABS + RCT_TABS + RCT_TABS)
write("assembler", "house-equal-to-id-at-read-end", b"\x00\x34" + RCTH + ROUTE)
write("assembler", "nul-cut-then-start", b"\x00\x10" + b"123\r\nRCT\r\nAAA\x00r" + b"123\r\nRCT\r\nR1\r\n123\r\n")
write("assembler", "blank-reads", b"\x00\x04" + b"\r\n\r\n" * 10 + ROUTE)
write("assembler", "over-a-small-limit", b"\x80\x30" + RCT_TABS + ROUTE + b"5\r\nRCT\r\nA\r\n5\r\n")
# Names and identifiers like keywords, closing lines without their break: then the
# pause, then the next answer glued on, then the end of the connection.
write("assembler", "keyword-names-after-indented-lines",
      b"\x01\x07" + b"123\r\nRCT\r\nA\r\n\tB\r\n\t\tC\r\nRct\r\n\tRoute\r\nrcth\r\n123\r\n")
write("assembler", "keyword-identifiers",
      b"\x00\x40" + ROUTE.replace(b"77", b"ROUTE") * 2 + b"RCT\r\nRCT\r\n" + MOSCOW + b"\r\nRCT\r\n")
UNBROKEN = b"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124"
write("assembler", "closing-line-then-pause", b"\x01\x1c\xfe" + UNBROKEN + ROUTE + UNBROKEN)
write("assembler", "closing-line-then-next-answer", b"\x01\x1c" + UNBROKEN + ROUTE)
write("assembler", "closing-line-then-connection-ends", b"\x01\x1c\xff" + UNBROKEN + ROUTE)
write("line_list", "lf-cr", b"a\n\rb\r\r\n\n")
write("line_list", "every-byte", bytes(range(256)))

TREES = {
    "abcde": b"A\r\n\tB\r\n\t\tC\r\n\tD\r\nE\r\n",
    "spaces-tabs": b"A\r\n  B\r\n\t C\r\n \tD\r\n\tE\r\n",
    "indented-first": b"\t\tA\r\n\tB\r\nC\r\n",
    "invalid-level": b"A\r\n\t\tB\r\nC\r\n",
    "empty-lines": b"A\r\n\r\n\tB\r\n\r\n",
    "trailing-blanks": b"A \t\r\n\tB  \r\n",
    "cr-lf-mix": b"A\n\tB\r\t\tC\n\r\tD",
    "nul": b"A\r\n\tB\x00\t\t\tC\r\n",
    "deep": b"".join(b"\t" * i + b"N%d\r\n" % i for i in range(40)) + b"top\r\n",
}
for name, tree in TREES.items():
    write("tree", name, tree)
for name in ("rct-tabs", "rct-spaces", "invalid-level", "one-line-short", "cr-lf-mix"):
    write("tree", "answer-" + name, ANSWERS[name])
