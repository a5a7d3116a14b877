// socket_win32.cpp - the socket seam over Windows Sockets 2.
#include "socket.h"

#include <winsock2.h>

int socketLayerStart(void)
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 0 : -1;
}

void socketLayerStop(void)
{
    WSACleanup();
}
