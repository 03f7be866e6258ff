#include "progress.hpp"

#include <cmath>
#include <unistd.h>

#include "drevla.h"

namespace client {

namespace {

constexpr Clock::duration progress_after = 1s;
constexpr Clock::duration progress_every = 100ms;
constexpr const char *erase_line = "\r\033[K";

double seconds(Clock::duration d)
{
	return std::chrono::duration<double>(d).count();
}

// x with one decimal.
void tenths(drevla::Line &line, double x)
{
	long t = std::lround(x * 10);
	line << t / 10 << "." << t % 10;
}

void rate(drevla::Line &line, double bytes_a_second)
{
	if (bytes_a_second < 10)
		tenths(line, bytes_a_second);
	else
		line << std::lround(bytes_a_second);
	line << " bytes/s";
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
	line << "client: waiting: ";
	if (holder > 0)
		line << "process " << holder;
	else
		line << "another client";
	line << (stopped ? " holds this server and is stopped" : " is sending to this server");
	line.write_line(STDERR_FILENO);
}

void Progress::on_terminal(std::string_view line)
{
	if (terminal_)
		(drevla::Line() << "client: " << line).write_line(STDERR_FILENO);
}

void Progress::notice(std::string_view line)
{
	if (!enabled_) {
		drevla::Line text;
		if (terminal_)
			text << line_start();
		(text << "client: " << line).write_line(STDERR_FILENO);
		return;
	}
	shown_ = true;
	(drevla::Line() << "\rclient: " << line << "\033[K").write_to(STDERR_FILENO);
}

// A bit takes plain_pace with the plain protocol.
void Progress::announce(const Link &link)
{
	start_ = last_ = Clock::now();
	if (!terminal_)
		return;
	drevla::Line line;
	line << "client: sending " << drevla::Counted{length_, "byte"} << " to process "
	     << link.server();
	if (!link.plain()) {
		line << ": it answers every bit, so each goes as soon as the one before has "
			"arrived";
	} else {
		auto whole = std::chrono::duration_cast<std::chrono::seconds>(plain_pace * bits_);
		line << ", " << whole.count() * length_ << " s (" << whole.count() << " s a byte)";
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
	double per_second = sent / seconds(now - start_);
	drevla::Line line;
	line << "\rclient: " << sent << " of " << drevla::Counted{length_, "byte"} << ", ";
	rate(line, per_second);
	line << ", ";
	tenths(line, per_second > 0 ? (length_ - sent) / per_second : 0);
	(line << " s left\033[K").write_to(STDERR_FILENO);
}

void Progress::done(std::size_t sent)
{
	if (!shown_)
		return;
	auto took = Clock::now() - start_;
	drevla::Line line;
	line << "\rclient: sent " << drevla::Counted{sent, "byte"} << " in ";
	tenths(line, seconds(took));
	line << " s, ";
	rate(line, sent / seconds(took));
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
