#!/usr/bin/python3
"""Reads an object-list file as the processing programs do and reports every line that
breaks its form: python3 check_list.py FILE separators|none. Prints "ok" and exits 0 when
the file is sound, else prints the faults and exits 1."""
import re
import sys

TYPES = {"Char", "Text", "Int", "Float", "Bool", "Date", "Time"}
CELL = {
    "Int": re.compile(r"^-?\d+$|^Nan$"),
    "Bool": re.compile(r"^[01]$|^Nan$"),
    "Float": re.compile(r"^-?\d+(\.\d+)?(E[-+]?\d+)?$|^Nan$"),
    "Date": re.compile(r"^\d{4}-\d{2}-\d{2}$|^Nan$"),
    "Time": re.compile(r"^\d{2}:\d{2}:\d{2}\.\d{3}$|^Nan$"),
}


def main(path, mode):
    faults = []
    with open(path, "rb") as f:
        data = f.read().decode("utf-8")
    if not data.endswith("\n"):
        faults.append("the last line has no line end")
    lines = data.split("\n")[:-1]
    if len(lines) < 2:
        faults.append("no version line and header")
        return faults
    if not lines[0] or "\t" in lines[0]:
        faults.append("bad version line %r" % lines[0])
    types = []
    for item in lines[1].split("\t"):
        parts = item.split(":")
        if len(parts) < 2 or not re.match(r"^[A-Za-z0-9_]+$", parts[0]) or parts[1] not in TYPES:
            faults.append("bad header item %r" % item)
        types.append(parts[1] if len(parts) > 1 else "")
    previous = None
    for number, line in enumerate(lines[2:], start=3):
        if line == "---":
            if mode != "separators":
                faults.append("line %d: a separator in a list without them" % number)
            elif previous in (None, "---"):
                faults.append("line %d: a separator without marks before it" % number)
            previous = line
            continue
        cells = line.split("\t")
        if len(cells) != len(types):
            faults.append("line %d: %d cells for %d columns" % (number, len(cells), len(types)))
        else:
            for cell, kind in zip(cells, types):
                if kind in CELL and not CELL[kind].match(cell):
                    faults.append("line %d: %r is no %s cell" % (number, cell, kind))
        previous = line
    if mode == "separators" and len(lines) > 2 and lines[-1] != "---":
        faults.append("the last mark has no separator after it")
    return faults


if __name__ == "__main__":
    found = main(sys.argv[1], sys.argv[2])
    print("\n".join(found) if found else "ok")
    sys.exit(1 if found else 0)
