// clean: deletes the log files last written before a limit.
#include <windows.h>

#include <string>

#include "commands.h"
#include "console.h"
#include "datadir/data_directory.h"
#include "handles.h"
#include "log_files.h"
#include "report.h"

namespace upgradelogctl {

int Clean(const CleanOptions& options) {
    upgradelog::Path found;
    const HRESULT located = upgradelog::FindDataDirectory(GetModuleHandleW(nullptr), found);
    if (FAILED(located)) {
        Err(L"upgradelogctl: no installation directory: " + ReasonForResult(located));
        return kFailed;
    }
    const std::wstring data = found.c_str();
    upgradelog::UniqueFile directory;
    std::wstring why;
    if (FAILED(UseDataDirectory(data, directory, why))) {
        Err(L"upgradelogctl: cannot use " + Escaped(data) + L": " + why);
        return kFailed;
    }

    const FileTimeTicks now = Now();
    const std::wstring verb = options.dryRun ? L"Would delete " : L"Deleted ";
    ULONGLONG freed = 0;
    unsigned files = 0;
    for (const LogFileFacts& listed : ListLogs(data)) {
        const std::wstring& name = listed.name;
        // Opened for deletion, --dry-run too, so that it names exactly what
        // would go. A program that holds the log without delete sharing (the
        // DLL during a call) makes this fail with a sharing violation; sharing
        // only reading keeps anyone from writing it until it is gone.
        upgradelog::UniqueFile file;
        LogFileFacts facts;
        const HRESULT opened = OpenInDataDirectory(directory.get(), name, DELETE, FILE_SHARE_READ, file, facts);
        if (FAILED(opened)) {
            Out(L"Left " + Escaped(name) + L" alone: " + ReasonNotOpened(opened));
            continue;
        }
        const FileTimeTicks written = Ticks(facts.lastWrite);
        if (written >= now || now - written <= options.olderThan) continue;
        const std::wstring shown = Escaped(name) + L" (" + std::to_wstring(facts.size) + L" bytes, last written " +
                                   LocalSeconds(facts.lastWrite) + L")";
        if (!options.dryRun) {
            const HRESULT deleted = DeleteThroughHandle(file.get());
            if (FAILED(deleted)) {
                Out(L"Could not delete " + shown + L": " + ReasonForResult(deleted));
                continue;
            }
        }
        Out(verb + shown);
        freed += facts.size;
        ++files;
    }

    const std::wstring limit = L"before " + LocalMinutes(now - options.olderThan) + L" (local time)";
    if (files == 0)
        Out(L"Nothing to delete: no log file in " + Escaped(data) + L" that can be deleted was last written " + limit +
            L".");
    else
        Out((options.dryRun ? L"Would free " : L"Freed ") + std::to_wstring(freed) + L" bytes in " +
            std::to_wstring(files) + (files == 1 ? L" file" : L" files") + L" last written " + limit +
            (options.dryRun ? L"; nothing was deleted (--dry-run)." : L"."));
    return kDone;
}

}  // namespace upgradelogctl
