// Per-call cost of LogMessage against the floor for its design (open the
// data directory, create the log relative to it, one write, close both),
// against a bare open-append-close and the C run-time way, the cost with
// logging off, and the cost of loading the DLL against empty ones; a line
// with flush=1 against one without, and a CMTrace record (format=cmtrace)
// against a line with timestamps=1, which carries a time too. Variants
// that are compared are called round-robin in one loop, so machine noise
// and file growth fall on all of them alike; the figures are medians of
// single calls. LogMessageW is timed in the same loop, with the same ASCII
// text and with a CJK one. A line with upgradelogctl follow reading the log
// is timed against one with follow suspended, round-robin in a loop of its
// own. Another build of the DLL given as the argument is
// called in the same loop, for a before-and-after. The summary line is for
// scripts:
//   summary on/safe=<v> on/floor=<x> on/crt=<y> timed/on=<t> off_ns=<z> attach/empty=<w> wide/on=<a> cjk/on=<c>
//           flush/on=<f> cmtrace/timed=<r> [follow/on=<w>] [on/other=<o> attach/other=<l>]
//   log_bench [<another upgradelog.dll>]
// With --count it times nothing: it makes each call of a phase (a later
// line, a load with logging on, with upgrade=0, with no logswitch.ini) once
// between two marks of its own, the opens of named events that do not
// exist, for bench/count-calls.py to count in a WINEDEBUG=+relay trace the
// ntdll Nt* calls this thread makes in between (on Windows, the system calls).
//   log_bench --count [<another upgradelog.dll>]
#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace {

const wchar_t kInstall[] = L"C:\\upgradelog-bench\\App";
const wchar_t kData[] = L"C:\\upgradelog-bench\\App\\ProgramData";
const char kLine[] = "step 17 of 42: copying C:\\Program Files\\App\\bin\\app.exe";
const wchar_t kWideLine[] = L"step 17 of 42: copying C:\\Program Files\\App\\bin\\app.exe";
// The same step in Chinese, with a path of Chinese names: 40 characters,
// 76 bytes of UTF-8.
const wchar_t kCjkLine[] = L"\u7B2C 17 \u6B65\uFF0C\u5171 42 \u6B65\uFF1A\u6B63\u5728\u590D\u5236 "
                           L"C:\\\u7A0B\u5E8F\\\u5E94\u7528\\bin\\\u5E94\u7528\u7A0B\u5E8F.exe";
using LogFn = void(__cdecl*)(const char*);
using LogWFn = void(__cdecl*)(const wchar_t*);

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A call to time, and what must be done before it, untimed.
struct Variant {
    Variant(std::function<void()> call, std::function<void()> before = nullptr)
        : call(std::move(call)), before(std::move(before)) {}
    std::function<void()> call;
    std::function<void()> before;
};

// Median seconds of each call, the calls taken in turn `runs` times.
std::vector<double> RoundRobinMedians(int runs, const std::vector<Variant>& calls) {
    std::vector<std::vector<double>> times(calls.size(), std::vector<double>(runs));
    for (int run = 0; run < runs; ++run)
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].before) calls[i].before();
            const double start = Now();
            calls[i].call();
            times[i][run] = Now() - start;
        }
    std::vector<double> medians;
    for (auto& t : times) {
        std::nth_element(t.begin(), t.begin() + runs / 2, t.end());
        medians.push_back(t[runs / 2]);
    }
    return medians;
}

void WriteText(const std::wstring& path, const char* text) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(f);
}

const char kOff[] = "[log]\r\nupgrade=0\r\n";
const char kOn[] = "[log]\r\nupgrade=1\r\n";
const char kOnWithTimes[] = "[log]\r\nupgrade=1\r\ntimestamps=1\r\n";
const char kOnWithFlush[] = "[log]\r\nupgrade=1\r\nflush=1\r\n";
const char kOnWithCmtrace[] = "[log]\r\nupgrade=1\r\nformat=cmtrace\r\n";
const char kOnWithEveryKey[] = "[log]\r\nupgrade=1\r\ntimestamps=1\r\nmaxsize=4095\r\nuntil=2999-01-01T00:00:00Z\r\n";

void SetSwitch(const char* settings) { WriteText(std::wstring(kData) + L"\\logswitch.ini", settings); }

void SetUp(const char* settings) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vorq", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, L"AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(kInstall), sizeof(kInstall));
    RegCloseKey(key);
    CreateDirectoryW(L"C:\\upgradelog-bench", nullptr);
    CreateDirectoryW(kInstall, nullptr);
    CreateDirectoryW(kData, nullptr);
    SetSwitch(settings);
}

std::wstring Beside(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.rfind(L'\\') + 1) + name;
}

LogFn Load(const std::wstring& dll, HMODULE& module) {
    module = LoadLibraryW(dll.c_str());
    return reinterpret_cast<LogFn>(reinterpret_cast<void*>(GetProcAddress(module, "LogMessage")));
}

// The floor of a write that goes only through a handle of the data
// directory: open the directory without following a link, create the file
// relative to it, write, close both.
void SafeFloorWrite(const wchar_t* name, const std::string& bytes) {
    HANDLE directory = CreateFileW(kData, FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const USHORT nameBytes = static_cast<USHORT>(wcslen(name) * sizeof(wchar_t));
    UNICODE_STRING objectName = {nameBytes, nameBytes, const_cast<PWSTR>(name)};
    OBJECT_ATTRIBUTES attributes = {};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, directory, nullptr);
    HANDLE file = nullptr;
    IO_STATUS_BLOCK io = {};
    NtCreateFile(&file, FILE_APPEND_DATA | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                 FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF,
                 FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    CloseHandle(directory);
}

// The least a load can cost by this design: the registry value, the data
// directory opened without following a link, the switch opened relative to
// it and read, both closed, the machine's policy key looked for.
void SafeFloorLoad() {
    HKEY key = nullptr;
    wchar_t install[MAX_PATH];
    DWORD bytes = sizeof(install);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vorq", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExW(key, L"AppPath", nullptr, nullptr, reinterpret_cast<BYTE*>(install), &bytes);
        RegCloseKey(key);
    }
    HANDLE directory = CreateFileW(kData, FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const wchar_t name[] = L"logswitch.ini";
    UNICODE_STRING objectName = {sizeof(name) - sizeof(wchar_t), sizeof(name) - sizeof(wchar_t),
                                 const_cast<PWSTR>(name)};
    OBJECT_ATTRIBUTES attributes = {};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, directory, nullptr);
    HANDLE file = nullptr;
    IO_STATUS_BLOCK io = {};
    if (NT_SUCCESS(NtCreateFile(&file, FILE_READ_DATA | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT,
                                nullptr, 0))) {
        char text[512];
        DWORD read = 0;
        ReadFile(file, text, sizeof(text), &read, nullptr);
        CloseHandle(file);
    }
    CloseHandle(directory);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Vorq\\upgradelog", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS)
        RegCloseKey(key);
}

// A mark in a +relay trace: the open of a named event that does not exist.
void Mark(const char* edge, const wchar_t* what) {
    const std::wstring name = std::wstring(L"upgradelog-bench ") + (edge[0] == 'b' ? L"begin " : L"end ") + what;
    OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
}

// Each call of each phase made between marks, three times over, after one
// unmarked call that fills what a process fills once (the registry's root
// handle, the loader's caches, the log made).
int CountCalls(const std::wstring& dll, const std::wstring& otherDll) {
    const std::string bytes = std::string(kLine) + "\r\n";
    const auto marked = [](const wchar_t* what, const std::function<void()>& call) {
        call();
        for (int round = 0; round < 3; ++round) {
            Mark("begin", what);
            call();
            Mark("end", what);
        }
    };
    SetUp(kOn);
    HMODULE library = nullptr, otherLibrary = nullptr;
    const LogFn log = Load(dll, library);
    const LogFn otherLog = otherDll.empty() ? nullptr : Load(otherDll, otherLibrary);
    const std::wstring floorFile = std::wstring(kData) + L"\\floor.log";
    const std::wstring crtFile = std::wstring(kData) + L"\\crt.log";
    marked(L"line upgradelog.dll", [&] { log(kLine); });
    if (otherLog) marked(L"line other build", [&] { otherLog(kLine); });
    marked(L"line safe floor", [&] { SafeFloorWrite(L"safe-floor.log", bytes); });
    marked(L"line floor", [&] {
        HANDLE f = CreateFileW(floorFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(f);
    });
    marked(L"line C run-time", [&] {
        FILE* f = _wfopen(crtFile.c_str(), L"a+");
        fprintf(f, "%s\n", kLine);
        fclose(f);
    });
    FreeLibrary(library);
    if (otherLibrary) FreeLibrary(otherLibrary);

    const auto loadAndFree = [](const std::wstring& path) { return [path] { FreeLibrary(LoadLibraryW(path.c_str())); }; };
    const std::wstring switchFile = std::wstring(kData) + L"\\logswitch.ini";
    const struct {
        const wchar_t* phase;
        const char* settings;  // none: no logswitch.ini
    } switches[] = {{L"load on", kOn}, {L"load upgrade=0", kOff}, {L"load off", nullptr}};
    for (const auto& s : switches) {
        if (s.settings) SetSwitch(s.settings);
        else DeleteFileW(switchFile.c_str());
        const std::wstring phase = s.phase;
        marked((phase + L" upgradelog.dll").c_str(), loadAndFree(dll));
        if (otherLog) marked((phase + L" other build").c_str(), loadAndFree(otherDll));
        marked((phase + L" safe floor").c_str(), SafeFloorLoad);
        marked((phase + L" empty DLL without run-time").c_str(), loadAndFree(Beside(L"empty_dll_bare.dll")));
        marked((phase + L" empty DLL, MinGW start-up").c_str(), loadAndFree(Beside(L"empty_dll.dll")));
    }
    SetSwitch(kOff);
    return 0;
}

}  // namespace

extern "C" NTSTATUS NTAPI NtSuspendProcess(HANDLE process);
extern "C" NTSTATUS NTAPI NtResumeProcess(HANDLE process);

// upgradelogctl follow, started beside this program, following the bench's
// data directory with its output in a file there; null when it cannot
// start or does not say within 20 s that it follows.
HANDLE StartFollow(const std::wstring& out, const std::wstring& err) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE outFile = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE errFile = CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    std::wstring line = L"\"" + Beside(L"upgradelogctl.exe") + L"\" follow --for 10m";
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(outFile);
    CloseHandle(errFile);
    if (!started) return nullptr;
    CloseHandle(process.hThread);
    for (int i = 0; i < 2000; ++i, Sleep(10)) {
        FILE* f = _wfopen(err.c_str(), L"rb");
        char text[512] = {};
        if (f) {
            fread(text, 1, sizeof(text) - 1, f);
            fclose(f);
        }
        if (strstr(text, "Following the logs in")) return process.hProcess;
    }
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    return nullptr;
}

// The lines in a file.
long CountLines(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return 0;
    long lines = 0;
    for (int c; (c = fgetc(f)) != EOF;) lines += c == '\n';
    fclose(f);
    return lines;
}

int wmain(int argc, wchar_t** argv) {
    const std::wstring dll = Beside(L"upgradelog.dll");
    if (argc > 1 && std::wstring(argv[1]) == L"--count") return CountCalls(dll, argc > 2 ? argv[2] : L"");
    const std::wstring otherDll = argc > 1 ? argv[1] : L"";
    const std::string bytes = std::string(kLine) + "\r\n";

    SetUp(kOn);
    HMODULE library = nullptr, otherLibrary = nullptr, timedLibrary = nullptr, flushedLibrary = nullptr,
            recordLibrary = nullptr;
    const LogFn log = Load(dll, library);
    const LogWFn logW = reinterpret_cast<LogWFn>(reinterpret_cast<void*>(GetProcAddress(library, "LogMessageW")));
    const LogFn otherLog = otherDll.empty() ? nullptr : Load(otherDll, otherLibrary);
    // Copies of the DLL, each loaded with a key of its own beside the one
    // without: the switch is read at load.
    const auto loadCopy = [&](const wchar_t* folderName, const char* settings, HMODULE& module) {
        const std::wstring folder = Beside(folderName);
        const std::wstring copy = folder + L"\\upgradelog.dll";
        CreateDirectoryW(folder.c_str(), nullptr);
        CopyFileW(dll.c_str(), copy.c_str(), FALSE);
        SetSwitch(settings);
        return Load(copy, module);
    };
    const LogFn timedLog = loadCopy(L"timed", kOnWithTimes, timedLibrary);
    const LogFn flushedLog = loadCopy(L"flushed", kOnWithFlush, flushedLibrary);
    const LogFn recordLog = loadCopy(L"cmtrace", kOnWithCmtrace, recordLibrary);
    SetSwitch(kOn);
    if (!otherDll.empty() && (otherLibrary == library || otherLog == nullptr)) {
        std::fprintf(stderr, "cannot load %ls as a DLL of its own\n", otherDll.c_str());
        return 1;
    }
    // Fresh files, so that all of them grow alike from empty. The other
    // build writes the same log as this one.
    const std::wstring safeFloorName = L"safe-floor.log";
    const std::wstring floorFile = std::wstring(kData) + L"\\floor.log";
    const std::wstring crtFile = std::wstring(kData) + L"\\crt.log";
    wchar_t ownLog[64];
    swprintf(ownLog, 64, L"\\upgrade_%lu.log", GetCurrentProcessId());
    for (const std::wstring& file : {floorFile, crtFile, std::wstring(kData) + ownLog,
                                     std::wstring(kData) + L"\\" + safeFloorName})
        DeleteFileW(file.c_str());

    std::vector<Variant> writers = {
        {[&] { log(kLine); }},
        {[&] { SafeFloorWrite(safeFloorName.c_str(), bytes); }},
        {[&] {
            HANDLE f = CreateFileW(floorFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(f);
        }},
        {[&] {
            FILE* f = _wfopen(crtFile.c_str(), L"a+");
            fprintf(f, "%s\n", kLine);
            fclose(f);
        }},
        {[&] { timedLog(kLine); }},
        {[&] { recordLog(kLine); }},
        {[&] { logW(kWideLine); }},
        {[&] { logW(kCjkLine); }},
    };
    if (otherLog) writers.push_back({[&] { otherLog(kLine); }});
    const std::vector<double> write = RoundRobinMedians(3000, writers);
    // A line with flush=1 in a loop of its own with the line without: the
    // disk stays busy with a flush for a while after it returns, which
    // would fall on whichever line came next.
    const std::vector<double> flushing =
        RoundRobinMedians(1000, {{[&] { log(kLine); }}, {[&] { flushedLog(kLine); }}});
    const double on = write[0], safeFloor = write[1], floor = write[2], crt = write[3], timed = write[4],
                 record = write[5], wide = write[6], cjk = write[7], flushed = flushing[1] / flushing[0] * write[0];
    const double other = otherLog ? write[8] : 0;
    // A line with upgradelogctl follow reading the log all the while,
    // against the line with follow stopped (suspended): the same process,
    // the same log, in one loop of 100 blocks of 100 lines, the two ways
    // taken in turn. In blocks, not line by line: a process suspended or resumed
    // keeps Wine's server busy for a while, which would fall on the line
    // right after it (suspended and resumed before each line, both ways cost
    // four times a line); a block starts after a nap of 20 ms.
    const std::wstring followOut = std::wstring(kData) + L"\\..\\follow.out";
    const HANDLE follow = StartFollow(followOut, std::wstring(kData) + L"\\..\\follow.err");
    double followed = 0, unfollowed = 0;
    long followLines = 0;
    if (follow) {
        std::vector<double> times[2];
        for (int block = 0; block < 100; ++block) {
            const int way = block % 2;  // 0: follow running, 1: suspended
            if (way == 0) NtResumeProcess(follow);
            else NtSuspendProcess(follow);
            Sleep(20);
            for (int i = 0; i < 100; ++i) {
                const double start = Now();
                log(kLine);
                times[way].push_back(Now() - start);
            }
        }
        NtResumeProcess(follow);
        for (std::vector<double>& t : times) std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
        followed = times[0][times[0].size() / 2];
        unfollowed = times[1][times[1].size() / 2];
        Sleep(1500);  // the last lines shown
        TerminateProcess(follow, 0);
        WaitForSingleObject(follow, 5000);
        CloseHandle(follow);
        followLines = CountLines(followOut);
    } else {
        std::fprintf(stderr, "upgradelogctl follow did not start: no figure for it\n");
    }
    FreeLibrary(library);
    FreeLibrary(timedLibrary);
    FreeLibrary(flushedLibrary);
    FreeLibrary(recordLibrary);
    if (otherLibrary) FreeLibrary(otherLibrary);

    SetUp(kOff);
    const LogFn off = Load(dll, library);
    const int offCalls = 10000000;
    const double offStart = Now();
    for (int i = 0; i < offCalls; ++i) off(kLine);
    const double offEach = (Now() - offStart) / offCalls;
    FreeLibrary(library);

    const std::wstring emptyDll = Beside(L"empty_dll.dll");
    const std::wstring bareDll = Beside(L"empty_dll_bare.dll");
    const auto loadAndFree = [](const std::wstring& path) { FreeLibrary(LoadLibraryW(path.c_str())); };
    // Each load meets the switch as a process's one load of the DLL does: a
    // build that reads it with the system's profile reader would otherwise
    // find the file in the reader's cache from the load before.
    const auto switchTo = [](const char* settings) {
        return [settings] {
            SetSwitch(settings);
            WritePrivateProfileStringW(nullptr, nullptr, nullptr, (std::wstring(kData) + L"\\logswitch.ini").c_str());
        };
    };
    std::vector<Variant> loads = {
        {[&] { loadAndFree(dll); }, switchTo(kOff)},
        {[&] { loadAndFree(bareDll); }},
        {[&] { loadAndFree(emptyDll); }},
        {[&] { loadAndFree(dll); }, switchTo(kOn)},
        {[&] { loadAndFree(dll); }, switchTo(kOnWithEveryKey)},
    };
    // The other build, logging off, in the same loop.
    if (otherLog) loads.push_back({[&] { loadAndFree(otherDll); }, switchTo(kOff)});
    const std::vector<double> load = RoundRobinMedians(300, loads);
    SetSwitch(kOff);
    const double attach = load[0], attachBare = load[1], attachEmpty = load[2], attachOn = load[3],
                 attachKeys = load[4];

    std::printf("LogMessage, logging on             %8.1f us  (%.2f x safe floor, %.2f x floor, %.2f x C run-time)\n",
                on * 1e6, on / safeFloor, on / floor, on / crt);
    std::printf("  with timestamps=1                %8.1f us  (%.3f x without)\n", timed * 1e6, timed / on);
    std::printf("  with flush=1                     %8.1f us  (%.3f x without)\n", flushed * 1e6, flushed / on);
    std::printf("  with format=cmtrace              %8.1f us  (%.3f x timestamps=1, %.3f x plain)\n", record * 1e6,
                record / timed, record / on);
    if (follow)
        std::printf("  with upgradelogctl follow running %7.1f us  (%.3f x follow stopped, %.1f us; it showed %ld lines)\n",
                    followed * 1e6, followed / unfollowed, unfollowed * 1e6, followLines);
    std::printf("LogMessageW, the same ASCII text   %8.1f us  (%.3f x LogMessage)\n", wide * 1e6, wide / on);
    std::printf("LogMessageW, a CJK text            %8.1f us  (%.3f x LogMessage of the ASCII text)\n", cjk * 1e6,
                cjk / on);
    if (otherLog)
        std::printf("  %ls %8.1f us  (%.2f x safe floor; this build %.3f x that)\n", otherDll.c_str(), other * 1e6,
                    other / safeFloor, on / other);
    std::printf("safe floor: directory, file in it   %8.1f us  (%.2f x floor)\n", safeFloor * 1e6, safeFloor / floor);
    std::printf("floor: open for append, write, close %6.1f us\n", floor * 1e6);
    std::printf("C run-time: fopen a+/fprintf/fclose  %6.1f us  (%.2f x floor)\n", crt * 1e6, crt / floor);
    std::printf("LogMessage, logging off            %8.2f ns\n", offEach * 1e9);
    std::printf("LoadLibraryW+FreeLibrary           %8.1f us  (%.2f x empty DLL without run-time)\n", attach * 1e6,
                attach / attachBare);
    std::printf("  logging on                       %8.1f us  (%.2f x empty DLL without run-time)\n", attachOn * 1e6,
                attachOn / attachBare);
    std::printf("  logging on, every key of [log]   %8.1f us  (%.2f x empty DLL without run-time)\n",
                attachKeys * 1e6, attachKeys / attachBare);
    if (otherLog)
        std::printf("  %ls, logging off %8.1f us  (this build %.2f x that)\n", otherDll.c_str(), load[5] * 1e6,
                    attach / load[5]);
    std::printf("  empty DLL without run-time       %8.1f us\n", attachBare * 1e6);
    std::printf("  empty DLL, MinGW start-up        %8.1f us\n", attachEmpty * 1e6);
    std::printf("summary on/safe=%.3f on/floor=%.3f on/crt=%.3f timed/on=%.3f off_ns=%.2f attach/empty=%.3f "
                "wide/on=%.3f cjk/on=%.3f flush/on=%.3f cmtrace/timed=%.3f",
                on / safeFloor, on / floor, on / crt, timed / on, offEach * 1e9, attach / attachBare, wide / on,
                cjk / on, flushed / on, record / timed);
    if (follow) std::printf(" follow/on=%.3f", followed / unfollowed);
    if (otherLog) std::printf(" on/other=%.3f attach/other=%.3f", on / other, attach / load[5]);
    std::printf("\n");
    return 0;
}
