#!/usr/bin/env python3
"""Writes examples/SIMIBM.IDX: a made-up index in the archive's shape.

Every record is invented here; the mix covers what the conversion has to
cope with: names of 1 to 12 characters and one longer, descriptions of 0
to 80 characters (some with commas), a record without a comma-quote pair,
and an empty line. Deterministic, so the file can be rebuilt exactly.
"""
import random
import sys

rng = random.Random(1991)
dirs = ["<MSDOS.TEXTUTIL>", "<MSDOS.DSKUTL>", "<MSDOS.GRAPHICS>", "<MSDOS.GAMES>",
        "<MSDOS.PASCAL>", "<MSDOS.C>", "<MSDOS.SYSUTL>", "<MSDOS.ARC-LBR>", "<MSDOS.MODEM>"]
words = ["file", "text", "disk", "utility", "fast", "menu", "editor", "viewer", "sort",
         "printer", "screen", "color", "memory", "resident", "convert", "archive", "tool",
         "shows", "lists", "makes", "for", "and", "with", "of", "the", "DOS", "EGA", "VGA",
         "Turbo", "Pascal", "source", "included", "shareware", "v2.1", "games", "clock"]
exts = ["ZIP", "ARC", "EXE", "COM", "TXT", "PAS", "LZH"]
letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def name_of(length):
    """A file name of exactly `length` characters (dot and extension included)."""
    if length <= 4:
        return "".join(rng.choice(letters) for _ in range(length))
    stem = "".join(rng.choice(letters) for _ in range(length - 4))
    return stem + "." + rng.choice(exts)


def description_of(length):
    text = ""
    while len(text) < length:
        word = rng.choice(words)
        sep = ", " if rng.random() < 0.15 else " "
        text = (text + sep + word) if text else word.capitalize()
    text = text[:length]
    if text and text[-1] in " ,":
        text = text[:-1] + "s"
    return text


def date_of():
    return int("%02d%02d%02d" % (rng.randint(88, 91), rng.randint(1, 12), rng.randint(1, 28)))


def record(name, size, date, description, directory=None):
    directory = directory or rng.choice(dirs)
    return '"VOL1:","%s","%s","1",%d,"B",%d,"%s"' % (directory, name, size, date, description)


lines = []
# The edges first, so that a reader of the sample finds them at once.
lines.append(record("WRAPTX12.ZIP", 23456, 910214, "Word-wrap text files to any width",
                    "<MSDOS.TEXTUTIL>"))
lines.append(record("GO.ZIP", 8801, 900102, "A menu system for DOS", "<MSDOS.SYSUTL>"))
lines.append(record("A", 17, 891231, "One-letter name"))
lines.append(record("LONGFILENAME2.ZIP", 123456, 910301, "A name longer than the 13 columns"))
lines.append(record("EMPTY.ZIP", 1024, 900505, ""))
lines.append(record("COMMAS.ZIP", 2048, 900606, 'Sorts, merges, and, lists, files'))
lines.append(record("QUOTED.ZIP", 4096, 900707, 'Old text,"new text'))
lines.append('"VOL1:" "<MSDOS.ODD>" "NOPAIR.ZIP" "1" 512 "B" 900808 "no comma-quote pair"')
lines.append("")
lines.append(record("BIGSIZE.ZIP", 123456789, 19910214, "Size and date words too long"))
for length in (49, 50, 56, 57, 58, 64, 65, 66, 72, 73, 80):
    lines.append(record(name_of(rng.randint(5, 12)), rng.randint(100, 999999),
                        date_of(), description_of(length)))
while len(lines) < 300:
    lines.append(record(name_of(rng.randint(1, 12)), rng.randint(100, 2000000),
                        date_of(), description_of(rng.randint(0, 80))))

out = sys.argv[1] if len(sys.argv) > 1 else "examples/SIMIBM.IDX"
with open(out, "wb") as f:
    for line in lines:
        f.write(line.encode("latin-1") + b"\r\n")
