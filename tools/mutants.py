#!/usr/bin/env python3
"""make mutants: plants each fault of tests/mutants.txt in a copy of the tree,
rebuilds the 64-bit DLL, the tool and the tests there, runs the tests the row
names, and prints `killed` (some test failed) or `survived` (none did) per row,
then `N killed, M survived` last (a row that does not build counts as survived).

A row of tests/mutants.txt, rows apart by a blank line:
    name: the fault, in words
    file: the file it is planted in, from the tree's top
    find: the text, found exactly once in that file (\\n for a line end)
    replace: what it becomes
    tests: a ctest -R expression for the tests that must fail

usage: tools/mutants.py [text|text...]   (only the rows whose name has one of them)
"""
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "mutants")
TREE = os.path.join(WORK, "tree")
BUILD = os.path.join(TREE, "build", "win64")


def rows(path):
    row = {}
    for line in open(path, encoding="utf-8").read().split("\n") + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if row:
                yield row
            row = {}
            continue
        key, _, value = line.partition(":")
        row[key.strip()] = value.strip().replace("\\n", "\n") if key.strip() in ("find", "replace") else value.strip()


def run(command, log):
    with open(log, "ab") as out:
        return subprocess.call(command, cwd=TREE, stdout=out, stderr=subprocess.STDOUT)


def copy_tree():
    """The tree as it stands (tracked and new files), without builds."""
    os.makedirs(TREE, exist_ok=True)
    files = subprocess.check_output(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT).split(b"\0")
    for name in files:
        if not name:
            continue
        name = name.decode()
        source, target = os.path.join(ROOT, name), os.path.join(TREE, name)
        if not os.path.isfile(source):
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # Copied with a new time: the source's own may be older than what the
        # copy built last, which would then not be built again.
        if not os.path.exists(target) or open(source, "rb").read() != open(target, "rb").read():
            shutil.copy(source, target)
    # The shipped 32-bit tree, which the 64-bit build's installer tests name.
    shutil.copytree(os.path.join(ROOT, "dist"), os.path.join(TREE, "dist"), dirs_exist_ok=True)


def main():
    only = (sys.argv[1] if len(sys.argv) > 1 else "").split("|")
    table = [row for row in rows(os.path.join(ROOT, "tests", "mutants.txt")) if any(o in row["name"] for o in only)]
    copy_tree()
    log = os.path.join(WORK, "mutants.log")
    open(log, "w").close()
    if run(["cmake", "--preset", "win64"], log) != 0 or run(["cmake", "--build", BUILD], log) != 0:
        sys.exit("mutants: the unchanged copy does not build; see " + log)
    killed = survived = 0
    for row in table:
        path = os.path.join(TREE, row["file"])
        original = open(os.path.join(ROOT, row["file"]), encoding="utf-8").read()
        found = original.count(row["find"])
        if found != 1:
            print("%-9s %s: its text is in %s %d times, not once" % ("broken", row["name"], row["file"], found))
            survived += 1
            continue
        with open(path, "w", encoding="utf-8") as out:
            out.write(original.replace(row["find"], row["replace"]))
        try:
            with open(log, "a") as out:
                out.write("\n==== %s\n" % row["name"])
            if run(["cmake", "--build", BUILD], log) != 0:
                verdict = "unbuilt"  # a fault that does not compile proves nothing: mend the row
            else:
                failed = run(["ctest", "--test-dir", BUILD, "-R", row["tests"], "--timeout", "300", "--output-on-failure"], log)
                verdict = "killed" if failed != 0 else "survived"
        finally:
            with open(path, "w", encoding="utf-8") as out:
                out.write(original)
        if verdict == "killed":
            killed += 1
        else:
            survived += 1
        print("%-9s %s (%s)" % (verdict, row["name"], row["tests"]), flush=True)
    run(["cmake", "--build", BUILD], log)  # the copy as the tree is again
    print("%d killed, %d survived" % (killed, survived))
    sys.exit(1 if survived else 0)


if __name__ == "__main__":
    main()
