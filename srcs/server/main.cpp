// server: chooses its writer, announces its pid, installs the handler of
// its three signals (holding.cpp) and that of the signals that end it
// (ending.cpp), and waits; the handlers do the rest.
#include <cerrno>
#include <csignal>
#include <optional>

#include "arguments.hpp"
#include "drevla.h"
#include "ending.hpp"
#include "holding.hpp"
#include "messages.hpp"
#include "name.hpp"
#include "names.hpp"
#include "options.hpp"
#include "output.hpp"
#include "protocol.h"
#include "writer.hpp"

namespace {

// The signals a handler takes, and the error line if it cannot take one.
struct Handled {
	int sig;
	const char *cannot_install;
};
constexpr Handled handled_signals[] = {
	{SIGUSR1, "cannot install the handler of SIGUSR1"},
	{SIGUSR2, "cannot install the handler of SIGUSR2"},
	{protocol::question_signal, "cannot install the handler of SIGURG"},
};
constexpr Handled ending_signals[] = {
	{SIGTERM, "cannot install the handler of SIGTERM"},
	{SIGINT, "cannot install the handler of SIGINT"},
	{SIGHUP, "cannot install the handler of SIGHUP"},
};

constexpr drevla::Option options[] = {
	{'t', "text", nullptr,
		"one record a message, its sender's pid and its text, instead of the digits"},
	{'n', "name", "NAME",
		"publish the server under NAME for its user, for {./client} --to NAME; "
		"withdrawn when the server ends"},
};
constexpr const char *operands[] = {"[-n NAME]"};

constexpr drevla::Syntax syntax = {"server", options, operands,
	R"help({server} writes what clients signal to it as digits.  Its first line is
its pid, then it writes one digit for every user signal it receives: "1" for
SIGUSR1, "0" for SIGUSR2, and a newline where a message was cut.  On a
terminal the first line says "{server} 4242: waiting for messages".  Clients
of the acknowledged protocol are served one message at a time, in the order
they asked.  It runs until something ends it from outside.
)help",
	R"(  0        --help or --version
  1        a handler could not be installed, or the pid line, a digit or a
           record could not be written (standard output closed, full, or a
           pipe whose reader has gone); with --name, the name is held by a
           live server, or the directory of names is refused
  2        an argument that the server does not take, or an invalid name
  128 + n  as a shell shows an end by signal n: SIGTERM, SIGINT or SIGHUP,
           once what the server held is written
)"};

// The options in chosen, or the status of a command line that starts no
// server.
std::optional<int> read_command_line(int ac, char **av, server::Options &chosen)
{
	drevla::Arguments arguments = drevla::parse(syntax, ac, av);
	if (arguments.asked != drevla::Asked::run)
		return drevla::answer(syntax, arguments);
	if (!arguments.operands.empty())
		return drevla::refuse(syntax,
			"unexpected argument " + drevla::quoted(arguments.operands[0]));
	for (const drevla::Given &given : arguments.options) {
		if (given.letter == 't')
			chosen.writer = &server::records_writer();
		if (given.letter == 'n')
			chosen.name = given.value;
	}
	if (chosen.name != nullptr && !names::is_valid(chosen.name))
		return drevla::refuse(syntax, names::invalid(chosen.name));
	return std::nullopt;
}

// Persistent; the three signals are blocked while a handler runs, so that
// the digits come out in the order the signals were taken and the state is
// never used by two handlers at once.  The protocol's handler restarts what
// it interrupts; the ending's does not (ending.hpp).
bool install(int sig, void (*handler)(int, siginfo_t *, void *), int flags, const sigset_t &handled)
{
	struct sigaction action {};

	action.sa_sigaction = handler;
	action.sa_flags = SA_SIGINFO | flags;
	action.sa_mask = handled;
	return sigaction(sig, &action, nullptr) == 0;
}

// An ending signal ignored at start stays ignored, as a shell's background
// job expects of SIGINT and nohup of SIGHUP.
bool ignored(int sig)
{
	struct sigaction old {};

	return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

// The handler is in place before the pid is announced, since a client may
// signal as soon as it reads the pid line; the signals wait, blocked, until
// the announcement is made, and are then taken only inside the wait.  The
// ending signals are never blocked, so that one can end a server whose write
// waits for room.  A reader that has gone makes a write fail with EPIPE
// instead of killing the server silently.
int main(int ac, char **av)
{
	server::Options options;
	if (std::optional<int> status = read_command_line(ac, av, options))
		return *status;
	server::show_with(*options.writer);

	sigset_t handled;
	sigemptyset(&handled);
	for (const Handled &h : handled_signals)
		sigaddset(&handled, h.sig);

	signal(SIGPIPE, SIG_IGN);
	sigset_t unblocked;  // the mask of the wait: as inherited, the three let in
	sigprocmask(SIG_BLOCK, &handled, &unblocked);
	for (const Handled &h : handled_signals)
		sigdelset(&unblocked, h.sig);
	server::start_holding();
	for (const Handled &h : handled_signals) {
		if (!install(h.sig, server::on_signal, SA_RESTART, handled))
			server::die(h.cannot_install, errno);
	}
	for (const Handled &h : ending_signals) {
		if (!ignored(h.sig) && !install(h.sig, server::on_ending, SA_NODEFER, handled))
			server::die(h.cannot_install, errno);
	}
	if (options.name != nullptr)
		server::publish_name(options.name);
	server::announce(drevla::program_name(), options.name);
	server::serve(unblocked);
}
