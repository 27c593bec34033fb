#pragma once

#include <atomic>

// Where threads wait for a word that other threads change (an atomic int of the caller's). A
// waiter spins for a moment, since the word usually changes within microseconds and sleeping and
// waking costs more than that, then sleeps on the word itself (a Linux futex), so a change wakes
// only the threads waiting on that word; a changer calls Wake, which costs nothing while nobody
// sleeps.
class Wake_Point {
  public:
    // Returns once ready(word's value) is true.
    template <class Ready>
    void Wait(std::atomic<int>& word, int spins, Ready&& ready);
    // The same, but sleeping once at most, for at most the time given: whether ready came true.
    template <class Ready>
    bool Wait_Briefly(std::atomic<int>& word, int spins, Ready&& ready, long nanoseconds);
    // After a store to word that may make a waiter's condition true.
    void Wake(std::atomic<int>& word);

  private:
    // Whether ready(word's value) came true within that many looks, a pause apart.
    template <class Ready>
    static bool Spin(std::atomic<int>& word, int spins, Ready& ready);
    // Until the word no longer holds value (or a wake, or the time, if any, has passed).
    static void Sleep(std::atomic<int>& word, int value, long nanoseconds = -1);
    std::atomic<int> sleepers_{0};
};

template <class Ready>
bool Wake_Point::Spin(std::atomic<int>& word, int spins, Ready& ready) {
    for (int spin = 0; spin < spins; ++spin) {
        if (ready(word.load())) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return false;
}

template <class Ready>
void Wake_Point::Wait(std::atomic<int>& word, int spins, Ready&& ready) {
    if (Spin(word, spins, ready)) return;
    // Counted before the word is looked at again, both sequentially consistent: a store made
    // after the count is followed by a Wake that sees it, and one made before it is seen here.
    // The sleep itself returns at once when the word no longer holds the value looked at.
    sleepers_.fetch_add(1);
    for (int value = word.load(); !ready(value); value = word.load()) Sleep(word, value);
    sleepers_.fetch_sub(1);
}

template <class Ready>
bool Wake_Point::Wait_Briefly(std::atomic<int>& word, int spins, Ready&& ready, long nanoseconds) {
    if (Spin(word, spins, ready)) return true;
    sleepers_.fetch_add(1);
    const int value = word.load();
    bool done = ready(value);
    if (!done) {
        Sleep(word, value, nanoseconds);
        done = ready(word.load());
    }
    sleepers_.fetch_sub(1);
    return done;
}
