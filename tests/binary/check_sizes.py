#!/usr/bin/env python3
"""The DLL's sizes as the documents give them are the sizes of the files as
built: every "<N> bytes (32-bit" and "<N> bytes (64-bit" in each document
named is the size of that build's upgradelog.dll, and each document gives
both.

    check_sizes.py <32-bit DLL> <64-bit DLL> <document>...
"""
import os
import re
import sys


def main():
    built = {"32": os.path.getsize(sys.argv[1]), "64": os.path.getsize(sys.argv[2])}
    failures = []
    for document in sys.argv[3:]:
        with open(document, encoding="utf-8") as file:
            text = " ".join(file.read().split())
        found = {"32": [], "64": []}
        for number, bits in re.findall(r"(\d[\d,]*) bytes \((32|64)-bit", text):
            found[bits].append(int(number.replace(",", "")))
        for bits, sizes in found.items():
            if not sizes:
                failures.append("%s gives no size of the %s-bit DLL (\"<N> bytes (%s-bit\")" % (document, bits, bits))
            for size in sizes:
                if size != built[bits]:
                    failures.append("%s says %s bytes (%s-bit); the DLL as built is %s bytes" % (
                        document, format(size, ","), bits, format(built[bits], ",")))
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("ok: %s give the DLL's sizes as built, %s bytes (32-bit) and %s bytes (64-bit)" % (
            ", ".join(sys.argv[3:]), format(built["32"], ","), format(built["64"], ",")))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
