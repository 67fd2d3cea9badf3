#!/usr/bin/env python3
"""collect when the archive is full by bytes rather than by entries: the logs
fit under the 4 GiB - 1 that a ZIP archive without its 64-bit extension can
hold, status.txt then does not, and the small logs added last come out again
until it does. Checked from the Linux side with zipfile.

    collect_full_bytes.py <build dir> <wine-run> <wine prefix>

How the sizes are chosen (all from the archive writer's rules):
- An entry named n takes a local header of 30 + len(n) + 9 bytes (9: the
  extended timestamp) and a central record of 46 + len(n) + 9; the end record
  is 22. The archive may not pass MOST_BYTES = 4 GiB - 1.
- A log goes in when the archive so far, its directory, the end record, both
  headers and deflate's bound for the log's size fit under MOST_BYTES. For
  the stream the writer uses (raw, level 6, memLevel 8) that bound is
  s + s/4096 + s/16384 + s/2^25 + 7 (integer shifts).
- status.txt goes in only when the same holds with deflate's bound for any
  stream: s + s/8 + s/256 + s/512 + 10, and headers of 114 bytes. status.txt
  is about 9 KB here (it lists every log), so it needs about 10.5 KB of room.
- Every log is named upgrade_NNNN.log (16 characters): 126 bytes of headers.
  The logs are random bytes, which deflate cannot shrink; their compressed
  sizes are worked out here with Python's zlib (the same version and
  parameters), and checked against the archive afterwards.
- The newest logs are 63 of 64 MiB and one filler, sized so that after them
  exactly SMALL_LOGS * (126 + compressed SMALL) + GAP bytes are left. Then
  come SMALL_LOGS older logs of SMALL bytes: each fits when added (its bound
  is its compressed size + 2, and GAP > 2), and afterwards GAP bytes are
  left, far less than status.txt needs. Each small log taken out frees
  126 + 2005 bytes and adds one line of about 110 bytes to status.txt (about
  125 more of bound), so about (10500 - GAP) / (2131 - 125), that is 5, come
  out, and the newest small logs stay in.
The checks read the room back from the archive itself: status.txt fits, and
with one small log fewer taken out it would not have.

The logs are real files of about 4 GiB in all: a hard link in the data
directory is refused as not a log of this system, so links cannot stand in
for copies. With the archive that needs about 8 GiB of disk; with less free
the test says it was not run and exits 0. The logs and the archive are
deleted at the end, whatever happens.
"""
import os
import re
import shutil
import sys
import time
import zipfile
import zlib

import support_session
from support_session import check, step

MOST_BYTES = 0xFFFFFFFF
END_RECORD = 22
STATUS_HEADERS = 30 + 46 + 2 * (len("status.txt") + 9)
BIG = 64 << 20
SMALL = 2000
SMALL_LOGS = 10
GAP = 1000
SWITCH = b"[log]\r\nupgrade=1\r\n"
NEEDED_FREE = 9 << 30  # the logs, the archive and a margin


def headers(name):
    return 30 + 46 + 2 * (len(name) + 9)


def stream_bound(size):
    """zlib's deflateBound for the writer's stream (raw, default window and memory level)."""
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 7


def any_stream_bound(size):
    """zlib's deflateBound without a stream, which the writer allows status.txt."""
    fixed_blocks = size + (size >> 3) + (size >> 8) + (size >> 9) + 4
    stored_blocks = size + (size >> 5) + (size >> 7) + (size >> 11) + 7
    return max(fixed_blocks, stored_blocks) + 6


def deflated_size(data):
    """What the archive writer's deflate makes of `data`, fed as it feeds it."""
    stream = zlib.compressobj(6, zlib.DEFLATED, -15, 8)
    view = memoryview(data)
    size = sum(len(stream.compress(view[at:at + 65536])) for at in range(0, len(data), 65536))
    return size + len(stream.flush())


def big_logs(block, small_taken):
    """The sizes of the newest logs: 64 MiB each, and a filler last, so that
    `small_taken` + GAP bytes are left after them."""
    room = MOST_BYTES - END_RECORD - headers("logswitch.ini") - deflated_size(SWITCH) - small_taken - GAP
    one = headers("upgrade_1000.log") + deflated_size(block)
    full = (room - headers("upgrade_1000.log") - (1 << 20)) // one
    wanted = room - full * one - headers("upgrade_1000.log")  # the filler's compressed size
    filler = wanted * 16384 // 16389
    for _ in range(5):
        taken = deflated_size(block[:filler])
        if abs(wanted - taken) <= 64:
            return [BIG] * full + [filler]
        filler += wanted - taken
    raise support_session.Failure("no filler size leaves %d bytes" % GAP)


def write_log(s, name, data, age, now):
    path = os.path.join(s.data, name)
    with open(path, "wb") as file:
        file.write(data)
    os.utime(path, (now - age, now - age))


def central_size(info):
    return 46 + len(info.filename.encode("utf-8")) + len(info.extra) + len(info.comment)


def run(s):
    s.install()
    os.makedirs(s.data)
    with open(os.path.join(s.data, "logswitch.ini"), "wb") as file:
        file.write(SWITCH)
    now = time.time()
    small = {"upgrade_%d.log" % (2000 + number): os.urandom(SMALL) for number in range(SMALL_LOGS)}
    small_names = sorted(small)  # the newest first
    small_taken = {name: headers(name) + deflated_size(data) for name, data in small.items()}
    block = os.urandom(BIG)
    sizes = big_logs(block, sum(small_taken.values()))
    big_names = ["upgrade_%d.log" % (1000 + number) for number in range(len(sizes))]
    for number, (name, size) in enumerate(zip(big_names, sizes)):
        write_log(s, name, block[:size], 60 + number, now)
    for number, name in enumerate(small_names):
        write_log(s, name, small[name], 3600 + number, now)
    del block
    step("%d logs of random bytes, %d in all, then %d of %d bytes, older" % (len(sizes), sum(sizes), SMALL_LOGS,
                                                                             SMALL))

    out = os.path.join(s.root, "Out")
    os.makedirs(out)
    started = time.monotonic()
    output = s.tool("collect", "--output", s.root_win + "\\Out\\bundle.zip", timeout=900)
    took = time.monotonic() - started
    bundle = os.path.join(out, "bundle.zip")
    check(os.path.getsize(bundle) <= MOST_BYTES, "the archive is %d bytes" % os.path.getsize(bundle))

    with zipfile.ZipFile(bundle) as archive:
        entries = archive.infolist()
        names = [entry.filename for entry in entries]
        kept = [name for name in small_names if name in names]
        check(names == ["logswitch.ini"] + big_names + kept + ["status.txt"], "the archive holds %s" % names)
        check(kept == small_names[:len(kept)], "not the newest small logs in: %s" % kept)
        taken_out = small_names[len(kept):]
        check(3 <= len(taken_out) < SMALL_LOGS, "%d small logs came out, not several" % len(taken_out))
        for entry in entries:  # every local header where the directory says
            with archive.open(entry) as opened:
                opened.read(1)
        for entry, size in zip(entries[1:], sizes):
            check(entry.file_size == size, "%s holds %d bytes, not %d" % (entry.filename, entry.file_size, size))
        check(archive.read(big_names[-1]) == open(os.path.join(s.data, big_names[-1]), "rb").read(),
              big_names[-1] + " differs from the file")
        check(archive.read("logswitch.ini") == SWITCH, "logswitch.ini differs")
        for name in kept:
            check(archive.read(name) == small[name], name + " differs from the file")
        status = archive.read("status.txt")

    # The room as the archive shows it: all small logs had room when added,
    # status.txt had room after the small logs came out, and would not have
    # with one fewer taken out.
    small_start = entries[1 + len(big_names)]
    left = MOST_BYTES - END_RECORD - small_start.header_offset - sum(map(central_size, entries[:1 + len(big_names)]))
    for name in small_names:
        check(left >= headers(name) + stream_bound(SMALL), "no room for %s when added: %d bytes" % (name, left))
        left -= small_taken[name]
    check(abs(left - GAP) <= 64, "%d bytes left after the small logs, not about %d" % (left, GAP))
    for entry in entries[1 + len(big_names):-1]:
        check(entry.compress_size + headers(entry.filename) == small_taken[entry.filename],
              "%s compressed to %d bytes, not as deflate here" % (entry.filename, entry.compress_size))
    status_start = entries[-1].header_offset
    room = MOST_BYTES - END_RECORD - status_start - sum(map(central_size, entries[:-1])) - STATUS_HEADERS
    check(room >= any_stream_bound(len(status)), "status.txt had no room: %d bytes" % room)
    line = ("  %s: the archive has no room left for it (a ZIP archive holds at most 65,535 entries and 4 GiB)\r\n"
            % taken_out[0]).encode()
    check(room - small_taken[taken_out[0]] < any_stream_bound(len(status) - len(line)),
          "status.txt would have fit with %s in" % taken_out[0])

    text = status.decode("utf-8")
    named = re.findall(r"^  (upgrade_\d+\.log): the archive has no room left for it \(a ZIP archive holds at most "
                       r"65,535 entries and 4 GiB\)\r$", text, re.MULTILINE)
    check(named == taken_out[::-1], "status.txt names %s as left out, not %s" % (named, taken_out[::-1]))
    check("Left out %d logs: the archive had no room left for them (named in status.txt)" % len(taken_out) in output,
          "collect printed:\n" + output)
    check("%d log files, logswitch.ini and status.txt" % (len(big_names) + len(kept)) in output,
          "collect printed:\n" + output)
    step("collect: %d bytes, %s came out for status.txt (%d bytes), %d bytes left over (%.0f s)" %
         (os.path.getsize(bundle), ", ".join(taken_out), len(status), room - any_stream_bound(len(status)), took))


def main():
    if len(sys.argv) == 4:
        free = shutil.disk_usage(sys.argv[3] if os.path.isdir(sys.argv[3]) else os.path.dirname(sys.argv[3])).free
        if free < NEEDED_FREE:
            print("not run: %.1f GiB free beside %s, and the test needs %d GiB for 4 GiB of logs and their archive" %
                  (free / (1 << 30), sys.argv[3], NEEDED_FREE >> 30))
            return 0
    return support_session.main(run, "CollectFullBytes", "collect with an archive full by bytes passed", clean_up=True)


if __name__ == "__main__":
    sys.exit(main())
