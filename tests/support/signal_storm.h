#pragma once

// A storm of signals, for tests of a loop that must go on when its system
// calls are interrupted or cut short.

#include <sys/time.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>

// While it lives, SIGALRM comes every millisecond to a handler installed
// without SA_RESTART, so that a blocking call fails with EINTR or returns
// short. Aborts when it cannot be set up: no test of it can go on then.
class SignalStorm {
  public:
    SignalStorm()
    {
        struct sigaction action = {};
        action.sa_handler = [](int) {};
        const itimerval every_ms{{0, 1000}, {0, 1000}};
        if (sigaction(SIGALRM, &action, &before_) != 0 ||
            setitimer(ITIMER_REAL, &every_ms, nullptr) != 0)
            std::abort();
    }

    ~SignalStorm()
    {
        const itimerval off{};
        (void)setitimer(ITIMER_REAL, &off, nullptr);
        (void)sigaction(SIGALRM, &before_, nullptr);
    }

    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

  private:
    struct sigaction before_ = {};
};

// Starts body in a thread that SIGALRM never reaches, so that a storm cuts
// short only the calls of the thread under test. The thread has the signal
// blocked from its first instruction on.
template <typename Body>
std::thread spared_from_storm(Body&& body)
{
    sigset_t alarm;
    sigset_t mask;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    (void)pthread_sigmask(SIG_BLOCK, &alarm, &mask);
    std::thread thread(std::forward<Body>(body));
    (void)pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    return thread;
}
