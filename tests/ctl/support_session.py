#!/usr/bin/env python3
"""A support session with upgradelogctl under Wine, step by step, checked
from the Linux side: the tool and the 64-bit DLL side by side in a sample
installation, logging switched on, the real DLL logging, status --json against
what is on disk, collect read back with zipfile, clean, and off.

    support_session.py <build dir> <wine-run> <wine prefix>

Prints one line per step; exits nonzero at the first failure, saying what.
"""
import calendar
import json
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

# AppPath in the registry view of the build under test (ctest sets
# UPGRADELOG_TEST_BITS), which its tool and DLL read.
VIEW = "/reg:" + os.environ.get("UPGRADELOG_TEST_BITS", "64")

DAY = 24 * 3600


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Session:
    def __init__(self, build, wine_run, prefix, name="SupportSession"):
        self.build = build
        self.wine_run = wine_run
        drive_c = os.path.join(prefix, "drive_c")
        self.root = os.path.join(drive_c, "upgradelog-tests", name)
        self.root_win = "C:\\upgradelog-tests\\" + name
        self.app = os.path.join(self.root, "App")
        self.app_win = self.root_win + "\\App"
        self.data = os.path.join(self.app, "ProgramData")
        self.data_win = self.app_win + "\\ProgramData"
        self.tool_win = self.app_win + "\\upgradelogctl.exe"
        self.version = project_version(build)

    def wine(self, *arguments, errors=True, timeout=120):
        """Runs a Windows program: its exit code and its standard output,
        followed by its standard error when `errors`."""
        done = subprocess.run([self.wine_run, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)
        output = done.stdout + (done.stderr if errors else b"")
        return done.returncode, output.decode("utf-8", "replace")

    def tool(self, *arguments, expect=0, errors=True, timeout=120):
        code, output = self.wine(self.tool_win, *arguments, errors=errors, timeout=timeout)
        check(code == expect, "upgradelogctl %s exited with %d, not %d:\n%s" % (" ".join(arguments), code, expect,
                                                                                  output))
        return output

    def install(self):
        """A fresh sample installation: the tool and the DLL side by side, named by AppPath."""
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.app)
        for built in ("upgradelogctl.exe", "upgradelog.dll"):
            shutil.copy(os.path.join(self.build, "bin", built), self.app)
        code, output = self.wine("reg", "add", "HKLM\\SOFTWARE\\Vorq", "/v", "AppPath", "/t", "REG_SZ", "/d",
                                 self.app_win, "/f", VIEW)
        check(code == 0, "cannot set AppPath: " + output)
        step("AppPath is " + self.app_win + ", with upgradelogctl.exe and upgradelog.dll there")

    def remove_app_path(self):
        self.wine("reg", "delete", "HKLM\\SOFTWARE\\Vorq", "/v", "AppPath", "/f", VIEW)

    def logs_on_disk(self):
        return sorted(name for name in os.listdir(self.data) if re.fullmatch(r"upgrade_.*\.log", name))


def project_version(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.strip().split("=", 1)[1]
    raise Failure("no CMAKE_PROJECT_VERSION in CMakeCache.txt")


def iso_utc(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(seconds)))


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def step(message):
    print("ok: " + message, flush=True)


def run(session):
    s = session
    s.install()

    output = s.tool("on", "--for", "2d", "--timestamps", "--max-size", "1")
    check("Logging is on" in output, "on printed:\n" + output)
    switch = read_bytes(os.path.join(s.data, "logswitch.ini"))
    for key in (b"upgrade=1", b"timestamps=1", b"maxsize=1", b"until="):
        check(key in switch, "logswitch.ini lacks %r: %r" % (key, switch))
    step("on --for 2d --timestamps --max-size 1")

    code, output = s.wine(os.path.join(s.build, "bin", "log_host.exe"), s.app_win + "\\upgradelog.dll",
                          "first line", "second line")
    pid = re.search(r"pid (\d+)", output)
    check(code == 0 and pid, "log_host exited with %d:\n%s" % (code, output))
    log_name = "upgrade_%s.log" % pid.group(1)
    lines = read_bytes(os.path.join(s.data, log_name)).split(b"\r\n")
    check(len(lines) == 3 and lines[0].endswith(b"] first line") and lines[1].endswith(b"] second line")
          and lines[2] == b"", "%s holds %r" % (log_name, lines))
    step("the DLL wrote two lines with their times to " + log_name)

    status = json.loads(s.tool("status", "--json", errors=False))
    expected = {"installDirectory": s.app_win, "installSource": "registry", "dataDirectory": s.data_win,
                "dataDirectoryExists": True, "logging": True, "timestamps": True, "maxSizeMB": 1}
    for member, value in expected.items():
        check(status.get(member) == value, "status --json: %s is %r, not %r" % (member, status.get(member), value))
    check("upgrade=1" in status["reason"], "status --json: reason %r" % status["reason"])
    until = calendar.timegm(time.strptime(status["until"], "%Y-%m-%dT%H:%M:%SZ"))
    check(abs(until - (time.time() + 2 * DAY)) < 600, "status --json: until %r is not 2 days ahead" % status["until"])
    on_disk = [{"name": name, "size": os.stat(os.path.join(s.data, name)).st_size,
                "lastWrite": iso_utc(os.stat(os.path.join(s.data, name)).st_mtime)} for name in s.logs_on_disk()]
    check(sorted(status["logs"], key=lambda log: log["name"]) == on_disk,
          "status --json: logs %r, on disk %r" % (status["logs"], on_disk))
    step("status --json: %d members as on disk, logs %s" % (len(expected) + 2, [log["name"] for log in on_disk]))

    old_log, linked_log = "upgrade_1.log", "upgrade_2.log"
    with open(os.path.join(s.data, old_log), "wb") as file:
        file.write(b"an old run\r\n")
    old = time.time() - 40 * DAY
    os.utime(os.path.join(s.data, old_log), (old, old))
    elsewhere = os.path.join(s.root, "Elsewhere")
    os.makedirs(elsewhere)
    secret = os.path.join(elsewhere, "secret.txt")
    with open(secret, "wb") as file:
        file.write(b"not a log\r\n")
    os.link(secret, os.path.join(s.data, linked_log))
    huge_log = "upgrade_3.log"  # sparse: only its last 64 MB are read, and it is named as sparse
    with open(os.path.join(s.data, huge_log), "wb") as file:
        file.truncate(4 << 30)
    step("%s last written 40 days ago, %s a hard link to another file, %s of 4 GiB" % (old_log, linked_log, huge_log))

    out = os.path.join(s.root, "Out")
    os.makedirs(out)
    bundle, bundle_win = os.path.join(out, "bundle.zip"), s.root_win + "\\Out\\bundle.zip"
    output = s.tool("collect", "--since", "1d", "--output", bundle_win)
    size = os.path.getsize(bundle)
    check(bundle_win in output and ("%d bytes" % size) in output, "collect printed:\n" + output)
    for left_out in (linked_log, huge_log):
        check(left_out in output, "collect does not name %s, which it left out:\n%s" % (left_out, output))
    with zipfile.ZipFile(bundle) as archive:
        check(archive.testzip() is None, "the archive fails testzip")
        names = sorted(archive.namelist())
        check(names == sorted([log_name, huge_log, "logswitch.ini", "status.txt"]), "the archive holds %s" % names)
        check(archive.getinfo(huge_log).file_size == 64 << 20, "%s: not its last 64 MB in the archive" % huge_log)
        for name in (log_name, "logswitch.ini"):
            check(archive.read(name) == read_bytes(os.path.join(s.data, name)), name + " differs from the file")
        status_text = archive.read("status.txt").decode("utf-8")
    check("\r\n" in status_text and "\n" not in status_text.replace("\r\n", ""), "status.txt has not CR LF lines")
    for text in ("Installation directory: " + s.app_win, "Logging: on", log_name, "upgradelogctl " + s.version,
                 "upgradelog.dll", s.version + ".0", "Windows "):
        check(text in status_text, "status.txt lacks %r:\n%s" % (text, status_text))
    check(re.search(re.escape(linked_log) + r".*hard link", status_text), "status.txt does not name " + linked_log +
          " as a hard link:\n" + status_text)
    check(re.search(re.escape(huge_log) + r" \(its first 4227858432 bytes\): collect takes the last 64 MB of each log"
                    r".*a sparse file", status_text),
          "status.txt does not name what of " + huge_log + " it left out, and that it is sparse:\n" + status_text)
    os.remove(os.path.join(s.data, huge_log))
    step("collect --since 1d: %s, %d bytes, holds %s; %s and %s left out, and all of %s but its last 64 MB" % (
        bundle_win, size, names, old_log, linked_log, huge_log))

    before = read_bytes(bundle)
    output = s.tool("collect", "--output", bundle_win, expect=1)
    check("is there already" in output, "collect to an existing name printed:\n" + output)
    check(read_bytes(bundle) == before, "the existing archive changed")
    step("collect to the same name: exit 1, the archive unchanged")

    os.utime(os.path.join(s.data, linked_log), (old, old))
    output = s.tool("clean", "--older-than", "30d", "--dry-run")
    check("Would delete " + old_log in output, "clean --dry-run does not name %s:\n%s" % (old_log, output))
    check("Would delete " + log_name not in output, "clean --dry-run would delete the new log:\n" + output)
    check(s.logs_on_disk() == sorted([old_log, linked_log, log_name]), "clean --dry-run deleted something")
    step("clean --older-than 30d --dry-run names %s, deletes nothing" % old_log)

    output = s.tool("clean", "--older-than", "30d")
    check("Deleted " + old_log in output, "clean does not name %s:\n%s" % (old_log, output))
    check(s.logs_on_disk() == sorted([linked_log, log_name]), "clean left %s" % s.logs_on_disk())
    check(read_bytes(secret) == b"not a log\r\n", "the hard link's other file changed")
    step("clean --older-than 30d deleted %s, left %s (a hard link) and %s" % (old_log, linked_log, log_name))

    output = s.tool("off")
    check(b"upgrade=0" in read_bytes(os.path.join(s.data, "logswitch.ini")), "off printed:\n" + output)
    step("off")


def main(steps=run, name="SupportSession", passed="support session passed", clean_up=False):
    """Runs `steps` in a Session named `name` from the command line
    <build dir> <wine-run> <wine prefix>: the exit code."""
    if len(sys.argv) != 4:
        print("usage: %s <build dir> <wine-run> <wine prefix>" % os.path.basename(sys.argv[0]), file=sys.stderr)
        return 2
    session = Session(*sys.argv[1:], name=name)
    try:
        steps(session)
    except (Failure, OSError, ValueError, KeyError, subprocess.TimeoutExpired, zipfile.BadZipFile) as failure:
        print("FAIL: %s" % failure, flush=True)
        return 1
    finally:
        session.remove_app_path()
        if clean_up:
            shutil.rmtree(session.root, ignore_errors=True)
    print(passed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
