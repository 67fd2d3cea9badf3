#!/usr/bin/env python3
"""The fleet's recipes of docs/support.md ("Many machines"), as the page
writes them, against the real upgradelogctl and 64-bit DLL under Wine,
installed where the recipes name them (C:\\Program Files (x86)\\App):

- the detection and remediation pair, in PowerShell, which Wine cannot run:
  each script is read here by a small reader of the few PowerShell forms it
  uses (assignments, `& <tool> ...` with `| ConvertFrom-Json`, `if (...) {
  exit N }`, `exit`, `-not`, `-or`, `-and`, `-eq`, `-ne`, `$null`,
  `Test-Path`, member access), with PowerShell's rules for them: members and
  `-eq` on text ignore case, `-or` and `-and` bind alike from the left,
  `$null`, `''` and `0` are false, and a native program's output is decoded
  in the console's code page, as Windows PowerShell 5.1 decodes it (here
  437, a single-byte one: anything but ASCII in the JSON would arrive
  garbled). A line of another form fails the test rather than being guessed
  at. The tool itself runs for real. The decision each script makes is
  checked at each state: before, during and after a window, and under the
  machine's policy on and off; where the detection asks for the
  remediation, the remediation runs and the detection passes after it, so a
  campaign ends; and on a machine that is unsure (no DLL beside the tool,
  AppPath naming two folders in the two registry views, logging on in the
  tool's own view), the detection asks, the remediation changes nothing and
  says why, and once that is mended as it says, the pair opens the window;
- the archive onto a share, as a .cmd file run by Wine's cmd, twice into one
  folder (the share's name replaced by a local folder): two archives, exit 0
  both times; and against a share whose folder is missing: exit 1, the
  folder named with the mkdir that makes it, nothing at the share's root;
- the scheduled clean's command.

    fleet_recipes.py <source dir> <build dir> <wine-run> <wine prefix>

Prints one line per step; exits nonzero at the first failure, saying what.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

# The build under test (ctest sets UPGRADELOG_TEST_BITS): AppPath goes into
# the registry view its tool and DLL read.
BITS = os.environ.get("UPGRADELOG_TEST_BITS", "64")
VIEW = "/reg:" + BITS

# The console's code page of Windows PowerShell 5.1 on a Western system.
CONSOLE_CODE_PAGE = "cp437"
POLICY_KEY = "HKLM\\SOFTWARE\\Policies\\Vorq\\upgradelog"
SHARE = "\\\\fileserver\\tickets$\\upgradelog"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def step(message):
    print("ok: " + message, flush=True)


def recipes(source):
    """The code blocks of the section "Many machines", with their language."""
    with open(os.path.join(source, "docs", "support.md"), encoding="utf-8") as page:
        text = page.read()
    section = re.search(r"^## Many machines\n(.*?)(?=^## )", text, re.S | re.M)
    check(section, "docs/support.md has no section \"## Many machines\"")
    blocks = re.findall(r"^( *)```(\w+)\n(.*?)^\1```", section.group(1), re.S | re.M)
    return [(language, "".join(line[len(indent):] + "\n" for line in body.splitlines()))
            for indent, language, body in blocks]


def block(blocks, language, first_line):
    found = [body for kind, body in blocks if kind == language and body.startswith(first_line)]
    check(len(found) == 1, "docs/support.md, \"Many machines\": %d %s blocks start with %r" % (len(found), language,
                                                                                               first_line))
    return found[0]


class Machine:
    """The sample machine: the tool and the DLL where the recipes say."""

    def __init__(self, build, wine_run, prefix):
        self.build, self.wine_run, self.prefix = build, wine_run, prefix
        self.app_win = "C:\\Program Files (x86)\\App"
        self.app = self.unix(self.app_win)
        self.data = os.path.join(self.app, "ProgramData")

    def unix(self, windows_path):
        check(re.match(r"[A-Za-z]:\\", windows_path), "not a path on a drive: " + windows_path)
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    def wine(self, *arguments, timeout=120, encoding="utf-8"):
        """Exit code, standard output and standard error of a Windows program."""
        done = subprocess.run([self.wine_run, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)
        return done.returncode, done.stdout.decode(encoding, "replace"), done.stderr.decode(encoding, "replace")

    def install(self):
        shutil.rmtree(self.app, ignore_errors=True)
        os.makedirs(self.app)
        for built in ("upgradelogctl.exe", "upgradelog.dll"):
            shutil.copy(os.path.join(self.build, "bin", built), self.app)
        self.reg("add", "HKLM\\SOFTWARE\\Vorq", "/v", "AppPath", "/t", "REG_SZ", "/d", self.app_win, "/f", VIEW)
        self.no_policy()

    def reg(self, *arguments):
        code, out, err = self.wine("reg", *arguments)
        check(code == 0, "reg %s: exit %d\n%s%s" % (" ".join(arguments), code, out, err))

    def app_path(self, path, view):
        """AppPath in the registry view of `view` bits (64 or 32), written
        by `reg import` from a UTF-16 file, so a name beyond ASCII lands as
        it is; None deletes it."""
        key = "HKLM\\SOFTWARE\\Vorq"
        if path is None:
            self.wine("reg", "delete", key, "/v", "AppPath", "/f", "/reg:%d" % view)
            return
        imported = self.unix("C:\\upgradelog-tests\\FleetRecipes\\apppath.reg")
        os.makedirs(os.path.dirname(imported), exist_ok=True)
        with open(imported, "wb") as file:
            file.write(("\ufeffWindows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\%sVorq]\r\n"
                        "\"AppPath\"=\"%s\"\r\n" % ("WOW6432Node\\" if view == 32 else "", path.replace("\\", "\\\\"))
                        ).encode("utf-16-le"))
        self.reg("import", "C:\\upgradelog-tests\\FleetRecipes\\apppath.reg")

    def no_policy(self):
        self.wine("reg", "delete", POLICY_KEY, "/f")

    def policy(self, **values):
        for name, value in values.items():
            self.reg("add", POLICY_KEY, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")

    def switch_file(self, text):
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "logswitch.ini"), "wb") as file:
            file.write(text.encode("ascii"))

    def no_switch(self):
        shutil.rmtree(self.data, ignore_errors=True)

    def remove(self):
        self.no_policy()
        self.app_path(None, 64)
        self.app_path(None, 32)
        shutil.rmtree(self.app, ignore_errors=True)


class PowerShell:
    """The few PowerShell forms the recipes use, with PowerShell's rules;
    anything else is a failure of the test, naming the line."""

    TOKEN = re.compile(r"\s*(?:(\$\w+(?:\.\w+)*)|'((?:[^']|'')*)'|(-\w+)|(\d+)|([()])|(Test-Path))")

    def __init__(self, machine, script, name):
        self.machine, self.script, self.name = machine, script, name
        self.variables = {"null": None, "true": True, "false": False, "lastexitcode": 0}
        self.tool_runs = []
        self.output = ""  # what the programs it ran printed, as Remediations shows it

    def fail(self, line, why):
        raise Failure("%s: the test's reading of PowerShell %s: %r" % (self.name, why, line))

    def run(self):
        """The script's exit code."""
        for line in self.script.splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            statement = re.fullmatch(r"if \((.*)\) \{ exit (\S+) \}", line)
            if statement:
                if self.truth(self.expression(statement.group(1), line)):
                    return self.exit_code(statement.group(2), line)
                continue
            statement = re.fullmatch(r"exit (\S+)", line)
            if statement:
                return self.exit_code(statement.group(1), line)
            statement = re.fullmatch(r"\$(\w+) = (.*)", line)
            if statement:
                self.variables[statement.group(1).lower()] = self.value(statement.group(2), line)
                continue
            if line.startswith("& "):
                self.native(line[2:], line)
                continue
            self.fail(line, "does not know this line")
        return 0

    def exit_code(self, text, line):
        value = self.expression(text, line)
        if not isinstance(value, int) or isinstance(value, bool):
            self.fail(line, "has an exit code that is no number")
        return value

    def value(self, text, line):
        if text.startswith("& "):
            piped = re.fullmatch(r"(.*) \| ConvertFrom-Json", text[2:])
            output = self.native(piped.group(1) if piped else text[2:], line)
            if not piped:
                return output
            try:
                return json.loads(output)
            except ValueError:
                return None  # ConvertFrom-Json fails; the variable stays $null
        return self.expression(text, line)

    def native(self, text, line):
        """`& <command> <words>`: the command a variable or a quoted path, the
        words bare. Runs it; its standard output, $LASTEXITCODE set."""
        parts = re.fullmatch(r"(\$\w+|'(?:[^']|'')*')((?: [\w-]+)*)", text)
        command = self.expression(parts.group(1), line) if parts else None
        if not isinstance(command, str):
            self.fail(line, "runs only a path with bare words")
        words = parts.group(2).split()
        code, out, err = self.machine.wine(command, *words, encoding=CONSOLE_CODE_PAGE)
        self.variables["lastexitcode"] = code
        self.tool_runs.append((" ".join(words), code))
        self.output += out + err
        return out

    def expression(self, text, line):
        tokens, position = [], 0
        while position < len(text):
            match = self.TOKEN.match(text, position)
            if not match or match.end() == position:
                self.fail(line, "cannot read %r" % text[position:])
            tokens.append(match.groups())
            position = match.end()
        self.tokens, self.line = tokens, line
        value = self.logical()
        if self.tokens:
            self.fail(line, "has more after the expression")
        return value

    def take(self):
        return self.tokens.pop(0) if self.tokens else (None,) * 6

    def peek_operator(self):
        return self.tokens[0][2].lower() if self.tokens and self.tokens[0][2] else None

    def logical(self):
        # -and and -or have one precedence in PowerShell, from the left.
        value = self.comparison()
        while self.peek_operator() in ("-or", "-and"):
            operator = self.take()[2].lower()
            right = self.comparison()
            value = (self.truth(value) or self.truth(right)) if operator == "-or" else \
                (self.truth(value) and self.truth(right))
        return value

    def comparison(self):
        left = self.unary()
        if self.peek_operator() in ("-eq", "-ne"):
            operator = self.take()[2].lower()
            equal = self.equal(left, self.unary())
            return equal if operator == "-eq" else not equal
        return left

    def unary(self):
        if self.peek_operator() == "-not":
            self.take()
            return not self.truth(self.unary())
        return self.primary()

    def primary(self):
        variable, text, operator, number, paren, test_path = self.take()
        if variable:
            names = variable[1:].split(".")
            if names[0].lower() not in self.variables:
                self.fail(self.line, "meets the unset variable $" + names[0])
            value = self.variables[names[0].lower()]
            for member in names[1:]:
                # Members of an object from ConvertFrom-Json ignore case;
                # a member of $null, or a missing one, is $null.
                value = next((v for k, v in value.items() if k.lower() == member.lower()), None) \
                    if isinstance(value, dict) else None
            return value
        if text is not None:
            return text.replace("''", "'")
        if number:
            return int(number)
        if paren == "(":
            value = self.logical()
            if self.take()[4] != ")":
                self.fail(self.line, "misses a )")
            return value
        if test_path:
            path = self.primary()
            return isinstance(path, str) and os.path.exists(self.machine.unix(path))
        self.fail(self.line, "expects a value")

    @staticmethod
    def equal(left, right):
        if isinstance(left, str) and right is not None:
            return left.lower() == str(right).lower()
        return left == right

    @staticmethod
    def truth(value):
        if isinstance(value, (list, dict)):
            return len(value) > 0 if isinstance(value, list) else True
        return bool(value)


def unsure_campaign(machine, detection, remediation, decide):
    """The pair on a machine that cannot tell which installation the update
    programs use: no DLL beside the tool, AppPath naming another folder in
    the other build's view (a name beyond ASCII, which the detection reads
    back through the console's code page), logging on by hand in the folder
    of the tool's own view. The detection asks; the remediation changes
    nothing and says why; mended as it says (the tool's own view's AppPath
    set to the folder the other view names), the pair opens the window
    there and the detection then passes."""
    own_view = int(BITS)
    other_view = 32 if own_view == 64 else 64
    other_win = "C:\\Program Files (x86)\\Zo\u00eb App"
    other = machine.unix(other_win)
    shutil.rmtree(other, ignore_errors=True)
    os.makedirs(os.path.join(other, "ProgramData"))
    machine.switch_file("[log]\r\nupgrade=1\r\n")
    os.remove(os.path.join(machine.app, "upgradelog.dll"))
    machine.app_path(other_win, other_view)
    state = "unsure: AppPath differing between the views, no DLL beside the tool, logging on in its own view"
    code, shell = decide(state)
    facts = shell.variables.get("status") or {}
    check(code == 1, "%s: the detection exits %d, not 1 (logging %s, uncertain %r)" % (
        state, code, facts.get("logging"), facts.get("uncertain")))
    check(other_win in (facts.get("uncertain") or ""),
          "%s: uncertain, as the detection reads it in code page %s, does not name %r: %r" % (
              state, CONSOLE_CODE_PAGE[2:], other_win, facts.get("uncertain")))
    fix = PowerShell(machine, remediation, "remediation (" + state + ")")
    fixed = fix.run()
    check(fixed == 1 and "Copy this upgradelogctl.exe next to the upgradelog.dll" in fix.output and
          not os.path.exists(os.path.join(other, "ProgramData", "logswitch.ini")),
          "%s: the remediation exits %d, printing %r" % (state, fixed, fix.output))
    step("%s: the detection asks, the remediation changes nothing and says why" % state)
    machine.app_path(other_win, own_view)
    again, _ = decide(state + ", mended")
    check(again == 1, "%s, mended: the detection exits %d, not 1" % (state, again))
    fix = PowerShell(machine, remediation, "remediation (" + state + ", mended)")
    check(fix.run() == 0, "%s, mended: the remediation fails: %r" % (state, fix.output))
    done, shell = decide(state + ", mended, after the remediation")
    facts = shell.variables.get("status") or {}
    check(done == 0 and facts.get("until") and facts.get("installDirectory") == other_win,
          "%s, mended: after the remediation the detection exits %d (until %s, in %r)" % (
              state, done, facts.get("until"), facts.get("installDirectory")))
    step("%s, mended as it says: the pair opens the window in %s, then the detection passes" % (state, other_win))
    machine.app_path(None, other_view)
    shutil.rmtree(other, ignore_errors=True)


def run(source, build, wine_run, prefix):
    blocks = recipes(source)
    detection = block(blocks, "powershell", "# Detection")
    remediation = block(blocks, "powershell", "# Remediation")
    archive = block(blocks, "bat", "rem The archive")
    clean_task = block(blocks, "bat", "rem A clean")
    machine = Machine(build, wine_run, prefix)
    tool_win = machine.app_win + "\\upgradelogctl.exe"
    for name, script in (("detection", detection), ("remediation", remediation), ("archive", archive),
                         ("clean", clean_task)):
        check(tool_win in script, "the %s recipe does not run %s" % (name, tool_win))
    machine.install()
    step("the tool and the %s-bit DLL in %s, AppPath naming it" % (BITS, machine.app_win))

    def decide(state):
        shell = PowerShell(machine, detection, "detection (" + state + ")")
        return shell.run(), shell

    def status():
        code, out, _ = machine.wine(tool_win, "status", "--json")
        return code, json.loads(out)

    # The states, each from the one before or set as the row says:
    # (state, set-up, the detection's exit code).
    future = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + 86400))
    rows = [
        ("before a window: no switch file", lambda: machine.no_switch(), 1),
        ("during a window", None, 0),
        ("after the window: until passed", lambda: machine.switch_file(
            "[log]\r\nupgrade=1\r\ntimestamps=1\r\nuntil=2020-01-02T03:04:05Z\r\n"), 0),
        ("after the window, switched off by hand", lambda: machine.wine(tool_win, "off"), 0),
        ("switched on by hand, no end", lambda: machine.switch_file("[log]\r\nupgrade=1\r\n"), 0),
        ("switched off by hand, never a window", lambda: machine.switch_file("[log]\r\nupgrade=0\r\n"), 1),
        ("policy on (Enabled), no switch file", lambda: (machine.no_switch(), machine.policy(upgrade=1)), 0),
        ("policy off (Disabled), no switch file", lambda: (machine.no_switch(), machine.no_policy(),
                                                           machine.policy(upgrade=0)), 0),
        ("policy off (Disabled), a window open in the file", lambda: machine.switch_file(
            "[log]\r\nupgrade=1\r\nuntil=%s\r\n" % future), 0),
        ("policy of timestamps alone, no switch file", lambda: (machine.no_switch(), machine.no_policy(),
                                                                machine.policy(timestamps=1)), 0),
    ]
    for state, set_up, expected in rows:
        if set_up:
            set_up()
        code, shell = decide(state)
        _, facts = status()
        seen = "logging %s, until %s, sources %s" % (facts["logging"], facts["until"], facts["sources"])
        check(code == expected, "%s: the detection exits %d, not %d (%s; tool runs %s)" % (state, code, expected,
                                                                                           seen, shell.tool_runs))
        if code == 0:
            step("%s: the detection passes (%s)" % (state, seen))
            continue
        fix = PowerShell(machine, remediation, "remediation (" + state + ")")
        fixed = fix.run()
        check(fixed == 0, "%s: the remediation exits %d (tool runs %s)" % (state, fixed, fix.tool_runs))
        again, _ = decide(state + ", after the remediation")
        _, after = status()
        check(again == 0 and after["logging"] and after["until"] and after["timestamps"],
              "%s: after the remediation the detection exits %d; status: logging %s, until %s" % (
                  state, again, after["logging"], after["until"]))
        step("%s: the detection asks, the remediation opens a window until %s, the detection then passes" % (
            state, after["until"]))
    machine.no_policy()
    unsure_campaign(machine, detection, remediation, decide)
    machine.install()

    # Something to collect: the real DLL logs a line while logging is on.
    machine.switch_file("[log]\r\nupgrade=1\r\n")
    code, out, err = machine.wine(os.path.join(build, "bin", "log_host.exe"), machine.app_win + "\\upgradelog.dll",
                                  "a line of the update")
    check(code == 0, "log_host exited with %d:\n%s%s" % (code, out, err))
    logs = sorted(name for name in os.listdir(machine.data) if re.fullmatch(r"upgrade_\d+\.log", name))
    check(len(logs) == 1, "the DLL left %s" % logs)

    check(SHARE in archive, "the archive recipe does not write to " + SHARE)
    share_win = "C:\\upgradelog-tests\\FleetRecipes\\tickets\\upgradelog"
    share = machine.unix(share_win)
    shutil.rmtree(os.path.dirname(share), ignore_errors=True)
    os.makedirs(share)
    script_win = "C:\\upgradelog-tests\\FleetRecipes\\archive.cmd"
    with open(machine.unix(script_win), "wb") as file:
        file.write(("@echo off\r\n" + archive.replace(SHARE, share_win).replace("\n", "\r\n")).encode("ascii"))
    for run_number in (1, 2):
        code, out, err = machine.wine("cmd", "/c", script_win)
        check(code == 0, "the archive recipe, run %d: exit %d\n%s%s" % (run_number, code, out, err))
    archives = sorted(os.listdir(share))
    # The share's folder missing: nothing anywhere, exit 1, the folder named
    # with what makes it (its name has no extension, like the recipe's).
    missing_win = os.path.dirname(share_win.replace("\\", "/")).replace("/", "\\") + "\\nosuch"
    missing_script = "C:\\upgradelog-tests\\FleetRecipes\\missing.cmd"
    with open(machine.unix(missing_script), "wb") as file:
        file.write(("@echo off\r\n" + archive.replace(SHARE, missing_win).replace("\n", "\r\n")).encode("ascii"))
    code, out, err = machine.wine("cmd", "/c", missing_script)
    at_root = sorted(name for name in os.listdir(os.path.dirname(share)) if name != os.path.basename(share))
    check(code == 1 and at_root == [] and "the folder %s is not there; make it first (mkdir %s)" % (
        missing_win, missing_win) in out + err,
          "the archive recipe against a missing folder: exit %d, at the share's root %s\n%s%s" % (code, at_root, out,
                                                                                                  err))
    step("the archive recipe against a missing folder: exit 1, nothing at the share's root, %s named" % missing_win)
    check(len(archives) == 2 and all(re.fullmatch(r"upgradelog-.+-\d{8}-\d{6}(-\d+)?\.zip", name)
                                     for name in archives), "the share holds %s" % archives)
    for name in archives:
        with zipfile.ZipFile(os.path.join(share, name)) as zipped:
            check(zipped.testzip() is None and logs[0] in zipped.namelist(),
                  "%s holds %s" % (name, zipped.namelist()))
    step("the archive recipe twice into one folder: exit 0 both times, %s" % archives)

    command = re.search(r'/tr "(.*)"\s*$', clean_task.strip(), re.S)
    check(command, "the clean recipe has no /tr \"...\" command:\n" + clean_task)
    task_win = "C:\\upgradelog-tests\\FleetRecipes\\clean.cmd"
    with open(machine.unix(task_win), "wb") as file:
        file.write(("@echo off\r\n" + command.group(1).replace('\\"', '"') + "\r\n").encode("ascii"))
    old = os.path.join(machine.data, "upgrade_1.log")
    with open(old, "wb") as file:
        file.write(b"an old run\r\n")
    os.utime(old, (time.time() - 40 * 86400,) * 2)
    code, out, err = machine.wine("cmd", "/c", task_win)
    check(code == 0 and not os.path.exists(old) and os.path.exists(os.path.join(machine.data, logs[0])),
          "the scheduled clean's command: exit %d, the old log %s\n%s%s" % (
              code, "left" if os.path.exists(old) else "deleted", out, err))
    step("the scheduled clean's command: exit 0, the log of 40 days ago deleted, the new one kept")
    machine.remove()


def main():
    try:
        run(*sys.argv[1:5])
    except Failure as failure:
        print("FAILED: %s" % failure, flush=True)
        return 1
    print("fleet recipes: every step passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
