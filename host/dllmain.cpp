// The load entry of the Windows DLL (its entry point in the MinGW build, called by the runtime's start-up
// in the MSVC build): every notification succeeds and nothing is set up or torn down, since the library
// keeps no state.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
