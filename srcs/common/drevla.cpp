// The name a program goes by, held here once for the reporter, the usage
// lines, the help and --version alike.
#include <algorithm>
#include <optional>

#include "drevla.h"

namespace drevla {

namespace {

// Written once by name_program before any handler is installed, read by
// handlers: plain arrays, no allocation.  A name longer than a file name
// can be is cut.
char name_buffer[NAME_MAX + 1];
char own_buffer[NAME_MAX + 1];

void keep(std::string_view name, char (&buffer)[NAME_MAX + 1])
{
	std::size_t n = name.copy(buffer, sizeof buffer - 1);
	buffer[n] = '\0';
}

constexpr std::string_view programs[] = {"client", "server", "decode"};

// "kiv-" of "kiv-client": what this program's name holds before its own,
// when it holds it at its end after a dash.
std::optional<std::string_view> family_prefix()
{
	std::string_view name = program_name(), own = own_buffer;
	if (name.size() <= own.size() + 1 || !name.ends_with(own)
		|| name[name.size() - own.size() - 1] != '-')
		return std::nullopt;
	return name.substr(0, name.size() - own.size());
}

// The name program gives itself in its lines, as this one is named.
std::string line_name(std::string_view program)
{
	if (program == own_buffer)
		return program_name();
	std::optional<std::string_view> prefix = family_prefix();
	return std::string(prefix ? *prefix : "") + std::string(program);
}

}  // namespace

void name_program(const char *argv0, const char *own)
{
	std::string_view path = argv0 != nullptr ? argv0 : "";
	std::string_view last = path.substr(path.find_last_of('/') + 1);
	keep(last.empty() ? own : last, name_buffer);
	keep(own, own_buffer);
}

const char *program_name()
{
	return name_buffer;
}

std::string command_name(std::string_view program)
{
	std::string_view name = program_name();
	if (name == own_buffer)
		return "./" + std::string(program);
	if (program == own_buffer || family_prefix())
		return line_name(program);
	return "./" + std::string(program);
}

std::string named(std::string_view text)
{
	std::string out;
	for (std::size_t at = 0; at < text.size();) {
		std::size_t open = std::min(text.find('{', at), text.size());
		out.append(text, at, open - at);
		at = open;
		if (open == text.size())
			break;
		std::size_t close = text.find('}', open);
		std::string_view mark = text.substr(open + 1, close - open - 1);
		bool command = mark.starts_with("./");
		std::string_view program = command ? mark.substr(2) : mark;
		bool known = close != std::string_view::npos
			&& std::find(std::begin(programs), std::end(programs), program)
				!= std::end(programs);
		if (!known) {
			out += '{';
			at = open + 1;
			continue;
		}
		out += command ? command_name(program) : line_name(program);
		at = close + 1;
	}
	return out;
}

}  // namespace drevla
