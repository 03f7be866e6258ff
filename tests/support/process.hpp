// The programs under test as real processes: launching one in a session of
// its own with its descriptors where a test wants them, reading what it
// writes until something appears, and its exit status.
#pragma once

#include <chrono>
#include <csignal>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kiv_test {

using Clock = std::chrono::steady_clock;

// A descriptor owned by its holder: closed on destruction.
class Fd {
public:
	Fd() = default;
	explicit Fd(int fd) : fd_(fd) {}
	Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
	Fd &operator=(Fd &&other) noexcept;
	~Fd() { reset(); }
	Fd(const Fd &) = delete;
	Fd &operator=(const Fd &) = delete;

	int get() const { return fd_; }
	explicit operator bool() const { return fd_ >= 0; }
	void reset(int fd = -1);

private:
	int fd_ = -1;
};

// A pipe whose ends the test holds, both closed on exec: the writing end for
// a child to be given, the reading end to close when the test wants the
// child's writes to fail.  Throws std::runtime_error when it cannot be made.
struct Pipe {
	Pipe();
	Fd read, write;
};

// The signals blocked in the calling thread while this lives; the mask as it
// was comes back at the end, also when an assertion leaves the test early.
class BlockedSignals {
public:
	explicit BlockedSignals(std::initializer_list<int> signals);
	~BlockedSignals();
	BlockedSignals(const BlockedSignals &) = delete;
	BlockedSignals &operator=(const BlockedSignals &) = delete;

	// The signals blocked, for sigtimedwait.
	const sigset_t &set() const { return set_; }

private:
	sigset_t set_;
	sigset_t saved_;
};

// A memory file holding contents, its offset at the start: an input that
// never blocks, or (empty) an output read back with contents_of.
Fd memory_file(const std::string &contents = "");
// Everything a file holds, from its start.
std::string contents_of(int fd);

// A directory of the test's own under /tmp, removed with all it holds at the
// end.
class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const { return path_; }
	// The path of name in the directory, a file holding contents.
	std::string file(const std::string &name, const std::string &contents) const;

private:
	std::string path_;
};

// What a child is started with.  Each standard descriptor is a pipe to the
// test unless a descriptor is given for it.
struct Launch {
	std::vector<std::string> argv;  // argv[0] is the program's path
	std::vector<std::string> env;   // put in front of the test's environment
	int in = -1;                    // standard input; /dev/null when -1
	bool pipe_in = false;           // standard input a pipe, written through Process::in()
	int out = -1;                   // standard output; a pipe when -1
	int err = -1;                   // standard error; a pipe when -1
	int log_fd = -1;  // one more descriptor (3 or more) of the child: a memory file, which
	                  // never fills, so a child that logs much never waits for the test
	std::vector<int> ignored;  // signals the child starts with ignored; all others default
	uid_t user = 0;            // not 0: run as this user and the group of that number, with no
	                           // other group (exit status 126 if that cannot be done)
};

// A child in a session of its own, with no signal blocked; killed (SIGKILL,
// by its pid) and reaped on destruction unless it was reaped before, also
// when an assertion leaves the test early.  Throws std::runtime_error when it
// cannot be started; a program that cannot be executed exits with 127.
class Process {
public:
	explicit Process(const Launch &launch);
	~Process() { stop(); }
	Process(const Process &) = delete;
	Process &operator=(const Process &) = delete;

	pid_t pid() const { return pid_; }
	// The test's ends of the pipes, -1 where the launch gave a descriptor.
	int in() const { return in_.get(); }
	int out() const { return out_.get(); }
	int err() const { return err_.get(); }
	// What the child has logged so far; "" without a log.
	std::string log() const;
	void close_in() { in_.reset(); }

	// Blocks until the child ends; its wait status.
	int wait();
	// True when the child has ended by the deadline (its status in status()).
	bool wait_until(Clock::time_point deadline);
	bool running();
	int status() const { return status_; }
	// Kills the child by its pid, if it still runs, and reaps it.
	void stop();

private:
	pid_t pid_ = -1;
	bool reaped_ = false;
	int status_ = 0;
	Fd in_, out_, err_, log_;
};

// Reads from fd into text until done(text) holds, the stream ends or the
// deadline passes; true when done(text) holds.  Reads one byte at a time, so
// that nothing after the point done() waits for is taken.
template <typename Done>
bool read_until(int fd, std::string &text, Clock::time_point deadline, Done done);

// Reads fd until text holds at least count bytes; false at the end of the
// stream or the deadline.
bool read_bytes(int fd, std::string &text, std::size_t count, Clock::time_point deadline);
// Reads fd until text ends with a newline; false at the end of the stream or
// the deadline.
bool read_line(int fd, std::string &text, Clock::time_point deadline);
// Everything fd gives within the next span.
void read_for(int fd, std::string &text, std::chrono::milliseconds span);
// Reads every listed descriptor (those of -1 are skipped) to its end; false
// at the deadline.
bool read_all(const std::vector<std::pair<int, std::string *>> &streams,
	Clock::time_point deadline);

// A wait status as a test reads it: "exit 0", "killed by Terminated".
std::string describe(int status);

// A child run to its end: its pipes read to their ends, its log whole, its
// status described.
struct Finished {
	std::string status;  // as describe() gives it, or "still running" at the deadline
	std::string out;
	std::string err;
	std::string log;
};
Finished finish(Process &process, Clock::time_point deadline);
Finished run(const Launch &launch, Clock::time_point deadline);

// ---- implementation of the template

// Appends one byte of fd to text; false at the end of the stream or the deadline.
bool read_one(int fd, std::string &text, Clock::time_point deadline);

template <typename Done>
bool read_until(int fd, std::string &text, Clock::time_point deadline, Done done)
{
	while (!done(text)) {
		if (!read_one(fd, text, deadline))
			return done(text);
	}
	return true;
}

}  // namespace kiv_test
