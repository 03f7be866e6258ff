#include "arguments.hpp"

#include <algorithm>
#include <getopt.h>

#include "drevla.h"

namespace drevla {

namespace {

constexpr int version_key = 256;  // --version has no short form
constexpr std::string_view help_item = "-h, --help";
constexpr std::string_view version_item = "    --version";
constexpr std::size_t help_width = 76;

// getopt_long's tables for the program's options and the three common ones.
// ':' first: a missing value is told apart from an unknown option.
struct Tables {
	std::string letters = "+:h";
	std::vector<option> longs;

	explicit Tables(const Syntax &syntax)
	{
		for (const Option &o : syntax.options) {
			letters += o.letter;
			if (o.value != nullptr)
				letters += ':';
			longs.push_back(
				{o.name, o.value != nullptr ? required_argument : no_argument,
					nullptr, o.letter});
		}
		longs.push_back({"help", no_argument, nullptr, 'h'});
		longs.push_back({"version", no_argument, nullptr, version_key});
		longs.push_back({nullptr, 0, nullptr, 0});
	}
};

// What getopt_long refused.  Key ':' is an option without its value.
// Otherwise optopt is 0 for a long option it did not know, the option's own
// key for a long option given a value, and the short option it did not know
// for any other key.  A long option is the argument before optind; a short
// one may stand inside a group (-8x), where only its letter is named.
std::string refused(const Syntax &syntax, char **av, int key)
{
	std::string_view given = av[optind - 1];
	std::string letter{'-', static_cast<char>(optopt)};
	if (key == ':')
		return "option " + quoted(given.starts_with("--") ? given : letter)
			+ " needs a value";
	bool known = optopt == 'h' || optopt == version_key;
	for (const Option &o : syntax.options)
		known = known || optopt == o.letter;
	if (known)
		return "option " + quoted(given) + " takes no value";
	return "unrecognized option " + quoted(optopt == 0 ? given : letter);
}

// The term of an option in the help's list: "-f, --file=FILE".
std::string item(const Option &o)
{
	std::string term = std::string{'-', o.letter} + ", --" + o.name;
	return o.value != nullptr ? term + "=" + o.value : term;
}

// "  term  text", the text wrapped at help_width with its later lines
// under its first.
std::string listed(std::string_view term, std::string_view text, std::size_t column)
{
	std::string out = "  " + std::string(term);
	out.append(column - out.size(), ' ');
	std::size_t line = 0;  // where the last line of out begins
	for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
		end = std::min(text.find(' ', at), text.size());
		std::size_t length = end - at;
		if (at != 0 && out.size() - line + 1 + length > help_width) {
			line = out.size() + 1;
			out += '\n' + std::string(column, ' ');
		} else if (at != 0) {
			out += ' ';
		}
		out.append(text, at, length);
	}
	return out + "\n";
}

std::string options_section(const Syntax &syntax)
{
	std::size_t widest = std::max(help_item.size(), version_item.size());
	for (const Option &o : syntax.options)
		widest = std::max(widest, item(o).size());
	std::size_t column = 2 + widest + 2;
	std::string out = "Options:\n";
	for (const Option &o : syntax.options)
		out += listed(item(o), named(o.help), column);
	out += listed(help_item, "show this help and exit", column);
	return out + listed(version_item, "show the version and exit", column);
}

// " [-p8q]": the options that take no value, which any usage line allows
// (those used alone have lines of their own).
std::string flags(const Syntax &syntax)
{
	std::string letters;
	for (const Option &o : syntax.options) {
		if (o.value == nullptr && !o.alone)
			letters += o.letter;
	}
	return letters.empty() ? "" : " [-" + letters + "]";
}

}  // namespace

std::string usage_text(const Syntax &syntax)
{
	std::string start = "usage: " + command_name(syntax.name);
	std::string out;
	for (const char *operands : syntax.operands)
		out += start + flags(syntax) + (*operands != '\0' ? " " : "") + operands + "\n";
	for (const Option &o : syntax.options) {
		if (o.alone)
			out += start + " -" + o.letter + " | --" + o.name + "\n";
	}
	return out + start + " -h | --help | --version\n";
}

std::string help_text(const Syntax &syntax)
{
	return usage_text(syntax) + named(syntax.about) + "\n" + options_section(syntax)
		+ "\nExit status:\n" + named(syntax.exit_status) + "\nFull documentation: man kiv-"
		+ syntax.name + "\n";
}

Arguments parse(const Syntax &syntax, int ac, char **av)
{
	name_program(ac > 0 ? av[0] : nullptr, syntax.name);
	Tables tables(syntax);
	Arguments arguments;
	optind = 0;  // glibc: start afresh
	opterr = 0;
	for (int key;
		(key = getopt_long(ac, av, tables.letters.c_str(), tables.longs.data(), nullptr))
		!= -1;) {
		if (key == 'h' || key == version_key) {
			arguments.asked = key == 'h' ? Asked::help : Asked::version;
			return arguments;
		}
		if (key == '?' || key == ':') {
			arguments.asked = Asked::usage;
			arguments.error = refused(syntax, av, key);
			return arguments;
		}
		arguments.options.push_back({static_cast<char>(key), optarg});
	}
	arguments.operands = {av + optind, static_cast<std::size_t>(std::max(ac - optind, 0))};
	return arguments;
}

int answer(const Syntax &syntax, const Arguments &arguments)
{
	if (arguments.asked == Asked::help)
		return print_help(syntax);
	if (arguments.asked == Asked::version)
		return print_version();
	return refuse(syntax, arguments.error);
}

int print_help(const Syntax &syntax)
{
	return print(help_text(syntax), exit_ok);
}

int print_version()
{
	return print(std::string(program_name()) + " (libkiv) " KIV_VERSION "\n", exit_ok);
}

int refuse(const Syntax &syntax, std::string_view why)
{
	report(why);
	(Line() << usage_text(syntax)).write_to(STDERR_FILENO);
	return exit_usage;
}

}  // namespace drevla
