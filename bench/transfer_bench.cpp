// The real server and client carrying a 4 KiB message, next to the bare
// limit of the acknowledged transfer measured in the same run: two processes
// answering each other's SIGUSR1/SIGUSR2 with sigqueue and sigtimedwait, one
// byte written per bit on each side.  Outputs go to /dev/null.  Then eight
// clients at once, 4 KiB each, into one server, against the same eight
// messages sent one after another, each client alone with its server: the
// server's output goes through ./decode, and each message must come out
// whole and in one piece.  The runs alternate, and
// each reports its best run.
//
//   transfer_bench [RUNS]      (make bench; 5 runs by default)
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "proc.hpp"
#include "process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *server_path = KIV_SERVER;
constexpr const char *client_path = KIV_CLIENT;
constexpr const char *decode_path = KIV_DECODE;
constexpr std::size_t message_size = 4096;
constexpr int bits_a_byte = 7;
constexpr double goal = 0.8;  // the programs' rate over the bare limit
constexpr int clients_at_once = 8;
constexpr double goal_at_once = 1.1;  // eight at once over eight times one

[[noreturn]] void die(const std::string &what)
{
	std::fprintf(stderr, "transfer_bench: %s: %s\n", what.c_str(), std::strerror(errno));
	std::exit(1);
}

sigset_t user_signals()
{
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGUSR1);
	sigaddset(&set, SIGUSR2);
	return set;
}

void write_byte(int fd, char c)
{
	ssize_t ignored = write(fd, &c, 1);
	(void)ignored;
}

// ---------------------------------------------------------------- bare limit

// The receiver: every bit taken, its byte written, answered with SIGUSR1.
[[noreturn]] void bare_receiver(int null, std::size_t bits)
{
	sigset_t set = user_signals();
	for (std::size_t i = 0; i < bits; i++) {
		siginfo_t info;
		if (sigwaitinfo(&set, &info) < 0) {
			i--;
			continue;
		}
		write_byte(null, info.si_signo == SIGUSR1 ? '1' : '0');
		sigqueue(info.si_pid, SIGUSR1, info.si_value);
	}
	_exit(0);
}

// Seconds for the bits of message between two bare processes.
double bare_limit(const std::string &message, int null)
{
	std::size_t bits = message.size() * bits_a_byte;
	sigset_t set = user_signals();
	sigset_t answer;
	sigemptyset(&answer);
	sigaddset(&answer, SIGUSR1);
	sigprocmask(SIG_BLOCK, &set, nullptr);  // inherited by the receiver
	pid_t receiver = fork();
	if (receiver < 0)
		die("cannot fork");
	if (receiver == 0)
		bare_receiver(null, bits);
	auto start = Clock::now();
	int counter = 0;
	for (char c : message) {
		for (int mask = 1 << (bits_a_byte - 1); mask != 0; mask >>= 1) {
			write_byte(null, (c & mask) ? '1' : '0');
			sigval value{};
			value.sival_int = ++counter;
			sigqueue(receiver, (c & mask) ? SIGUSR1 : SIGUSR2, value);
			siginfo_t info;
			while (sigtimedwait(&answer, &info, nullptr) != SIGUSR1
				|| info.si_value.sival_int != counter) {
			}
		}
	}
	double seconds = std::chrono::duration<double>(Clock::now() - start).count();
	waitpid(receiver, nullptr, 0);
	sigprocmask(SIG_UNBLOCK, &set, nullptr);
	return seconds;
}

// ---------------------------------------------------------------- programs

using Program = std::unique_ptr<kiv_test::Process>;

// args[0] started by the tests' launcher, its standard output on out, its
// input on in (/dev/null when -1), its errors on ours; killed and reaped
// when it goes.
Program spawn(std::vector<std::string> args, int out, int in = -1)
{
	kiv_test::Launch launch;
	launch.argv = std::move(args);
	launch.in = in;
	launch.out = out;
	launch.err = STDERR_FILENO;
	return std::make_unique<kiv_test::Process>(launch);
}

// Waits for the program; exits the benchmark if it did not exit with status 0.
void expect_success(const Program &program, const char *what)
{
	std::string status = kiv_test::describe(program->wait());
	if (status != "exit 0") {
		std::fprintf(stderr, "transfer_bench: %s failed (%s)\n", what, status.c_str());
		std::exit(1);
	}
}

// True once pid catches both user signals (SigCgt of /proc/PID/status): the
// server is ready, though its pid line went elsewhere.
bool catches_both(pid_t pid)
{
	using kiv_test::signal_bit;
	constexpr unsigned long long both = signal_bit(SIGUSR1) | signal_bit(SIGUSR2);
	unsigned long long caught = kiv_test::status_mask(pid, "SigCgt");
	return caught != ~0ULL && (caught & both) == both;
}

// Seconds for the real client to carry message to a real server whose
// output goes to out; the client's trace goes to null.
double programs(const std::string &message, int null, int out)
{
	Program server = spawn({server_path}, out);
	while (!catches_both(server->pid()))
		usleep(1000);
	auto start = Clock::now();
	expect_success(spawn({client_path, std::to_string(server->pid()), message}, null),
		"the client");
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---------------------------------------------------------------- at once

// Message i of the clients at once: the letters from its own one on.
std::string message_of(int i)
{
	std::string message;
	for (std::size_t k = 0; k < message_size; k++)
		message.push_back(static_cast<char>('a' + (i * 3 + k) % 26));
	return message;
}

// The server's output, read back from out, through ./decode.
std::string decoded(int out)
{
	kiv_test::Fd text = kiv_test::memory_file();
	lseek(out, 0, SEEK_SET);
	expect_success(spawn({decode_path}, text.get(), out), "decode");
	std::string result = kiv_test::contents_of(text.get());
	return result.substr(result.find('\n') + 1);
}

// Each message exactly once, whole, in one piece, in any order.
bool each_whole(const std::string &text, const std::vector<std::string> &messages)
{
	if (text.size() != messages.size() * message_size)
		return false;
	std::vector<bool> seen(messages.size(), false);
	for (std::size_t at = 0; at < text.size(); at += message_size) {
		auto found =
			std::find(messages.begin(), messages.end(), text.substr(at, message_size));
		if (found == messages.end() || seen[found - messages.begin()])
			return false;
		seen[found - messages.begin()] = true;
	}
	return true;
}

// Seconds for the clients, started at once, to carry their messages to one
// server; the benchmark stops if a message does not come out whole.  The
// clients' traces go to null.
double at_once(int null)
{
	kiv_test::Fd out = kiv_test::memory_file();
	Program server = spawn({server_path}, out.get());
	while (!catches_both(server->pid()))
		usleep(1000);
	std::vector<std::string> messages;
	for (int i = 0; i < clients_at_once; i++)
		messages.push_back(message_of(i));
	auto start = Clock::now();
	std::vector<Program> clients;
	for (const std::string &m : messages)
		clients.push_back(spawn({client_path, std::to_string(server->pid()), m}, null));
	for (const Program &client : clients)
		expect_success(client, "a client at once");
	double seconds = std::chrono::duration<double>(Clock::now() - start).count();
	server->stop();
	if (!each_whole(decoded(out.get()), messages)) {
		std::fprintf(stderr, "transfer_bench: a message did not come out whole\n");
		std::exit(1);
	}
	return seconds;
}

}  // namespace

int main(int ac, char **av)
{
	int runs = ac > 1 ? std::max(1, std::atoi(av[1])) : 5;
	int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	if (null < 0)
		die("cannot open /dev/null");
	const std::string message = message_of(0);

	// Eight times one client's is the eight messages sent one after another,
	// each client alone with its server: its sum is set against the eight
	// at once, in the same run, best against best.
	double best_bare = 1e9;
	double best_programs = 1e9;
	double best_in_turn = 1e9;
	double best_at_once = 1e9;
	for (int i = 0; i < runs; i++) {
		best_bare = std::min(best_bare, bare_limit(message, null));
		best_programs = std::min(best_programs, programs(message, null, null));
		// The server's digits go to a memory file here, as they do at once.
		double in_turn = 0;
		for (int k = 0; k < clients_at_once; k++) {
			kiv_test::Fd out = kiv_test::memory_file();
			in_turn += programs(message_of(k), null, out.get());
		}
		best_in_turn = std::min(best_in_turn, in_turn);
		best_at_once = std::min(best_at_once, at_once(null));
	}
	double bare_rate = message_size / best_bare;
	double programs_rate = message_size / best_programs;
	double ratio = programs_rate / bare_rate;
	std::printf("\nTransfer of %zu bytes, %d bits a byte, best of %d runs:\n\n", message_size,
		bits_a_byte, runs);
	std::printf("| transfer | bytes/s | of the bare limit |\n|---|---:|---:|\n");
	std::printf("| bare limit (sigqueue + sigtimedwait) | %.0f | 1.00 |\n", bare_rate);
	std::printf("| ./client to ./server | %.0f | %.2f |\n", programs_rate, ratio);
	std::printf("\nGoal: %.1f of the bare limit or better: %s\n", goal,
		ratio >= goal ? "met" : "not met");

	double over = best_at_once / best_in_turn;
	std::printf("\n%d clients at once, %zu bytes each, into one server, best of %d runs; "
		    "every message came out of ./decode whole and in one piece:\n\n",
		clients_at_once, message_size, runs);
	std::printf("| transfer | seconds | of %d times one client |\n|---|---:|---:|\n",
		clients_at_once);
	std::printf("| %d times one client | %.3f | 1.00 |\n", clients_at_once, best_in_turn);
	std::printf("| %d clients at once | %.3f | %.2f |\n", clients_at_once, best_at_once, over);
	std::printf("\nGoal: at most %.1f times: %s\n", goal_at_once,
		over <= goal_at_once ? "met" : "not met");
	return 0;
}
