// network.h - starting and stopping what the RDFDB client needs of the
// platform's network (the socket layer). The metadata layer's VL_Init and
// VL_Deinit call these; nothing above the client reaches the sockets.
#ifndef VESMER_RDFDB_NETWORK_H
#define VESMER_RDFDB_NETWORK_H

// 0 on success.
int rdfdbStartNetwork(void);
void rdfdbStopNetwork(void);

#endif
