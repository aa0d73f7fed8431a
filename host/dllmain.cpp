// The load entry of the Windows DLL: every notification succeeds and nothing is set up or torn down,
// since the library keeps no state.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
