#include "progress.hpp"

#include <unistd.h>

#include "wording.hpp"

namespace client {

namespace {

constexpr Clock::duration progress_after = 1s;
constexpr Clock::duration progress_every = 100ms;
constexpr const char *erase_line = "\r\033[K";

double seconds(Clock::duration d)
{
	return std::chrono::duration<double>(d).count();
}

}  // namespace

Progress::Progress(std::size_t length, int bits)
    : length_(length), bits_(bits), terminal_(isatty(STDERR_FILENO) != 0),
      enabled_(terminal_ && isatty(STDOUT_FILENO) == 0)
{
}

void Progress::waiting(pid_t holder, bool stopped)
{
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

void Progress::notice(std::string_view words)
{
	drevla::Line line;
	if (!enabled_) {
		if (terminal_)
			line << line_start();
		(said(line) << words).write_line(STDERR_FILENO);
		return;
	}
	shown_ = true;
	(said(line << "\r") << words << "\033[K").write_to(STDERR_FILENO);
}

// A bit takes plain_pace with the plain protocol.
void Progress::announce(pid_t server, bool plain)
{
	start_ = last_ = Clock::now();
	if (!terminal_)
		return;
	drevla::Line line;
	if (plain) {
		auto a_byte = std::chrono::duration_cast<std::chrono::seconds>(plain_pace * bits_);
		sending_plain(line, length_, server, a_byte.count());
	} else {
		sending(line, length_, server);
	}
	line.write_line(STDERR_FILENO);
}

void Progress::update(std::size_t sent)
{
	auto now = Clock::now();
	if (!enabled_ || now - start_ < progress_after || now - last_ < progress_every)
		return;
	shown_ = true;
	last_ = now;
	drevla::Line line;
	line << "\r";
	progress(line, sent, length_, sent / seconds(now - start_));
	(line << "\033[K").write_to(STDERR_FILENO);
}

void Progress::done(std::size_t sent)
{
	if (!shown_)
		return;
	drevla::Line line;
	line << "\r";
	summary(line, sent, seconds(Clock::now() - start_));
	(line << "\033[K").write_line(STDERR_FILENO);
}

void Progress::erase()
{
	if (shown_)
		(drevla::Line() << erase_line).write_to(STDERR_FILENO);
}

void Progress::end_line()
{
	if (shown_)
		(drevla::Line() << "").write_line(STDERR_FILENO);
}

const char *Progress::line_start() const
{
	if (!terminal_)
		return nullptr;
	return enabled_ ? erase_line : "\n";
}

}  // namespace client
