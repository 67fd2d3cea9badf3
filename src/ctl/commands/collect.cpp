// upgradelogctl.exe: collect [--since <N>h|<N>d] [--output <file.zip>|<folder>]: one
// ZIP archive for a ticket, with logswitch.ini, the log files and
// status.txt (what status shows, the versions, and what was left out).
// status.txt and logswitch.ini always have their place: logs go in, newest
// first, while the archive can hold them, and status.txt names the rest.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "ctl/commands/collect.h"
#include "ctl/commands/commands.h"
#include "ctl/commands/reach.h"
#include "ctl/console.h"
#include "ctl/escaping.h"
#include "ctl/facts/machine.h"
#include "ctl/facts/report.h"
#include "ctl/files/log_files.h"
#include "ctl/files/output_file.h"
#include "ctl/formats/zip_writer.h"
#include "ctl/results.h"
#include "ctl/views/views.h"
#include "datadir/log_switch.h"
#include "handles.h"
#include "result.h"

namespace upgradelogctl {
namespace {

using upgradelog::UniqueFile;

// upgradelog-<computer>-<YYYYMMDD-HHMMSS>.zip, in local time.
std::wstring DefaultName(const FILETIME& now) {
    std::wstring stamp;  // "2026-12-14 10:32:05" -> "20261214-103205"
    for (const wchar_t c : LocalSeconds(now))
        if (c == L' ')
            stamp += L'-';
        else if (c != L'-' && c != L':')
            stamp += c;
    return L"upgradelog-" + ComputerName() + L"-" + stamp + L".zip";
}

// `path` is inside the folder `folder` (compared without regard to case).
bool IsInside(const std::wstring& path, const std::wstring& folder) {
    if (folder.empty() || path.size() <= folder.size() || path[folder.size()] != L'\\') return false;
    return _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0;
}

// <the user's profile>\Desktop\<name>, for the hint that names --output.
std::wstring ExampleOutput(const std::wstring& name) {
    wchar_t profile[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    return (length > 0 && length < MAX_PATH ? std::wstring(profile) : std::wstring(L"C:\\Users\\<you>")) +
           L"\\Desktop\\" + name;
}

std::wstring Quoted(const std::wstring& text) {
    return text.find(L' ') == std::wstring::npos ? Escaped(text) : L"\"" + Escaped(text) + L"\"";
}

std::wstring FullPath(const std::wstring& name) {
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring path(size, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), size, &path[0], nullptr);
    if (length == 0 || length >= size) return name;
    path.resize(length);
    return path;
}

// The archive being written, created new: never over a file, nor through a
// link, that is there. Until Keep(), it is deleted through its own handle on
// every way out, so a failed collect leaves no partial archive behind.
class NewArchive {
public:
    NewArchive() = default;
    NewArchive(const NewArchive&) = delete;
    NewArchive& operator=(const NewArchive&) = delete;
    ~NewArchive() {
        if (file_.valid() && !settled_) Discard();
    }

    // The last part of `path` made new, relative to `folder` (which
    // outlives this object).
    HRESULT Create(HANDLE folder, const std::wstring& path) {
        folder_ = folder;
        name_ = path.substr(path.rfind(L'\\') + 1);
        return CreateNewFile(folder, name_, file_);
    }
    HANDLE get() const { return file_.get(); }
    void Keep() { settled_ = true; }
    // Deleted by an open of its own that cannot wait for an oplock's
    // holder (the folder may be one users can write in), checked to be
    // the file this object made; never marked through its handle, which
    // can wait.
    HRESULT Discard() {
        settled_ = true;
        LONGLONG index = 0;
        const HRESULT identified = FileIndexOf(file_.get(), index);
        file_.reset();
        return FAILED(identified) ? identified : DeleteInDataDirectory(folder_, name_, index);
    }

private:
    UniqueFile file_;
    HANDLE folder_ = nullptr;
    std::wstring name_;
    bool settled_ = false;
};

void LeaveOutForRoom(Bundle& bundle, const std::wstring& name) {
    bundle.leftOut.push_back({name, ReasonForResult(kZipArchiveFull), false});
    ++bundle.noRoom;
}

// Adds the file `name` of the data directory, when it was last written
// within `since` of `now` (0: any time). Opened with full sharing, so a
// program logging meanwhile is not disturbed, and read up to the size seen
// when it was opened.
//   S_OK     added, or left out (named in `bundle.leftOut`): the archive is
//            as sound as before;
//   S_FALSE  there is no such file (any more);
//   failure  the archive could not be written.
HRESULT AddDataFile(Bundle& bundle, HANDLE directory, const std::wstring& name, FileTimeTicks since,
                    FileTimeTicks now) {
    const bool isSwitch = name == upgradelog::kSwitchFileName;
    UniqueFile file;
    LogFileFacts facts;
    const HRESULT opened = OpenInDataDirectory(directory, name, FILE_READ_DATA,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, file, facts);
    if (upgradelog::IsNotFound(opened)) return S_FALSE;
    if (FAILED(opened)) {
        bundle.leftOut.push_back({name, ReasonNotOpened(opened), true});
        bundle.held = bundle.held || opened == upgradelog::kHeldByOplock;
        if (!isSwitch && upgradelog::IsHeld(opened)) ++bundle.heldLogs;
        return S_OK;
    }
    // A switch file larger than any the DLL reads is no settings file: none
    // of it goes in, so that it never pushes the logs out.
    if (isSwitch && facts.size > upgradelog::kMostSwitchFileBytes) {
        bundle.leftOut.push_back({name, ReasonForResult(upgradelog::kRefusedTooLarge), true});
        return S_OK;
    }
    const FileTimeTicks written = Ticks(facts.lastWrite);
    if (since != 0 && written < now && now - written > since) {
        bundle.leftOut.push_back(
            {name, L"last written " + LocalSeconds(facts.lastWrite) + L", more than " + bundle.sinceShown + L" ago",
             false});
        return S_OK;
    }
    // Of a log, its last part only, within what the run may still read.
    LogPart part;
    part.length = facts.size;
    if (!isSwitch) {
        const HRESULT measured = PartToCollect(file.get(), facts.size, bundle.mostPerLog, part);
        if (FAILED(measured)) {
            bundle.leftOut.push_back({name, L"it could not be read: " + ReasonForResult(measured), true});
            return S_OK;
        }
        const std::wstring sparse =
            IsMostlyHoles(part, facts.size)
                ? L"; it is " + std::to_wstring(facts.size) + L" bytes long but takes only " +
                      std::to_wstring(part.allocated) + L" on the disk: most of it was never written (a sparse file)"
                : L"";
        if (part.length > bundle.readLeft) {
            bundle.leftOut.push_back({name,
                                      L"collect reads at most " + std::to_wstring(kCollectRunBytes >> 20) +
                                          L" MB in one run, and the logs before it took that" + sparse,
                                      true});
            return S_OK;
        }
        bundle.readLeft -= part.length;
        if (part.offset != 0)
            bundle.leftOut.push_back({name + L" (its first " + std::to_wstring(part.offset) + L" bytes)",
                                      L"collect takes the last " + std::to_wstring(bundle.mostPerLog >> 20) +
                                          L" MB of each log (--last <MB> for more)" + sparse,
                                      true});
    }

    // A failed read is the file's: ZipWriter has cut the entry off again, and
    // the archive goes on without it. Any other failure is the archive's.
    bool readFailed = false;
    const HRESULT added =
        bundle.zip.Add(Utf8(name), facts.lastWrite, part.length, [&](void* buffer, DWORD capacity, DWORD& read) {
            if (ReadFile(file.get(), buffer, capacity, &read, nullptr)) return true;
            readFailed = true;
            return false;
        });
    if (added == kZipArchiveFull)
        LeaveOutForRoom(bundle, name);
    else if (added == kZipEntryTooLarge)
        bundle.leftOut.push_back({name,
                                  L"it is " + std::to_wstring(facts.size) +
                                      L" bytes, more than the archive can hold (a ZIP archive holds up to 4 GiB)",
                                  true});
    else if (FAILED(added) && readFailed)
        bundle.leftOut.push_back({name, L"it could not be read: " + ReasonForResult(added), true});
    else if (FAILED(added))
        return added;
    else
        bundle.added.push_back(name);
    return S_OK;
}

int Abandon(NewArchive& archive, const std::wstring& shown, HRESULT result) {
    const int failed = Fail(L"cannot write " + shown + L": " + ReasonForResult(result));
    if (FAILED(archive.Discard())) Fail(shown + L" is not a finished archive and could not be deleted: delete it");
    return failed;
}

}  // namespace

HRESULT AddStatusLast(Bundle& bundle, size_t kept, const FILETIME& made, const StatusMaker& status) {
    std::string text = status(bundle.leftOut);
    const auto fits = [&] { return bundle.zip.Fits("status.txt", text.size()); };
    while (!fits() && bundle.added.size() > kept) {
        bundle.zip.RemoveLast();
        LeaveOutForRoom(bundle, bundle.added.back());
        bundle.added.pop_back();
        if (fits() || bundle.added.size() == kept) text = status(bundle.leftOut);
    }
    return bundle.zip.AddBytes("status.txt", made, text);
}

namespace {

// `archive` cannot be made: `folder` (its folder, or the folder meant by a
// name ending in a backslash) did not open as one, for `result`.
int FolderNotThere(const std::wstring& archive, std::wstring folder, HRESULT result) {
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    if (result == upgradelog::kRefusedReparsePoint)
        return Fail(L"wrote no archive: " + Escaped(folder) +
                    L" is a junction or symbolic link, which collect never writes through: name a folder or a "
                    L"file with --output");
    if (upgradelog::IsNotFound(result))
        return Fail(L"cannot create " + Escaped(archive) + L": the folder " + Escaped(folder) +
                    L" is not there; make it first (mkdir " + Quoted(folder) +
                    L"), or name a folder that is there with --output");
    return Fail(L"cannot create " + Escaped(archive) + L": " + Escaped(folder) + L" cannot be opened as a folder: " +
                ReasonForResult(result));
}

// The folder the archive `path` (whole, with its name) goes in, opened as
// a folder --output names is. kDone, or the exit code after saying why not.
int OpenArchiveFolder(const std::wstring& path, UniqueFile& folder) {
    const std::size_t last = path.rfind(L'\\');
    const std::wstring parent = path.substr(0, last == 2 ? 3 : last);  // "C:\\" keeps its backslash
    const HRESULT opened = OpenOutputFolder(parent, folder);
    return SUCCEEDED(opened) ? kDone : FolderNotThere(path, parent, opened);
}

// Where the archive goes, from --output as given (empty: the default name,
// here): a folder given gets it inside, under the default name; a last
// part without an extension must be a folder that is there (a missing one
// is refused, naming it). `folder` gets the handle of the folder it goes
// in, opened as a folder given is (a link at its name refused, never
// followed: a path's own opens would follow a link at every part but the
// last). `note` says what was made of the name, `defaultName` whether the
// name is the default one. kDone, or the exit code after saying why not
// (Fail).
int ArchivePath(std::wstring output, const FILETIME& nowTime, std::wstring& path, std::wstring& note,
                bool& defaultName, UniqueFile& folder) {
    // "C:\Out\" on a command line arrives as C:\Out" (the backslash escapes
    // the quote); no file name holds a quote, so it is the folder meant.
    if (!output.empty() && output.back() == L'"') output.back() = L'\\';
    defaultName = output.empty();
    if (defaultName) {
        path = FullPath(DefaultName(nowTime));
        return OpenArchiveFolder(path, folder);
    }
    path = FullPath(output);
    // A folder only when it opens as one, a link at its name not
    // followed; the archive is then made relative to its handle.
    const HRESULT asFolder = OpenOutputFolder(path, folder);
    if (asFolder == upgradelog::kRefusedReparsePoint)
        return Fail(L"wrote no archive: " + Escaped(path) +
                    L" is a junction or symbolic link, which collect never writes through: name a folder or a "
                    L"file with --output");
    if (SUCCEEDED(asFolder)) {
        note = Escaped(path) + L" is a folder: the archive went inside it";
        if (path.back() != L'\\') path += L'\\';
        path += DefaultName(nowTime);
        defaultName = true;
        return kDone;
    }
    if (path.back() == L'\\') return FolderNotThere(path, path, asFolder);
    if (path.find(L'.', path.rfind(L'\\') + 1) == std::wstring::npos) {
        // A last part with no extension that is no folder: a folder meant
        // that is missing, or a file's name typed without .zip. Taken for a
        // file, a fleet's run against a share whose folder is missing would
        // leave one archive at the share's root and fail every run after it;
        // taken for a folder, it costs one more run, told how.
        const std::wstring asArchive = L"or give the archive's own name with .zip (--output " + Quoted(path + L".zip") + L")";
        if (asFolder == upgradelog::kRefusedNotDirectory)
            return Fail(L"wrote no archive: " + Escaped(path) + L" is a file, not a folder: name a folder, " +
                        asArchive);
        if (upgradelog::IsNotFound(asFolder))
            return Fail(L"wrote no archive: the folder " + Escaped(path) + L" is not there; make it first (mkdir " +
                        Quoted(path) + L"), " + asArchive);
        return Fail(L"wrote no archive: cannot use the folder " + Escaped(path) + L": " + ReasonForResult(asFolder));
    }
    return OpenArchiveFolder(path, folder);
}

// Creates the archive at `path`, relative to `folder`, never over a file
// that is there; the default name takes a number when it
// is. kDone, or the exit code after saying why not (Fail).
int CreateArchive(NewArchive& archive, std::wstring& path, bool defaultName, HANDLE folder) {
    HRESULT created = archive.Create(folder, path);
    // Two runs in the same second: the default name takes a number.
    const std::wstring first = path;
    for (int number = 2; defaultName && number <= 99 && (created == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) ||
                                                          created == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
         ++number)
        created = archive.Create(folder,
                                 path = first.substr(0, first.size() - 4) + L"-" + std::to_wstring(number) + L".zip");
    const std::wstring shown = Escaped(path);
    if (created == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) || created == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))
        return Fail(shown + L" is there already, and collect never overwrites a file: name another with --output");
    // A name that ends in a backslash is a folder meant, not there.
    if (FAILED(created) && (created == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) || path.back() == L'\\')) {
        std::wstring missing = path;
        while (missing.size() > 3 && missing.back() == L'\\') missing.pop_back();
        if (path.back() != L'\\') missing = path.substr(0, path.rfind(L'\\'));
        return Fail(L"cannot create " + shown + L": the folder " + Escaped(missing) +
                    L" is not there; make it first (mkdir " + Quoted(missing) +
                    L"), or name a folder that is there with --output");
    }
    if (FAILED(created)) return Fail(L"cannot create " + shown + L": " + ReasonForResult(created));
    return kDone;
}

// Fills the archive: logswitch.ini, the logs newest first (so that a full
// archive leaves out the oldest), then status.txt. `size` receives the
// archive's bytes, `kept` how many of its first entries are not logs.
// kDone, or the exit code after saying why not (the archive then discarded).
int FillArchive(NewArchive& archive, Bundle& bundle, const std::wstring& shown, const Report& report,
                const DataDirectory& data, FileTimeTicks since, const FILETIME& nowTime, std::uint64_t& size,
                size_t& kept) {
    const FileTimeTicks now = Ticks(nowTime);
    const HANDLE directory = data.handle.get();
    HRESULT result = S_OK;
    if (data.handle.valid() && FAILED(result = AddDataFile(bundle, directory, upgradelog::kSwitchFileName, 0, now)))
        return Abandon(archive, shown, result);
    const bool switchAdded = !bundle.added.empty();
    // Newest first, so that a full archive leaves out the oldest.
    if (data.handle.valid())
        for (const LogFileFacts& listed : report.logs)
            if (FAILED(result = AddDataFile(bundle, directory, listed.name, since, now)))
                return Abandon(archive, shown, result);

    const MachineFacts machine = GatherMachineFacts();
    kept = switchAdded ? 1 : 0;  // logswitch.ini never goes out again
    const auto status = [&](const std::vector<LeftOut>& leftOut) {
        return StatusText(report, machine, nowTime, since, leftOut);
    };
    if (FAILED(result = AddStatusLast(bundle, kept, nowTime, status)) || FAILED(result = bundle.zip.Finish(&size)))
        return Abandon(archive, shown, result);
    archive.Keep();
    return kDone;
}

// What collect says last: what was left out, what was written, and what to
// do next.
void TellWritten(const Bundle& bundle, const std::wstring& shown, const std::wstring& note, const std::wstring& path,
                 const Report& report, const FILETIME& nowTime, std::uint64_t size, size_t kept) {
    const size_t logs = bundle.added.size() - kept;
    const bool switchAdded = kept != 0;
    for (const LeftOut& file : bundle.leftOut)
        if (file.tellNow) Out(L"Left out " + Escaped(file.name) + L": " + file.why);
    const size_t tooOld = bundle.leftOut.size() - bundle.noRoom -
                          std::count_if(bundle.leftOut.begin(), bundle.leftOut.end(),
                                        [](const LeftOut& file) { return file.tellNow; });
    const auto logsCounted = [](size_t count) { return std::to_wstring(count) + (count == 1 ? L" log" : L" logs"); };
    if (tooOld != 0)
        Out(L"Left out " + logsCounted(tooOld) + L" last written more than " + bundle.sinceShown +
            L" ago (named in status.txt)");
    if (bundle.noRoom != 0)
        Out(L"Left out " + logsCounted(bundle.noRoom) + L": the archive had no room left for " +
            (bundle.noRoom == 1 ? L"it" : L"them") + L" (named in status.txt)");
    if (!note.empty()) Out(note);
    Out(L"Wrote " + shown + L" (" + std::to_wstring(size) + L" bytes): " + std::to_wstring(logs) +
        (logs == 1 ? L" log file" : L" log files") + (switchAdded ? L", logswitch.ini" : L"") + L" and status.txt");
    if (logs == 0 && bundle.leftOut.empty())
        Out(report.logging ? L"There was no log file: logging is on, but no update program has logged a line since it "
                             L"was switched on; run the update again, then collect"
                           : L"There was no log file: logging is off (" + Escaped(WhyLogging(report)) + L"); " +
                                 Escaped(HowToSwitchOn(report)) + L", run the update again, then collect");
    if (IsInside(path, report.installDirectory))
        Out(L"The archive is in the installation directory; next time name a place of your own with --output, "
            L"for example --output " + Quoted(ExampleOutput(DefaultName(nowTime))));
}

}  // namespace

int RunCollect(const Arguments& arguments, Setting& setting) {
    const FileTimeTicks since = arguments.Value(kSinceOption).ticks;  // 0: every log
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    // A data directory that is not there yet gives an archive of status.txt
    // alone, which says so; one that is refused or cannot be opened, none
    // (the setup said so).
    const DataDirectory& data = setting.data;
    const Report report = GatherReport(setting.placement, data.state, data.result, data.handle.get());
    // Logs that cannot be listed would make an archive that looks complete.
    if (!report.logsListed)
        return Fail(L"wrote no archive: the data directory " + Escaped(data.path) + L" cannot be listed: " +
                    WhyNotListed(report));

    std::wstring path, note;
    bool defaultName = false;
    UniqueFile folder;  // the folder --output names, when it is one
    if (const int failed = ArchivePath(arguments.Value(kOutputOption).text, nowTime, path, note, defaultName, folder))
        return failed;
    NewArchive archive;
    if (const int failed = CreateArchive(archive, path, defaultName, folder.get()))
        return failed;
    const std::wstring shown = Escaped(path);
    Bundle bundle(archive.get());
    bundle.sinceShown = DurationAsGiven(arguments.Value(kSinceOption).text);
    if (arguments.Has(kLastOption)) bundle.mostPerLog = std::uint64_t{arguments.Value(kLastOption).number} << 20;
    std::uint64_t size = 0;
    size_t kept = 0;
    if (const int failed = FillArchive(archive, bundle, shown, report, data, since, nowTime, size, kept)) return failed;
    TellWritten(bundle, shown, note, path, report, nowTime, size, kept);
    // Every log held by another program: the archive holds none of them.
    const bool allHeld = bundle.heldLogs != 0 && bundle.added.size() == kept;
    if (allHeld)
        return Fail(L"no log went into " + shown + L": " +
                    (bundle.heldLogs == 1 ? L"the only log is" : L"every log is") +
                    L" held by another program; close the program that holds " +
                    (bundle.heldLogs == 1 ? L"it" : L"them") + L", or wait and run collect again");
    return bundle.held ? kFailed : kDone;
}

}  // namespace upgradelogctl
