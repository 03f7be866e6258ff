/*
 * Writes the client's status lines to standard error and redraws one progress line in place there.
 * The constructor fixes what the terminal allows; announce then restarts the clock that update and
 * done measure against. Lines redrawn in place go through draw, which records their length and
 * that something was shown; done, erase and end_line do nothing until then. on_terminal is silent
 * off a terminal, while notice still writes its line there.
 */
#include "progress.hpp"

#include <cstdlib>
#include <unistd.h>

#include "wording.hpp"

namespace client {

namespace {

constexpr Clock::duration progress_every = 100ms;
constexpr const char *erase_line = "\r\033[K";
constexpr const char *clear_to_end = "\033[K";

double seconds(Clock::duration d)
{
	return std::chrono::duration<double>(d).count();
}

bool takes_escapes()
{
	const char *term = std::getenv("TERM");
	return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

// Blanks up to width, over what a longer line drawn before left.
void blank_to(drevla::Line &line, std::size_t width)
{
	for (std::size_t i = line.size(); i < width; i++)
		line << ' ';
}

}  // namespace

void tell_waiting_for_writer(std::string_view name)
{
	if (isatty(STDERR_FILENO) == 0)
		return;
	drevla::Line line;
	waiting_for_writer(line, name).write_line(STDERR_FILENO);
}

Progress::Progress(std::size_t length, int width, bool traced)
    : length_(length), width_(width), terminal_(isatty(STDERR_FILENO) != 0),
      escapes_(terminal_ && takes_escapes()),
      enabled_(terminal_ && !(traced && isatty(STDOUT_FILENO) != 0))
{
}

void Progress::waiting(pid_t holder, bool stopped)
{
	// waiting_for_ starts at -1, so a first holder of 0 is still told.
	if (!terminal_ || (holder == waiting_for_ && stopped == holder_stopped_))
		return;
	waiting_for_ = holder;
	holder_stopped_ = stopped;
	drevla::Line line;
	waiting_for(line, holder, stopped).write_line(STDERR_FILENO);
}

void Progress::on_terminal(std::string_view words)
{
	if (!terminal_)
		return;
	drevla::Line line;
	(said(line) << words).write_line(STDERR_FILENO);
}

// A bit takes plain_pace with the plain protocol.
void Progress::announce(pid_t server, bool plain)
{
	start_ = last_ = Clock::now();
	if (!terminal_)
		return;
	drevla::Line line;
	if (plain) {
		// With plain_pace at 1s and a width of 8, a byte takes 8 s.
		auto a_byte = std::chrono::duration_cast<std::chrono::seconds>(plain_pace * width_);
		sending_plain(line, length_, server, a_byte.count());
	} else {
		sending(line, length_, server);
	}
	line.write_line(STDERR_FILENO);
}

void Progress::update(std::size_t sent)
{
	auto now = Clock::now();
	// Past this check at least progress_after has gone by, so with that above zero the rate below
	// never divides by zero.
	if (!enabled_ || now - start_ < progress_after || now - last_ < progress_every)
		return;
	last_ = now;
	drevla::Line line;
	progress(line << "\r", sent, length_, sent / seconds(now - start_));
	draw(line, false);
}

void Progress::done(std::size_t sent)
{
	if (!shown_)
		return;
	drevla::Line line;
	summary(line << "\r", sent, seconds(Clock::now() - start_));
	draw(line, true);
}

// line: the progress line from its start, drawn over the one before; with
// last, the line's end too.
void Progress::draw(drevla::Line &line, bool last)
{
	// Taken before the blanks are added, so drawn_ is the text's own length and padding does not
	// pile up from one draw to the next.
	std::size_t drawn = line.size();
	if (escapes_)
		line << clear_to_end;
	else
		blank_to(line, drawn_);
	drawn_ = drawn;
	shown_ = true;
	if (last)
		line.write_line(STDERR_FILENO);
	else
		line.write_to(STDERR_FILENO);
}

void Progress::erase()
{
	if (!shown_)
		return;
	drevla::Line line;
	if (escapes_) {
		line << erase_line;
	} else {
		line << "\r";
		// drawn_ counts the leading carriage return, and so does this line: 41 drawn gives 40
		// blanks.
		blank_to(line, drawn_);
		line << "\r";
	}
	line.write_to(STDERR_FILENO);
}

void Progress::end_line()
{
	if (shown_)
		(drevla::Line() << "").write_line(STDERR_FILENO);
}

void Progress::notice(std::string_view words)
{
	drevla::Line line;
	if (enabled_) {
		said(line << "\r") << words;
		draw(line, false);
		return;
	}
	// Here enabled_ is false, so on a terminal line_start gives a newline, which ends the trace's
	// digits.
	if (terminal_)
		line << line_start();
	(said(line) << words).write_line(STDERR_FILENO);
}

const char *Progress::line_start() const
{
	if (!terminal_)
		return nullptr;
	return enabled_ && escapes_ ? erase_line : "\n";
}

}  // namespace client
