// Per-call cost of LogMessage against the floor for its design (open, one
// write, close) and the C run-time way, and the cost of loading the DLL.
// Medians of single calls; compare the figures as ratios from one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t kInstall[] = L"C:\\upgradelog-bench\\App";
const wchar_t kData[] = L"C:\\upgradelog-bench\\App\\ProgramData";
const char kLine[] = "step 17 of 42: copying C:\\Program Files\\App\\bin\\app.exe";
using LogFn = void(__cdecl*)(const char*);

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

template <typename F>
double MedianSeconds(int runs, F&& call) {
    std::vector<double> times(runs);
    for (double& t : times) {
        const double start = Now();
        call();
        t = Now() - start;
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

void WriteText(const std::wstring& path, const char* text) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(f);
}

void SetUp(bool loggingOn) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vorq", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, L"AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(kInstall), sizeof(kInstall));
    RegCloseKey(key);
    CreateDirectoryW(L"C:\\upgradelog-bench", nullptr);
    CreateDirectoryW(kInstall, nullptr);
    CreateDirectoryW(kData, nullptr);
    WriteText(std::wstring(kData) + L"\\logswitch.ini", loggingOn ? "[log]\r\nupgrade=1\r\n" : "[log]\r\nupgrade=0\r\n");
}

std::wstring Beside(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.rfind(L'\\') + 1) + name;
}

}  // namespace

int main() {
    const int runs = 3000;
    const std::wstring dll = Beside(L"upgradelog.dll");
    const std::string bytes = std::string(kLine) + "\r\n";

    SetUp(true);
    HMODULE library = LoadLibraryW(dll.c_str());
    auto log = reinterpret_cast<LogFn>(reinterpret_cast<void*>(GetProcAddress(library, "LogMessage")));
    const double on = MedianSeconds(runs, [&] { log(kLine); });
    FreeLibrary(library);

    const std::wstring floorFile = std::wstring(kData) + L"\\floor.log";
    const double floor = MedianSeconds(runs, [&] {
        HANDLE f = CreateFileW(floorFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(f);
    });

    const std::wstring crtFile = std::wstring(kData) + L"\\crt.log";
    const double crt = MedianSeconds(runs, [&] {
        FILE* f = _wfopen(crtFile.c_str(), L"a+");
        fprintf(f, "%s\n", kLine);
        fclose(f);
    });

    SetUp(false);
    library = LoadLibraryW(dll.c_str());
    log = reinterpret_cast<LogFn>(reinterpret_cast<void*>(GetProcAddress(library, "LogMessage")));
    const int offCalls = 10000000;
    const double offStart = Now();
    for (int i = 0; i < offCalls; ++i) log(kLine);
    const double off = (Now() - offStart) / offCalls;
    FreeLibrary(library);

    const std::wstring emptyDll = Beside(L"empty_dll.dll");
    const double attach = MedianSeconds(200, [&] { FreeLibrary(LoadLibraryW(dll.c_str())); });
    const double attachEmpty = MedianSeconds(200, [&] { FreeLibrary(LoadLibraryW(emptyDll.c_str())); });

    std::printf("LogMessage, logging on          %8.1f us  (%.2f x floor, %.2f x C run-time)\n", on * 1e6, on / floor,
                on / crt);
    std::printf("floor: CreateFileW+WriteFile+Close %6.1f us\n", floor * 1e6);
    std::printf("C run-time: fopen a+/fprintf/fclose %5.1f us  (%.2f x floor)\n", crt * 1e6, crt / floor);
    std::printf("LogMessage, logging off         %8.2f ns\n", off * 1e9);
    std::printf("LoadLibraryW+FreeLibrary        %8.1f us  (empty DLL %.1f us, %.2f x)\n", attach * 1e6,
                attachEmpty * 1e6, attach / attachEmpty);
    return 0;
}
