// quick_client's paces, in place of those of srcs/client/pace.hpp (inside
// its namespace): the waits a test sits through, shortened where the test is
// not about them.  The waits stay whole seconds, as the client's lines say
// them in seconds, and the patience longer than a stall, as the client's
// are, so that a stall is told before the patience ends.  The plain pace
// stays, since the sleep after each plain signal is wrapped anyway
// (quick_client_wraps.cpp) and the lines state it.  No line states the time
// after which the progress is shown: a test holds the client stopped past it,
// so it is short, yet far above what a message of a few bytes takes.
inline constexpr Clock::duration plain_pace = 1s;
inline constexpr Clock::duration first_resend = 50ms;
inline constexpr Clock::duration resend_every = 250ms;
inline constexpr Clock::duration stall_after = 1s;
inline constexpr Clock::duration answer_patience = 2s;
inline constexpr Clock::duration progress_after = 500ms;
