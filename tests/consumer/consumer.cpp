// An update program in C++: two lines into this process's log.
#include "upgradelog.h"

#include <process.h>

#include <cstdio>
#include <string>

int main() {
    const std::string step = "consumer in C++";
    LogMessage(step.c_str());
    LogMessage("done");
    std::printf("pid %d\n", _getpid());
    return 0;
}
