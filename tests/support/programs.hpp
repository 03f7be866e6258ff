// The client and the server as real processes, for the programs' tests.
//
// Most cases run quick_client: the client's own rooms linked with the
// wrappers of wraps/quick_client_wraps.cpp, which log every kill and sigqueue on
// descriptor 3, abort on any pid but the expected one, replace the plain
// protocol's second by "until the server has written the digit", and can
// stop the client or lose an answer where a test asks.  The real client
// runs where its pace or its speed is the point and where a broken check
// could reach nothing but the process under test.  Every process runs in a
// session of its own (process.hpp) and is killed by its pid when its guard
// goes out of scope, also when an assertion fails.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "pace.hpp"  // quick_client's paces: wraps/quick_pace.hpp
#include "process.hpp"
#include "text.hpp"

namespace kiv_test {

using namespace std::chrono_literals;

inline constexpr const char *server_path = KIV_SERVER;
inline constexpr const char *client_path = KIV_CLIENT;
inline constexpr const char *quick_client_path = KIV_QUICK_CLIENT;
inline constexpr const char *receiver_path = KIV_RECEIVER;
inline constexpr const char *scripted_server_path = KIV_SCRIPTED_SERVER;

inline constexpr auto client_deadline = 60s;  // only to end a hung run, never a pace
inline constexpr auto server_deadline = 20s;
inline const std::string usage_line = "usage: ./client [server pid] [message]\n";

// A wait of quick_client's as its lines state it, in whole seconds ("1 s").
inline std::string quick_seconds(Clock::duration wait)
{
	return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count())
		+ " s";
}

// The test name of a table row: its name.
inline constexpr auto row_name = [](const auto &info) { return std::string(info.param.name); };

// ---------------------------------------------------------------- server

// A server, or a signal_receiver whose args name its mode, once it has
// announced its pid.
class Server {
public:
	explicit Server(std::vector<std::string> args = {}, const char *path = server_path);
	explicit Server(const Launch &launch);

	pid_t pid() const { return process_.pid(); }
	std::string pid_text() const { return std::to_string(pid()); }
	std::string pid_line() const { return pid_text() + "\n"; }
	const std::string &output() const { return output_; }
	std::string digits() const;
	Process &process() { return process_; }

	// Reads until the server has written count digits in all.
	bool await_digits(std::size_t count);
	// Whatever else arrives within a short span: nothing, if all went well.
	void settle(std::chrono::milliseconds span = 100ms);
	// A signal by hand, and its digit.
	bool echo(int sig);

private:
	Process process_;
	std::string output_;
};

// ---------------------------------------------------------------- client

struct ClientRun {
	std::string status;  // as describe() gives it
	std::string out;
	std::string err;
	std::string kills;  // quick_client's log of its signals
};

// only_pid: the one pid quick_client (or a copy of it) may signal; ignored
// by the real client.
Launch client_launch(const char *path, std::vector<std::string> args, pid_t only_pid);
// The client run to its end; a failure of the test if it does not end.
ClientRun finish(Process &client);
ClientRun run_client(const char *path, std::vector<std::string> args, pid_t only_pid);
ClientRun run_client(const Launch &launch);

// Blocks until the child has stopped; false if it ended instead.
bool wait_stopped(Process &child);

// A pseudo-terminal in raw mode: {master, slave}.  What a child writes on the
// slave is read on the master, which ends with EIO once every slave is closed.
std::pair<Fd, Fd> open_terminal();
// Everything the terminal shows until its last slave is closed.
std::string terminal_text(const Fd &master);

// Waits until done() holds; false after server_deadline.
bool eventually(const std::function<bool()> &done);

// ---------------------------------------------------------------- expectations

// The client's trace of message, from the definition of its three parts.
std::string trace(const std::string &message);

// The signal log of a delivered message: the check that the process may be
// signalled, then one signal per bit, sent with kill (plain) or queued (the
// values taken out: see queued_values) between the question and the
// hand-back (SIGURG, queued only).
std::string kills(pid_t pid, const std::string &digits, bool plain);
// The log with the values of queued signals cut off, and the values.
std::pair<std::string, std::vector<long>> queued_values(const std::string &log);
// No user signal (10 or 12) in a signal log: nothing sent that a receiver
// would take for a bit.
void expect_no_bits(const std::string &log);
// The refusal of a process that does not answer the client's question.
std::string unanswered(pid_t pid);
// The refusal, before any signal, of a process that takes both user signals
// but cannot take the question.
std::string plain_only(pid_t pid);

// Every value tagged, each one more than the one before (modulo the
// counter): the first, the question's, with the tag of the width (bits a
// byte); the last, the hand-back's, with the tag of its own.
void expect_counted(const std::vector<long> &values, int bits = 7);

// text with "{pid}" as pid, "{pid+2^32}" as pid + 2^32.
std::string with_pid(std::string text, pid_t pid);
std::vector<std::string> with_pid(std::vector<std::string> args, pid_t pid);

// A pid that names no process: a child of ours, already reaped.
pid_t vanished_pid();

// The client run to its end, and the message arrived whole: status 0,
// nothing said, every digit exact.
void expect_delivered(Process &client, Server &server, const std::string &message);

// As expect_delivered, after a stall: what the client said is, off a
// terminal, one line when a bit had gone unanswered for stall_after, with
// what /proc showed then (shown), at any byte, and one when the transfer
// went on; said is what the test read of it before.
void expect_delivered_after_stall(Process &client, Server &server, const std::string &message,
	const std::string &shown, const std::string &said = "");

// The bytes of the digits of a server, bits digits a byte.
std::string decoded(const std::string &digits, int bits = 7);
// text cut into runs of one byte: "aab" as "aa", "b".
std::vector<std::string> runs(const std::string &text);

// A message long enough to be under way when the test acts, with a pattern
// that shows a lost, doubled or shifted bit.
std::string long_message(std::size_t size);

}  // namespace kiv_test
