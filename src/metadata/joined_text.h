// joined_text.h - query texts made of fixed pieces and caller texts.
#ifndef VESMER_METADATA_JOINED_TEXT_H
#define VESMER_METADATA_JOINED_TEXT_H

#include <stddef.h>

#include <initializer_list>

// A new block holding the pieces one after the other, sized at exactly their
// total length plus the NUL; null when it cannot be allocated.
char *joinTexts(const char *const *pieces, size_t count);
char *joinTexts(std::initializer_list<const char *> pieces);

#endif
