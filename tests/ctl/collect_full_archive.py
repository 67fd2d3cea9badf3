#!/usr/bin/env python3
"""collect with more logs than a ZIP archive without its 64-bit extension
can hold (65,535 entries), checked from the Linux side: the archive is
written all the same, logswitch.ini and status.txt are in it, the newest logs
fill the rest, and status.txt names every log left out and why.

    collect_full_archive.py <build dir> <wine-run> <wine prefix>

The logs are empty files made here, each with its own last write time.
"""
import os
import re
import sys
import time
import zipfile

import support_session
from support_session import check, step

MOST_ENTRIES = 65535
LOGS = MOST_ENTRIES + 64


def run(s):
    s.install()
    os.makedirs(s.data)
    with open(os.path.join(s.data, "logswitch.ini"), "wb") as file:
        file.write(b"[log]\r\nupgrade=1\r\n")
    now = time.time()
    for number in range(1, LOGS + 1):  # upgrade_1.log the newest
        path = os.path.join(s.data, "upgrade_%d.log" % number)
        open(path, "wb").close()
        os.utime(path, (now - number, now - number))
    step("%d empty logs in %s" % (LOGS, s.data_win))

    out = os.path.join(s.root, "Out")
    os.makedirs(out)
    started = time.monotonic()
    output = s.tool("collect", "--output", s.root_win + "\\Out\\bundle.zip", timeout=900)
    took = time.monotonic() - started
    kept = MOST_ENTRIES - 2  # beside logswitch.ini and status.txt
    left_out = ["upgrade_%d.log" % number for number in range(kept + 1, LOGS + 1)]
    check("Left out %d logs: the archive had no room left for them (named in status.txt)" % len(left_out) in output,
          "collect printed:\n" + output)
    check("%d log files, logswitch.ini and status.txt" % kept in output, "collect printed:\n" + output)

    with zipfile.ZipFile(os.path.join(out, "bundle.zip")) as archive:
        names = archive.namelist()
        check(len(names) == MOST_ENTRIES, "the archive holds %d entries" % len(names))
        check(names[0] == "logswitch.ini" and names[-1] == "status.txt", "first %s, last %s" % (names[0], names[-1]))
        logs = set(names[1:-1])
        check(logs == {"upgrade_%d.log" % number for number in range(1, kept + 1)}, "not the newest logs")
        check(archive.read("logswitch.ini") == b"[log]\r\nupgrade=1\r\n", "logswitch.ini differs")
        status = archive.read("status.txt").decode("utf-8")
    named = re.findall(r"^  (upgrade_\d+\.log): the archive has no room left for it \(a ZIP archive holds at most "
                       r"65,535 entries and 4 GiB\)\r$", status, re.MULTILINE)
    named.sort(key=lambda name: int(re.search(r"\d+", name).group()))
    check(named == left_out, "status.txt names %d logs as left out, not %d:\n%s" % (len(named), len(left_out),
                                                                                   status[-2000:]))
    step("collect: %d entries, %d logs left out and named in status.txt (%.0f s)" % (len(names), len(left_out), took))


if __name__ == "__main__":
    sys.exit(support_session.main(run, "CollectFullArchive", "collect with a full archive passed", clean_up=True))
