/*
 * Starts a child process from a Launch, collects what it writes and reports how it ended. The
 * Process constructor makes the pipes and forks; in the child, become arranges descriptors,
 * signals and rights before execve, while the parent keeps only its own pipe ends. The reading
 * functions with a deadline poll for the time left, then read a bounded amount. finish joins these
 * steps: it drains both outputs, waits, stops the child and takes its log. reaped_ guards the kill
 * and waitpid calls, since the pid of a reaped child may come to name another process.
 */
#include "process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace kiv_test {

namespace {

using namespace std::chrono_literals;

constexpr int first_spare_fd = 10;  // above every descriptor a child is given
constexpr int exit_cannot_drop_rights = 126;
constexpr int exit_cannot_exec = 127;

// The reason comes from errno, so this must directly follow the failed call.
[[noreturn]] void fail(const std::string &what)
{
	throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The pointers lead into texts itself, so texts must outlive the result and stay unchanged
// meanwhile. execve needs the closing null to find the end of the list.
std::vector<char *> pointers(std::vector<std::string> &texts)
{
	std::vector<char *> result;
	for (std::string &t : texts)
		result.push_back(t.data());
	result.push_back(nullptr);
	return result;
}

// A child descriptor and where it comes from in the parent.
struct Wire {
	int source;
	int target;
};

// In the child, from fork to exec: async-signal-safe calls only.  Every
// source is first copied above the targets, so that no dup2 overwrites a
// source still to be used; the final copies are not closed on exec.
[[noreturn]] void become(const Launch &launch, const std::vector<Wire> &wires, char **argv,
	char **envp)
{
	setsid();
	sigset_t none;
	sigemptyset(&none);
	// The signal mask survives both fork and exec, so signals blocked by the test would otherwise
	// stay blocked in the program.
	sigprocmask(SIG_SETMASK, &none, nullptr);
	struct sigaction action {};
	sigemptyset(&action.sa_mask);
	for (int sig = 1; sig < NSIG; sig++) {
		bool ignored = std::find(launch.ignored.begin(), launch.ignored.end(), sig)
			!= launch.ignored.end();
		action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
		// The result is not looked at: SIGKILL and SIGSTOP refuse a new action, and the loop
		// simply passes over them.
		sigaction(sig, &action, nullptr);
	}
	// Room for every wire the constructor makes: three standard descriptors and at most one log.
	int spare[8];
	for (std::size_t i = 0; i < wires.size(); i++)
		spare[i] = fcntl(wires[i].source, F_DUPFD_CLOEXEC, first_spare_fd);
	for (std::size_t i = 0; i < wires.size(); i++)
		dup2(spare[i], wires[i].target);
	// The order matters: setuid comes last, because once it has given up root the groups can no
	// longer be changed.
	if (launch.user != 0
		&& (setgroups(0, nullptr) != 0 || setgid(launch.user) != 0
			|| setuid(launch.user) != 0))
		_exit(exit_cannot_drop_rights);
	execve(argv[0], argv, envp);
	_exit(exit_cannot_exec);
}

// Waits until fd can be read (or has ended); false at the deadline.
bool readable(int fd, Clock::time_point deadline)
{
	for (;;) {
		// Rounded up, so that 0.3 ms left is a poll of 1 ms and not taken for the deadline.
		auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
		if (left <= 0ms)
			return false;
		pollfd p = {fd, POLLIN, 0};
		int ready = poll(&p, 1, static_cast<int>(left.count()));
		if (ready > 0)
			return true;
		// A signal only interrupts the wait; the next turn polls again with the time then left.
		if (ready < 0 && errno != EINTR)
			return false;
	}
}

// One read(2) of at most size bytes appended to text; its result.
ssize_t read_some(int fd, std::string &text, std::size_t size)
{
	char buffer[4096];
	ssize_t n;
	while ((n = read(fd, buffer, std::min(size, sizeof buffer))) < 0 && errno == EINTR) {
	}
	if (n > 0)
		text.append(buffer, static_cast<std::size_t>(n));
	return n;
}

}  // namespace

Fd &Fd::operator=(Fd &&other) noexcept
{
	// other is emptied before reset closes anything, so moving an Fd onto itself keeps its
	// descriptor open.
	reset(std::exchange(other.fd_, -1));
	return *this;
}

void Fd::reset(int fd)
{
	if (fd_ >= 0)
		close(fd_);
	fd_ = fd;
}

Pipe::Pipe()
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		fail("cannot make a pipe");
	read.reset(fds[0]);
	write.reset(fds[1]);
}

BlockedSignals::BlockedSignals(std::initializer_list<int> signals)
{
	sigemptyset(&set_);
	for (int sig : signals)
		sigaddset(&set_, sig);
	if (sigprocmask(SIG_BLOCK, &set_, &saved_) != 0)
		fail("cannot block signals");
}

BlockedSignals::~BlockedSignals()
{
	sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

Fd memory_file(const std::string &contents)
{
	Fd fd(memfd_create("kiv_test", MFD_CLOEXEC));
	if (!fd)
		fail("cannot make a memory file");
	if (write(fd.get(), contents.data(), contents.size())
		!= static_cast<ssize_t>(contents.size()))
		fail("cannot fill a memory file");
	// The write left the offset at the end, and a child given this descriptor shares that offset:
	// without the seek it would read nothing.
	lseek(fd.get(), 0, SEEK_SET);
	return fd;
}

TempDir::TempDir()
{
	char name[] = "/tmp/kiv_test_dir_XXXXXX";
	if (mkdtemp(name) == nullptr)
		fail("cannot make a directory");
	path_ = name;
}

TempDir::~TempDir()
{
	std::error_code ignored;
	std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string &name, const std::string &contents) const
{
	std::string path = path_ + "/" + name;
	std::ofstream out(path, std::ios::binary);
	if (!(out << contents) || !out.flush())
		fail("cannot write a file");
	return path;
}

std::string contents_of(int fd)
{
	std::string text;
	char buffer[4096];
	// pread leaves the offset alone. The child's log shares its offset with the test's descriptor,
	// so moving it here would make the child write in the wrong place.
	off_t at = 0;
	for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
		text.append(buffer, static_cast<std::size_t>(n));
	return text;
}

Process::Process(const Launch &launch)
{
	std::vector<std::string> env_text(launch.env);
	// The launch's own entries come first, so a lookup that takes the first match finds them
	// before an inherited entry of the same name.
	for (char **e = environ; *e != nullptr; e++)
		env_text.emplace_back(*e);
	std::vector<std::string> argv_text(launch.argv);
	std::vector<char *> argv = pointers(argv_text);
	std::vector<char *> envp = pointers(env_text);
	if (argv_text.empty())
		throw std::runtime_error("no program to launch");

	Fd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
	if (!null)
		fail("cannot open /dev/null");
	// A pipe for each standard descriptor not given.
	std::optional<Pipe> in, out, err;
	if (launch.pipe_in)
		in.emplace();
	if (launch.out < 0)
		out.emplace();
	if (launch.err < 0)
		err.emplace();
	// For standard input pipe_in wins over a given descriptor, and /dev/null stands in when there
	// is neither.
	std::vector<Wire> wires = {{in                              ? in->read.get()
						   : launch.in >= 0 ? launch.in
								    : null.get(),
					   STDIN_FILENO},
		{out ? out->write.get() : launch.out, STDOUT_FILENO},
		{err ? err->write.get() : launch.err, STDERR_FILENO}};
	if (launch.log_fd >= 0) {
		log_ = memory_file();
		wires.push_back({log_.get(), launch.log_fd});
	}

	pid_ = fork();
	if (pid_ < 0)
		fail("cannot fork");
	if (pid_ == 0)
		become(launch, wires, argv.data(), envp.data());
	if (in)
		in_ = std::move(in->write);
	// Only the reading end is kept. The writing end closes with the local pipe when the
	// constructor returns; left open here, it would keep the stream from ever ending.
	if (out)
		out_ = std::move(out->read);
	if (err)
		err_ = std::move(err->read);
}

std::string Process::log() const
{
	return log_ ? contents_of(log_.get()) : "";
}

int Process::wait()
{
	while (!reaped_) {
		pid_t got = waitpid(pid_, &status_, 0);
		// Any failure but an interruption leaves the loop, with status_ as it was, since waiting
		// again could go on forever.
		if (got == pid_)
			reaped_ = true;
		else if (got < 0 && errno != EINTR)
			break;
	}
	return status_;
}

bool Process::wait_until(Clock::time_point deadline)
{
	// The child is looked at before the clock, so one that has already ended counts even when the
	// deadline has passed.
	while (running()) {
		if (Clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(2ms);
	}
	return true;
}

bool Process::running()
{
	if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_)
		reaped_ = true;
	return !reaped_;
}

void Process::stop()
{
	// The test of pid_ matters as well: kill with -1 would signal every process the test may
	// reach.
	if (!reaped_ && pid_ > 0) {
		kill(pid_, SIGKILL);
		wait();
	}
}

bool read_one(int fd, std::string &text, Clock::time_point deadline)
{
	return readable(fd, deadline) && read_some(fd, text, 1) == 1;
}

bool read_line(int fd, std::string &text, Clock::time_point deadline)
{
	return read_until(fd, text, deadline,
		[](const std::string &t) { return t.ends_with("\n"); });
}

bool read_bytes(int fd, std::string &text, std::size_t count, Clock::time_point deadline)
{
	while (text.size() < count) {
		// Asking only for the missing bytes leaves whatever follows them in the stream for the
		// next reader.
		if (!readable(fd, deadline) || read_some(fd, text, count - text.size()) <= 0)
			return false;
	}
	return true;
}

void read_for(int fd, std::string &text, std::chrono::milliseconds span)
{
	read_until(fd, text, Clock::now() + span, [](const std::string &) { return false; });
}

bool read_all(const std::vector<std::pair<int, std::string *>> &streams, Clock::time_point deadline)
{
	std::vector<pollfd> open;
	std::vector<std::string *> into;
	for (auto [fd, text] : streams) {
		if (fd >= 0) {
			open.push_back({fd, POLLIN, 0});
			into.push_back(text);
		}
	}
	while (!open.empty()) {
		auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
		if (left <= 0ms)
			return false;
		// Neither a timeout nor an interruption ends the loop here; the check of the time left
		// decides.
		if (poll(open.data(), open.size(), static_cast<int>(left.count())) <= 0)
			continue;
		// Runs backwards, so that erasing an entry does not shift those still to be visited. Both
		// vectors are erased at the same index to keep each descriptor with its text.
		for (std::size_t i = open.size(); i-- > 0;) {
			if (open[i].revents != 0 && read_some(open[i].fd, *into[i], 4096) <= 0) {
				open.erase(open.begin() + static_cast<long>(i));
				into.erase(into.begin() + static_cast<long>(i));
			}
		}
	}
	return true;
}

std::string describe(int status)
{
	if (WIFEXITED(status))
		return "exit " + std::to_string(WEXITSTATUS(status));
	if (WIFSIGNALED(status))
		return std::string("killed by ") + strsignal(WTERMSIG(status));
	return "status " + std::to_string(status);
}

Finished finish(Process &process, Clock::time_point deadline)
{
	Finished done;
	// The outputs are drained before the wait, and both together: a child blocked on a full pipe
	// would never end.
	bool ended = read_all({{process.out(), &done.out}, {process.err(), &done.err}}, deadline)
		&& process.wait_until(deadline);
	done.status = ended ? describe(process.status()) : "still running";
	// Stopping first means the child can add nothing more while its log is read.
	process.stop();
	done.log = process.log();
	return done;
}

Finished run(const Launch &launch, Clock::time_point deadline)
{
	Process process(launch);
	process.close_in();
	return finish(process, deadline);
}

}  // namespace kiv_test
