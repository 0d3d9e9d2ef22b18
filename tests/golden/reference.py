#!/usr/bin/env python3
"""A second, independent statement of the conversion rules, in Python.

It wrote the expected files beside it from examples/SIMIBM.IDX; those were
then read line by line against doc/formats.md (names, columns, tab stops) before
they were checked in. The golden test compares the program with them.

    python3 tests/golden/reference.py examples/SIMIBM.IDX tests/golden
"""
import sys


def read_lines(data):
    """CR, LF and CR LF end a line; ^Z ends the text; 255 characters at most."""
    data = data.split(b"\x1a", 1)[0]
    lines, i = [], 0
    while i < len(data):
        j = i
        while j < len(data) and data[j] not in b"\r\n":
            j += 1
        lines.append(data[i:j][:255])
        if j < len(data) and data[j:j + 2] == b"\r\n":
            j += 2
        elif j < len(data):
            j += 1
        i = j
    return lines


def words(line):
    return line.split()  # only blanks occur as separators in these lines


def convert(line):
    p = line.find(b">") + 1                       # 0 when there is none
    rest = line[p + 3:]
    q = rest.find(b'"')
    name = rest if q < 0 else rest[:q]
    c = line.rfind(b',"')
    description = b" " if c < 0 else line[c + 2:len(line) - 1]
    import_line = name.ljust(13)[:13] + description

    blanked = line.replace(b",", b" ")
    w = [x for x in blanked.split(b" ") if x]
    word = lambda n: w[n - 1] if len(w) >= n else b""
    size = word(5).rjust(7)[-7:]
    date = word(7).ljust(7)[:7]
    directory = word(2).strip(b'"')
    details = (size + b" " + date + description)[:255]
    r = 80 - (len(details) + 16)
    tabs = int(r / 8) + 2                          # division toward zero
    if r % 8 == 0:                                 # same test for either sign
        tabs -= 1
    if tabs < 0:
        tabs = 1
    low = bytes(b + 32 if 65 <= b <= 90 else b for b in name)
    index_line = low + (b"\t\t" if len(low) < 8 else b"\t") + details + b"\t" * tabs + directory
    return import_line, index_line


def main(source, folder):
    with open(source, "rb") as f:
        lines = read_lines(f.read())
    header = [b" " * 30 + b"Simtel20 IBM Software", b"",
              b"Name            Size    Date   Description / Directory",
              b"------------    ------- ------ " + b"-" * 46]
    imports, indexes = [], list(header)
    for line in lines:
        a, b = convert(line)
        imports.append(a)
        indexes.append(b)
    with open(folder + "/SIMIBM.import.expected", "wb") as f:
        f.write(b"".join(x + b"\r\n" for x in imports))
    with open(folder + "/SIMIBM.index.expected", "wb") as f:
        f.write(b"".join(x + b"\r\n" for x in indexes))


main(sys.argv[1], sys.argv[2])
