// Link-time choices about what the MinGW run-time puts into the DLL.
#include <windows.h>

#include <cstdlib>

// The run-time's start-up code calls this when it is set. Defining it here,
// empty, keeps the run-time's native TLS support out of the link, and with
// it the TLS directory and the callbacks that would otherwise run in every
// thread the host starts or ends. Nothing here uses native thread-local
// data: GCC's thread_local goes through TlsAlloc (emutls).
extern "C" const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;

// Every exception is caught in the entry routine, so terminate is reached
// only on a broken invariant. The default handler prints the exception's
// demangled type first, and the demangler alone is about a quarter of the
// DLL; ending the process at once is all a library inside a host can do.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx
