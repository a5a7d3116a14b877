// socket_posix.cpp - the socket seam over POSIX sockets.
#include "socket.h"

int socketLayerStart(void)
{
    return 0;
}

void socketLayerStop(void)
{
}
