// upgradelogctl.exe: clean [--older-than <N>d] [--dry-run]: deletes the
// log files last written before a limit.
#include <windows.h>

#include <string>

#include "ctl/commands/commands.h"
#include "ctl/commands/reach.h"
#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/files/log_files.h"
#include "ctl/results.h"
#include "ctl/views/views.h"
#include "datadir/data_files.h"
#include "handles.h"
#include "result.h"

namespace upgradelogctl {
namespace {

// No file of that name in `directory` any more.
bool IsGone(HANDLE directory, const std::wstring& name) {
    upgradelog::UniqueFile file;
    const HRESULT opened = upgradelog::OpenDataFile(
        directory, name.c_str(), {0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN}, file);
    return upgradelog::IsNotFound(opened);
}

// Why `name` could not be opened or deleted: access denied is the
// read-only attribute's doing when the file has it, whoever runs clean.
std::wstring WhyNotDeleted(HRESULT result, HANDLE directory, const std::wstring& data, const std::wstring& name) {
    if (result == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) && HasReadOnlyAttribute(directory, name))
        return WhyReadOnly(data + L"\\" + name);
    return ReasonNotOpened(result);
}

}  // namespace

int RunClean(const Arguments& arguments, Setting& setting) {
    const FileTimeTicks olderThan =
        arguments.Has(kOlderThanOption) ? arguments.Value(kOlderThanOption).ticks : 30 * kTicksPerDay;
    const bool dryRun = arguments.Has(kDryRunOption);
    const DataDirectory& reached = setting.data;
    const std::wstring& data = reached.path;
    if (!reached.handle.valid()) {
        Out(L"Nothing to delete: there is no data directory " + Escaped(data) + L" yet, so there are no logs.");
        return kDone;
    }
    const HANDLE directory = reached.handle.get();
    // Only the library's own logs: anything else named like one was put
    // there by someone else and is never deleted.
    Listing listing;
    const HRESULT listed = ListDataDirectory(data, listing);
    if (FAILED(listed))
        return Fail(upgradelog::IsHeld(listed)
                        ? L"deleted nothing: the data directory " + Escaped(data) + L" is held: " + WhyDataDirectoryHeld(listed)
                        : L"deleted nothing: cannot list " + Escaped(data) + L": " + WhyDataDirectoryRefused(listed));

    const FileTimeTicks now = Now();
    const std::wstring verb = dryRun ? L"Would delete " : L"Deleted ";
    ULONGLONG freed = 0;
    unsigned files = 0;
    unsigned younger = 0;  // logs kept for being written within the limit
    bool failed = false;  // a log held past the wait, or not deleted: the answer is incomplete
    for (const LogFileFacts& log : listing.logs) {
        const std::wstring& name = log.name;
        // Opened for deletion, --dry-run too, so that it names exactly what
        // would go. A program that holds the log without delete sharing (the
        // DLL during a call) makes this fail with a sharing violation.
        upgradelog::UniqueFile file;
        LogFileFacts facts;
        const HRESULT opened = OpenInDataDirectory(directory, name, DELETE, FILE_SHARE_READ, file, facts);
        if (FAILED(opened)) {
            Out(L"Left " + Escaped(name) + L" alone: " + ReasonNotOpened(opened));
            // Held past its limit: a log clean should have deleted is still there.
            const FileTimeTicks listedWrite = Ticks(log.lastWrite);
            const bool due = listedWrite < now && now - listedWrite > olderThan;
            failed = failed || opened == upgradelog::kHeldByOplock ||
                     (!dryRun && due && upgradelog::IsHeld(opened));
            continue;
        }
        const FileTimeTicks written = Ticks(facts.lastWrite);
        if (written >= now || now - written <= olderThan) {
            if (written < now) ++younger;
            continue;
        }
        const std::wstring shown = Escaped(name) + L" (" + std::to_wstring(facts.size) + L" bytes, last written " +
                                   LocalSeconds(facts.lastWrite) + L")";
        if (!dryRun) {
            // Deleted by an open of its own that cannot wait for an oplock's
            // holder, never by marking it through this handle, which can.
            LONGLONG index = 0;
            HRESULT deleted = FileIndexOf(file.get(), index);
            file.reset();
            if (SUCCEEDED(deleted)) deleted = DeleteInDataDirectory(directory, name, index);
            // The file goes when the last handle to it is closed: counted
            // only once its name is gone, not while another program holds it.
            if (FAILED(deleted) && !IsGone(directory, name)) {
                Out(L"Could not delete " + shown + L": " + WhyNotDeleted(deleted, directory, data, name));
                failed = true;
                continue;
            }
            if (!IsGone(directory, name)) {
                Out(L"Marked " + shown +
                    L" for deletion, but it is still there: a program holds it open, and it goes when that "
                    L"program closes it");
                failed = true;
                continue;
            }
        }
        Out(verb + shown);
        freed += facts.size;
        ++files;
    }

    // To the second, as each log's last write is shown.
    const std::wstring limit = L"before " + LocalSeconds(now - olderThan) + L" (local time)";
    if (files == 0)
        Out(L"Nothing to delete: no log file in " + Escaped(data) + L" that can be deleted was last written " + limit +
            L"." +
            (younger == 0 ? std::wstring()
                          : L" " + std::to_wstring(younger) + (younger == 1 ? L" newer log is" : L" newer logs are") +
                                L" kept: " + ToolCommandQuoted(setting.placement.toolStart, L"clean --older-than 0d") +
                                L" deletes " +
                                (younger == 1 ? L"it" : L"them") +
                                L" now (collect first what the vendor needs)."));
    else
        Out((dryRun ? L"Would free " : L"Freed ") + std::to_wstring(freed) + L" bytes in " +
            std::to_wstring(files) + (files == 1 ? L" file" : L" files") + L" last written " + limit +
            (dryRun ? L"; nothing was deleted (--dry-run)." : L"."));
    return failed ? kFailed : kDone;
}

}  // namespace upgradelogctl
