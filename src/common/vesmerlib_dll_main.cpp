// vesmerlib_dll_main.cpp - the DllMain of VesmerLib.dll: the allocation
// helpers hear of every thread that ends and of the DLL's unloading.
#include "memory.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    memDllMain(reason, reserved);
    return TRUE;
}
