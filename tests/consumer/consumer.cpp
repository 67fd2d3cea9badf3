// An update program in C++: two lines into this process's log, one through
// each export.
#include "upgradelog.h"

#include <process.h>

#include <cstdio>
#include <string>

int main() {
    const std::string step = "consumer in C++";
    LogMessage(step.c_str());
    LogMessageW(L"done in UTF-16: Zo\u00EB");
    std::printf("pid %d\n", _getpid());
    return 0;
}
