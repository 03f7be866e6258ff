/*
 * Runs the client and the server as processes for the tests and checks what passed between them. A
 * Server collects everything its process writes in output_: the constructor reads the pid line,
 * and later reads append the digits after it. Clients are started through client_launch and run to
 * their end by finish, which turns the result into a ClientRun. The expectation helpers build the
 * exact text or signal log a correct run gives, or take a recorded one apart. The delivery checks
 * join both sides: client first, then the server's digits, then the comparison.
 */
#include "programs.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kiv_test {

namespace {

// One number used twice by client_launch: as the descriptor the log is placed on, and in the
// environment variable that names it to the client.
constexpr int kill_log_fd = 3;

Launch launch_of(const char *path, const std::vector<std::string> &args)
{
	Launch l;
	l.argv = {path};
	l.argv.insert(l.argv.end(), args.begin(), args.end());
	return l;
}

// Puts each remainder in front of the earlier ones: 6 gives "0", "10", "110". The test stands at
// the end of the loop so that 0 gives "0" and not an empty text.
std::string binary(unsigned value)
{
	std::string digits;
	do {
		digits.insert(digits.begin(), static_cast<char>('0' + value % 2));
		value /= 2;
	} while (value != 0);
	return digits;
}

[[noreturn]] void cannot_open_terminal()
{
	throw std::runtime_error(std::string("cannot open a terminal: ") + std::strerror(errno));
}

}  // namespace

// ---------------------------------------------------------------- server

Server::Server(std::vector<std::string> args, const char *path) : Server(launch_of(path, args)) {}

// Returning only after the whole first line is in gives the other methods their rule: output_
// holds a newline, and the digits start right after it. On a throw process_ is already built, so
// its destructor kills the child.
Server::Server(const Launch &launch) : process_(launch)
{
	if (!read_line(process_.out(), output_, Clock::now() + server_deadline))
		throw std::runtime_error("the server announced no pid: \"" + output_ + "\"");
}

std::string Server::digits() const
{
	// With "42\n101" the newline is at 2 and the digits start at 3.
	return output_.substr(std::min(output_.find('\n') + 1, output_.size()));
}

bool Server::await_digits(std::size_t count)
{
	// count is the total since the start, not the number of new digits; if they have already been
	// read, this returns at once.
	std::size_t start = output_.find('\n') + 1;
	return read_until(process_.out(), output_, Clock::now() + server_deadline,
		[&](const std::string &t) { return t.size() >= start + count; });
}

void Server::settle(std::chrono::milliseconds span)
{
	read_for(process_.out(), output_, span);
}

bool Server::echo(int sig)
{
	// Counted before the signal is sent, so that exactly one digit more is waited for.
	std::size_t count = digits().size() + 1;
	return kill(pid(), sig) == 0 && await_digits(count);
}

// ---------------------------------------------------------------- client

// quick_client by its name, so that a copy of it (UnprivilegedPrograms) keeps
// its log and its guard.
Launch client_launch(const char *path, std::vector<std::string> args, pid_t only_pid)
{
	namespace fs = std::filesystem;
	Launch l = launch_of(path, args);
	if (fs::path(path).filename() == fs::path(quick_client_path).filename()) {
		l.log_fd = kill_log_fd;
		l.env = {"KIV_KILL_LOG_FD=" + std::to_string(kill_log_fd),
			"KIV_ONLY_PID=" + std::to_string(only_pid)};
	}
	return l;
}

ClientRun finish(Process &client)
{
	// The call with two arguments is the finish of process.hpp, not this function again.
	Finished done = finish(client, Clock::now() + client_deadline);
	// ADD_FAILURE does not leave the function, so the caller still gets the output read so far.
	if (done.status == "still running")
		ADD_FAILURE() << "the client did not end within the deadline";
	return {done.status, done.out, done.err, done.log};
}

ClientRun run_client(const char *path, std::vector<std::string> args, pid_t only_pid)
{
	Process client(client_launch(path, std::move(args), only_pid));
	return finish(client);
}

ClientRun run_client(const Launch &launch)
{
	Process client(launch);
	return finish(client);
}

bool wait_stopped(Process &child)
{
	int status = 0;
	return waitpid(child.pid(), &status, WUNTRACED) == child.pid() && WIFSTOPPED(status);
}

std::pair<Fd, Fd> open_terminal()
{
	Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
	// The slave cannot be opened before grantpt and unlockpt have succeeded on the master.
	if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0)
		cannot_open_terminal();
	Fd slave(open(ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
	if (!slave)
		cannot_open_terminal();
	// Raw mode keeps the terminal from changing the text, such as turning "\n" into "\r\n", and
	// from echoing input.
	termios raw;
	tcgetattr(slave.get(), &raw);
	cfmakeraw(&raw);
	tcsetattr(slave.get(), TCSANOW, &raw);
	return {std::move(master), std::move(slave)};
}

std::string terminal_text(const Fd &master)
{
	std::string text;
	// The failed read once the last slave is closed counts as the end of the stream. A slave still
	// held by the test would keep this waiting until the deadline.
	read_all({{master.get(), &text}}, Clock::now() + client_deadline);
	return text;
}

bool eventually(const std::function<bool()> &done)
{
	for (auto deadline = Clock::now() + server_deadline; Clock::now() < deadline;) {
		if (done())
			return true;
		std::this_thread::sleep_for(1ms);
	}
	return false;
}

// ---------------------------------------------------------------- expectations

std::string trace(const std::string &message)
{
	std::string text;
	for (char c : message) {
		// Without the cast a byte above 127 could come out negative where char is signed. For 'a'
		// the line is "a 97 1100001", followed by its bit_digits.
		auto byte = static_cast<unsigned char>(c);
		text += std::string(1, c) + " " + std::to_string(byte) + " " + binary(byte) + "\n"
			+ bit_digits(std::string(1, c));
	}
	return text;
}

std::string kills(pid_t pid, const std::string &digits, bool plain)
{
	// For pid 42 and digits "10", plain gives the lines "42 0 0", "42 10 0" and "42 12 0". Queued,
	// the last two end in " queued", with "42 23 0 queued" before and after them.
	std::string p = std::to_string(pid);
	std::string log = p + " 0 0\n" + (plain ? "" : p + " 23 0 queued\n");
	for (char bit : digits)
		log += p + (bit == '1' ? " 10 0" : " 12 0") + (plain ? "\n" : " queued\n");
	return log + (plain ? "" : p + " 23 0 queued\n");
}

std::pair<std::string, std::vector<long>> queued_values(const std::string &log)
{
	std::string kept;
	std::vector<long> values;
	std::size_t start = 0;
	for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
		std::string line = log.substr(start, end - start);
		std::size_t at = line.find(" queued ");
		if (at != std::string::npos) {
			// " queued " has 8 characters: the value starts after them, and keeping 7 drops the
			// last blank too. "42 10 0 queued 99" becomes "42 10 0 queued" and 99.
			values.push_back(std::stol(line.substr(at + 8)));
			line.resize(at + 7);
		}
		kept += line + "\n";
	}
	return {kept, values};
}

void expect_no_bits(const std::string &log)
{
	EXPECT_EQ(log.find(" 10 "), std::string::npos) << log;
	EXPECT_EQ(log.find(" 12 "), std::string::npos) << log;
}

std::string unanswered(pid_t pid)
{
	return "client: process " + std::to_string(pid)
		+ " does not answer: it is no server of this kind; for a receiver of the plain "
		  "protocol, use --plain\n";
}

std::string plain_only(pid_t pid)
{
	return "client: process " + std::to_string(pid)
		+ " does not take the question (SIGURG): it is no server of this kind; for a "
		  "receiver of the plain protocol, use --plain\n";
}

// The tags as the wire carries them, written out: a change of protocol.h's
// values is a change of the protocol, and shows here.
void expect_counted(const std::vector<long> &values, int bits)
{
	for (std::size_t i = 0; i < values.size(); i++) {
		auto v = static_cast<unsigned>(values[i]);
		// The last place is tested first, so a single value must carry the hand-back's tag. With 7
		// bits the question's tag is the same as that of the bits.
		unsigned tag = i + 1 == values.size() ? 0x6c000000u
			: i == 0 && bits == 8         ? 0x6e000000u
						      : 0x6b000000u;
		EXPECT_EQ(v & 0xff000000u, tag) << "value " << i;
		if (i > 0) {
			// Only the low 24 bits count, and they wrap: 0x6bffffff is followed by 0x6b000000.
			EXPECT_EQ(v & 0xffffffu,
				(static_cast<unsigned>(values[i - 1]) + 1) & 0xffffffu)
				<< "value " << i;
		}
	}
}

std::string with_pid(std::string text, pid_t pid)
{
	for (std::size_t at; (at = text.find("{pid}")) != std::string::npos;)
		text.replace(at, 5, std::to_string(pid));
	// The sum needs 64 bits: pid 42 becomes 4294967338, which cut to 32 bits would be 42 again.
	for (std::size_t at; (at = text.find("{pid+2^32}")) != std::string::npos;)
		text.replace(at, 10, std::to_string(pid + (1LL << 32)));
	return text;
}

std::vector<std::string> with_pid(std::vector<std::string> args, pid_t pid)
{
	for (std::string &a : args)
		a = with_pid(a, pid);
	return args;
}

pid_t vanished_pid()
{
	pid_t pid = fork();
	if (pid == 0)
		_exit(0);
	// Until it is reaped, an ended child still holds its pid and can be signalled without an
	// error.
	waitpid(pid, nullptr, 0);
	return pid;
}

namespace {

// The client run to its end, status 0, and the message arrived whole; what
// the client said is in run, for the caller to check.
void finish_delivered(Process &client, Server &server, const std::string &message, ClientRun &run)
{
	run = finish(client);
	ASSERT_TRUE(server.await_digits(7 * message.size()));
	// Digits beyond the expected ones get time to arrive here, so that a doubled bit shows in the
	// comparison.
	server.settle();
	EXPECT_EQ(run.status, "exit 0");
	EXPECT_EQ(server.digits(), bit_digits(message));
}

}  // namespace

void expect_delivered(Process &client, Server &server, const std::string &message)
{
	ClientRun run;
	// A fatal failure only leaves the function it happens in; this macro makes it end the caller
	// as well.
	ASSERT_NO_FATAL_FAILURE(finish_delivered(client, server, message, run));
	EXPECT_EQ(run.err, "");
}

void expect_delivered_after_stall(Process &client, Server &server, const std::string &message,
	const std::string &shown, const std::string &said)
{
	ClientRun run;
	ASSERT_NO_FATAL_FAILURE(finish_delivered(client, server, message, run));
	run.err = said + run.err;
	const std::string p = "client: process " + server.pid_text();
	const std::string head = p + " does not answer at byte ";
	const std::string tail = " of " + std::to_string(message.size()) + ": " + shown + "\n" + p
		+ " answers again\n";
	ASSERT_TRUE(run.err.starts_with(head) && run.err.ends_with(tail)) << run.err;
	// What remains between head and tail must be the byte number alone, whatever its value.
	std::string byte = run.err.substr(head.size(), run.err.size() - head.size() - tail.size());
	EXPECT_FALSE(byte.empty()) << run.err;
	EXPECT_EQ(byte.find_first_not_of("0123456789"), std::string::npos) << run.err;
}

std::string decoded(const std::string &digits, int bits)
{
	std::string bytes;
	// Digits that do not fill a last byte are left out: 15 digits at 7 bits give two bytes.
	// "1100001" gives 97, 'a'.
	for (std::size_t i = 0; i + bits <= digits.size(); i += bits) {
		int value = 0;
		for (int k = 0; k < bits; k++)
			value = value * 2 + (digits[i + k] == '1');
		bytes.push_back(static_cast<char>(value));
	}
	return bytes;
}

std::vector<std::string> runs(const std::string &text)
{
	std::vector<std::string> result;
	for (std::size_t i = 0; i < text.size();) {
		std::size_t end = text.find_first_not_of(text[i], i);
		// Nothing different follows the last run, so it reaches to the end of text.
		end = end == std::string::npos ? text.size() : end;
		result.push_back(text.substr(i, end - i));
		i = end;
	}
	return result;
}

std::string long_message(std::size_t size)
{
	std::string message;
	for (std::size_t i = 0; i < size; i++)
		message.push_back(static_cast<char>('a' + i % 26));
	return message;
}

}  // namespace kiv_test
