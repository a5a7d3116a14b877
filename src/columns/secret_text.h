// secret_text.h - releasing texts that held a password.
#ifndef COLVANE_SECRET_TEXT_H
#define COLVANE_SECRET_TEXT_H

// Overwrites the text with zeros (wipeMemory) and frees it; null is accepted.
void releaseSecretText(char *text);

#endif
