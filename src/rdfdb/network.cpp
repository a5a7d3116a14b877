// network.cpp - see network.h.
#include "network.h"

#include "socket.h"

int rdfdbStartNetwork(void)
{
    return socketLayerStart();
}

void rdfdbStopNetwork(void)
{
    socketLayerStop();
}
