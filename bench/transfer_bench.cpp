// The real server and client carrying a 4 KiB message, next to the bare
// limit of the acknowledged transfer measured in the same run: two processes
// answering each other's SIGUSR1/SIGUSR2 with sigqueue and sigtimedwait, one
// byte written per bit on each side.  Outputs go to /dev/null.  The runs of
// the two alternate, and each reports its best run.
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

#include "process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *server_path = KIV_SERVER;
constexpr const char *client_path = KIV_CLIENT;
constexpr std::size_t message_size = 4096;
constexpr int bits_a_byte = 7;
constexpr double goal = 0.8;  // the programs' rate over the bare limit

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

// A program started with its standard output (and error) on null; the
// tests' launcher, which kills and reaps it at the end.
std::unique_ptr<kiv_test::Process> spawn(std::vector<std::string> args, int null)
{
	kiv_test::Launch launch;
	launch.argv = std::move(args);
	launch.out = null;
	launch.err = null;
	return std::make_unique<kiv_test::Process>(launch);
}

// True once pid catches both user signals (SigCgt of /proc/PID/status): the
// server is ready, though its pid line went to /dev/null.
bool catches_both(pid_t pid)
{
	std::FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
	if (status == nullptr)
		return false;
	unsigned long long caught = 0;
	char line[256];
	while (std::fgets(line, sizeof line, status) != nullptr)
		std::sscanf(line, "SigCgt: %llx", &caught);
	std::fclose(status);
	const unsigned long long both = 1ULL << (SIGUSR1 - 1) | 1ULL << (SIGUSR2 - 1);
	return (caught & both) == both;
}

// Seconds for the real client to carry message to a real server.
double programs(const std::string &message, int null)
{
	auto server = spawn({server_path}, null);
	while (!catches_both(server->pid()))
		usleep(1000);
	auto start = Clock::now();
	auto client = spawn({client_path, std::to_string(server->pid()), message}, null);
	int status = client->wait();
	double seconds = std::chrono::duration<double>(Clock::now() - start).count();
	server->stop();
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		std::fprintf(stderr, "transfer_bench: the client failed (status %d)\n", status);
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
	std::string message;
	for (std::size_t i = 0; i < message_size; i++)
		message.push_back(static_cast<char>('a' + i % 26));

	double best_bare = 1e9;
	double best_programs = 1e9;
	for (int i = 0; i < runs; i++) {
		best_bare = std::min(best_bare, bare_limit(message, null));
		best_programs = std::min(best_programs, programs(message, null));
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
	return 0;
}
