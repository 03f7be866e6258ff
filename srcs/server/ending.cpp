// The server's end by a signal.  The flags are set by the handlers and the
// wait's tending on the one thread, so a volatile sig_atomic_t is enough.
#include "ending.hpp"

#include <unistd.h>

#include "messages.hpp"
#include "name.hpp"

namespace server {

namespace {

volatile sig_atomic_t changing = 0;  // a handler or the tending changes the state
volatile sig_atomic_t pending = 0;   // the ending signal that came meanwhile
volatile sig_atomic_t ending = 0;    // the server writes what it holds

// sig's default action, which ends the process, taken now, once the
// server's name, if it has one, is withdrawn.
[[noreturn]] void die_of(int sig)
{
	withdraw_name();
	struct sigaction action {};

	action.sa_handler = SIG_DFL;
	sigaction(sig, &action, nullptr);
	sigset_t only;
	sigemptyset(&only);
	sigaddset(&only, sig);
	sigprocmask(SIG_UNBLOCK, &only, nullptr);
	raise(sig);
	_exit(128 + sig);  // not reached: the default action of sig ends the server
}

[[noreturn]] void end_by(int sig)
{
	ending = 1;
	pending = 0;
	end_messages();
	die_of(sig);
}

}  // namespace

void on_ending(int sig, siginfo_t *info, void *context)
{
	(void)info;
	(void)context;
	if (ending != 0)
		die_of(sig);
	if (changing == 0)
		end_by(sig);
	pending = sig;
}

void begin_change()
{
	changing = 1;
}

void end_change()
{
	changing = 0;
	if (pending != 0)
		end_by(pending);
}

void end_if_interrupted()
{
	if (pending != 0)
		die_of(pending);
}

}  // namespace server
