// upgradelogctl.exe: switches logging on or off for the installation that
// upgradelog.dll uses on this machine, shows where the logs are, gathers
// them into one archive and clears old ones. It finds the data directory
// with the DLL's own code (the same registry value and view, and its own
// folder in place of the DLL's), so the answer cannot differ from the DLL's
// when the two are shipped side by side.
//
// The layout of src/ctl/: command_line.h reads the command line against the
// table in commands/, one file per command; facts/ gathers what the tool
// knows about the installation, views/ shows it as text, JSON or status.txt;
// files/ reaches the data directory and its files; formats/ holds the ZIP
// writer and the [log] editor, which touch no file of their own.
#include <string>

#include "ctl/command_line.h"
#include "ctl/commands/commands.h"
#include "ctl/commands/reach.h"
#include "ctl/console.h"
#include "ctl/facts/machine.h"
#include "ctl/views/views.h"

int wmain(int argc, wchar_t** argv) {
    const upgradelogctl::Command* command = nullptr;
    upgradelogctl::Arguments arguments;
    std::wstring problem;
    if (const int error =
            upgradelogctl::ReadCommandLine(upgradelogctl::Commands(), argc, argv, command, arguments, problem))
        // Before any setup: the tool's start is looked at here.
        return upgradelogctl::Fail(upgradelogctl::CommandLineProblem(problem, upgradelogctl::LookAtToolStart()),
                                   error);
    return upgradelogctl::RunCommand(*command, arguments);
}
