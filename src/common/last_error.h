// last_error.h - the two process-wide last-error texts.
//
// They hold the two free texts of the last server status line, or the
// message of the last path syntax error (second text). One pair for the
// whole process, without a lock: the latest writer wins.
#ifndef VESMER_COMMON_LAST_ERROR_H
#define VESMER_COMMON_LAST_ERROR_H

enum {
    LAST_ERROR_TEXT1_CAPACITY = 1024,
    LAST_ERROR_TEXT2_CAPACITY = 2048
};

extern char lastErrorText1[LAST_ERROR_TEXT1_CAPACITY];
extern char lastErrorText2[LAST_ERROR_TEXT2_CAPACITY];

void clearLastError(void);
// Empties both texts, then copies each text that is given, cut to capacity.
void setLastErrorTexts(const char *text1, const char *text2);
// Copies [begin1, end1) and [begin2, end2), each cut to capacity; an empty
// range (both ends equal, both null included) gives an empty text.
void setLastErrorRanges(const char *begin1, const char *end1, const char *begin2, const char *end2);

// Returns `code` after emptying both texts: the common tail of every failure
// that the library detects itself.
int failWith(int code);

#endif
