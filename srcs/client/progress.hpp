// What the client shows on standard error when that is a terminal: whom it
// waits for while another client holds the server, the announcement of the
// pace before the first bit, and, when the trace goes elsewhere, the
// progress of a transfer longer than a second with one summary line at the
// end.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

#include "pace.hpp"

namespace client {

class Progress {
public:
	Progress(std::size_t length, int bits);

	// While the server serves another client: which, once for each, and
	// once more when it is stopped.
	void waiting(pid_t holder, bool stopped);
	// A line of words, on a terminal only.
	void on_terminal(std::string_view words);
	// A line of words: on a terminal as the progress line (or, where the
	// trace shares it, a line of its own); elsewhere one line.
	void notice(std::string_view words);
	// Once the server is this client's: how many bytes, to whom, at which
	// pace (plain: the plain protocol's); the transfer's time counts from
	// here.
	void announce(pid_t server, bool plain);
	// After each byte: sent of length, rate and time left, at most ten times
	// a second, once the transfer has taken progress_after.
	void update(std::size_t sent);
	// After the last byte: the summary, where progress was shown.
	void done(std::size_t sent);
	// Before a line of another kind: the progress line erased, or ended.
	void erase();
	void end_line();

	// Null off a terminal; otherwise what a line written by a handler at any
	// moment must begin with to show whole: the progress line erased, or
	// the trace's line ended where the trace shares the terminal.
	const char *line_start() const;

private:
	std::size_t length_;
	int bits_;
	bool terminal_;  // standard error is one
	bool enabled_;   // the progress is shown: on the terminal, the trace elsewhere
	bool shown_ = false;
	pid_t waiting_for_ = -1;       // the holder last named
	bool holder_stopped_ = false;  // and whether it was named stopped
	Clock::time_point start_ = Clock::now();
	Clock::time_point last_ = start_;
};

}  // namespace client
