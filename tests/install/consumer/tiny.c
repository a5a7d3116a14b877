/* A program of a user of VesmerLib: the header compiles as C, and the
 * library's messages are reached through the installed shared library. */
#include <stdio.h>
#include <string.h>

#include <vesmerlib.h>

int main(void)
{
    const char *text = NULL;
    if (VL_Init() != VL_OK)
        return 1;
    if (VL_GetLastError(VL_E_NETWORK, VL_ERRTEXT_MESSAGE, &text) != VL_OK || text == NULL ||
        strlen(text) == 0)
        return 2;
    VL_Deinit();
    puts("vesmerlib works");
    return 0;
}
