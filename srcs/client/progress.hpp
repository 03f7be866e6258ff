// What the client shows on standard error when that is a terminal: whom it
// waits for while another client holds the server, the announcement of the
// pace before the first bit, and, when the trace does not share the
// terminal (it goes elsewhere, or there is none), the progress of a
// transfer longer than a second with one summary line at the end.  A
// terminal whose TERM is dumb or unset gets no escape sequence: the
// progress line is redrawn with a carriage return and blanks.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

#include "drevla.h"
#include "pace.hpp"

namespace client {

// Before the message is read, on a terminal: its FIFO waits for a writer.
void tell_waiting_for_writer(std::string_view name);

class Progress {
public:
	// traced: the trace is written (not quiet).
	Progress(std::size_t length, int width, bool traced);

	// While the server serves another client: which, once for each, and
	// once more when it is stopped.
	void waiting(pid_t holder, bool stopped);
	// A line of words, on a terminal only.
	void on_terminal(std::string_view words);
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
	// A line of words while the transfer goes on: where the progress is
	// shown, in its place until the next update; where the trace shares the
	// terminal, a line of its own; elsewhere one line.
	void notice(std::string_view words);

	// Null off a terminal; otherwise what a line written by a handler at any
	// moment must begin with to show whole: the progress line erased, or
	// the line ended (the trace's, or the progress line of a terminal that
	// takes no escape sequence).
	const char *line_start() const;

private:
	void draw(drevla::Line &line, bool last);

	std::size_t length_;
	int width_;
	bool terminal_;  // standard error is one
	bool escapes_;   // and it takes escape sequences (TERM is set and not dumb)
	bool enabled_;   // the progress is shown: on the terminal, the trace elsewhere
	bool shown_ = false;
	std::size_t drawn_ = 0;        // the length of the progress line drawn last
	pid_t waiting_for_ = -1;       // the holder last named
	bool holder_stopped_ = false;  // and whether it was named stopped
	Clock::time_point start_ = Clock::now();
	Clock::time_point last_ = start_;
};

}  // namespace client
