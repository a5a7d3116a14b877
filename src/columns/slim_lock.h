// slim_lock.h - a reader/writer lock that starts unlocked as a zeroed
// static or member (SLIM_LOCK_INIT) and needs no clean-up.
//
// Where Windows has slim reader/writer locks (Vista and later), it is one,
// their functions looked up at the first use. Windows XP and Server 2003
// have none; there a reader takes the lock exclusively, and a thread that
// finds it held waits by yielding. Colvane holds its locks briefly on XP
// (the property handler, which holds one across a fetch, is not used
// there).
#ifndef COLVANE_SLIM_LOCK_H
#define COLVANE_SLIM_LOCK_H

// The layout of the system's SRWLOCK: one word.
struct SlimLock {
    void *volatile word;
};
#define SLIM_LOCK_INIT                                                                                       \
    {                                                                                                        \
        nullptr                                                                                              \
    }

void lockExclusive(SlimLock *lock);
void unlockExclusive(SlimLock *lock);
void lockShared(SlimLock *lock);
void unlockShared(SlimLock *lock);

// The lock that Windows XP gets, for the tests on later Windows.
void lockWithoutSystemLocks(SlimLock *lock);
void unlockWithoutSystemLocks(SlimLock *lock);

#endif
