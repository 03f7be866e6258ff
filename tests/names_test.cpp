// Servers found by a name: the rule of a name, the judgement of the
// directory, the entry's text, as tables of the pure functions; then the
// life of an entry, a stale entry and the directory with the programs as
// processes.  Every case has a directory of its own for XDG_RUNTIME_DIR and
// for the fallback's base, so that no test touches the user's own.
#include <gtest/gtest.h>

#include "programs.hpp"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "names.hpp"
#include "process_facts.hpp"

namespace {

using namespace kiv_test;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- pure parts

struct NameCase {
	std::string name;
	bool valid;
};

TEST(Names, TheRule)
{
	const NameCase cases[] = {
		{"inbox", true},
		{"a", true},
		{"Inbox-2.old_one", true},
		{"9", true},
		{"a..b", true},
		{"x.", true},
		{std::string(64, 'n'), true},
		{"", false},
		{".", false},
		{"..", false},
		{".hidden", false},
		{"../x", false},
		{"a/b", false},
		{"/abs", false},
		{"sp ace", false},
		{"tab\t", false},
		{"nl\n", false},
		{"esc\x1b[2J", false},
		{std::string("nul\0x", 5), false},
		{"caf\xc3\xa9", false},
		{"a*", false},
		{"a:b", false},
		{std::string(65, 'n'), false},
	};
	for (const NameCase &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.name));
		EXPECT_EQ(names::is_valid(c.name), c.valid);
	}
}

struct StatCase {
	const char *name;
	mode_t mode;  // type and permissions
	uid_t owner;
	names::Unsafe expected;
};

TEST(Names, TheDirectoryJudged)
{
	constexpr uid_t me = 1000;
	const StatCase cases[] = {
		{"own, 0700", S_IFDIR | 0700, me, names::Unsafe::none},
		{"own, 0500", S_IFDIR | 0500, me, names::Unsafe::none},
		{"group may read", S_IFDIR | 0740, me, names::Unsafe::open_to_others},
		{"others may enter", S_IFDIR | 0701, me, names::Unsafe::open_to_others},
		{"0777", S_IFDIR | 0777, me, names::Unsafe::open_to_others},
		{"another owner", S_IFDIR | 0700, me + 1, names::Unsafe::other_owner},
		{"root's", S_IFDIR | 0700, 0, names::Unsafe::other_owner},
		{"a link", S_IFLNK | 0777, me, names::Unsafe::link},
		{"a file", S_IFREG | 0600, me, names::Unsafe::not_directory},
	};
	for (const StatCase &c : cases) {
		SCOPED_TRACE(c.name);
		struct stat st {};
		st.st_mode = c.mode;
		st.st_uid = c.owner;
		EXPECT_EQ(names::judge_directory(st, me), c.expected);
	}
}

struct EntryCase {
	const char *text;
	std::optional<names::Entry> expected;
};

TEST(Names, TheEntryRead)
{
	const EntryCase cases[] = {
		{"4242 123456\n", names::Entry{4242, 123456}},
		{"1 0\n", names::Entry{1, 0}},
		{"2147483647 18446744073709551615\n",
			names::Entry{2147483647, 18446744073709551615ull}},
		{"2147483648 1\n", std::nullopt},
		{"0 5\n", std::nullopt},
		{"-1 5\n", std::nullopt},
		{"4242 18446744073709551616\n", std::nullopt},
		{"4242 123456", std::nullopt},
		{"4242\n", std::nullopt},
		{"4242  123456\n", std::nullopt},
		{"4242 12x\n", std::nullopt},
		{" 4242 1\n", std::nullopt},
		{"4242 1\n\n", std::nullopt},
		{"", std::nullopt},
	};
	for (const EntryCase &c : cases) {
		SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
		std::optional<names::Entry> entry = names::parse_entry(c.text);
		ASSERT_EQ(entry.has_value(), c.expected.has_value());
		if (entry) {
			EXPECT_EQ(entry->pid, c.expected->pid);
			EXPECT_EQ(entry->start, c.expected->start);
			EXPECT_EQ(names::entry_text(*entry), c.text);
		}
	}
}

struct DecimalCase {
	const char *text;
	unsigned long long limit;
	std::optional<unsigned long long> value;
};

// The one reader of decimal numbers, for the entries and for /proc: digits
// only, and never past its limit, which a long or an int must hold.
TEST(Names, TheNumbersRead)
{
	const DecimalCase cases[] = {
		{"0", ULLONG_MAX, 0},
		{"42", 100, 42},
		{"100", 100, 100},
		{"101", 100, std::nullopt},
		{"7", 5, std::nullopt},
		{"2147483647", INT_MAX, 2147483647},
		{"2147483648", INT_MAX, std::nullopt},
		{"9223372036854775807", LONG_MAX, 9223372036854775807ull},
		{"9223372036854775808", LONG_MAX, std::nullopt},
		{"99999999999999999999", LONG_MAX, std::nullopt},
		{"18446744073709551615", ULLONG_MAX, 18446744073709551615ull},
		{"18446744073709551616", ULLONG_MAX, std::nullopt},
		{"", ULLONG_MAX, std::nullopt},
		{"-1", ULLONG_MAX, std::nullopt},
		{"4a", ULLONG_MAX, std::nullopt},
		{" 4", ULLONG_MAX, std::nullopt},
	};
	for (const DecimalCase &c : cases) {
		SCOPED_TRACE(testing::Message() << "'" << c.text << "' at most " << c.limit);
		EXPECT_EQ(drevla::decimal_of(c.text, c.limit), c.value);
	}
}

struct StatLineCase {
	const char *name;
	std::string line;
	std::optional<unsigned long long> start;
};

// Fields 3 to 21 of a real line, then the start time, then more.
const std::string fields_3_to_21 = "S 1 100 100 0 -1 4194560 120 0 0 0 0 0 0 0 20 0 1 0";

TEST(Names, TheStartTimeRead)
{
	const StatLineCase cases[] = {
		{"plain", "4242 (server) " + fields_3_to_21 + " 987654 1234 56 7\n", 987654},
		{"a command with blanks and parentheses",
			"4242 (a (b) c) " + fields_3_to_21 + " 42 1234\n", 42},
		{"a command that looks like fields",
			"4242 (1 2 3) 4) " + fields_3_to_21 + " 77 0\n", 77},
		{"the line ends with it", "4242 (x) " + fields_3_to_21 + " 5", 5},
		{"too few fields", "4242 (x) S 1 100\n", std::nullopt},
		{"no parenthesis", "4242 x " + fields_3_to_21 + " 5\n", std::nullopt},
		{"not a number", "4242 (x) " + fields_3_to_21 + " 5a 1\n", std::nullopt},
	};
	for (const StatLineCase &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(drevla::start_time_in_stat(c.line), c.start);
	}
}

// ---------------------------------------------------------------- the programs

// The environment of a case: XDG_RUNTIME_DIR (or none) and the fallback's
// base, both directories of the case's own.
class Place {
public:
	explicit Place(bool runtime = true) : runtime_(runtime) {}

	std::vector<std::string> env() const
	{
		return {"XDG_RUNTIME_DIR=" + (runtime_ ? runtime_dir_.path() : std::string()),
			"KIV_NAMES_TEST_BASE=" + base_.path()};
	}
	// Where the names are, with XDG_RUNTIME_DIR fit and without.
	std::string runtime_names() const { return runtime_dir_.path() + "/kiv"; }
	std::string fallback_names() const
	{
		return base_.path() + "/kiv-" + std::to_string(getuid());
	}
	std::string names() const { return runtime_ ? runtime_names() : fallback_names(); }
	const std::string &runtime_dir() const { return runtime_dir_.path(); }
	const std::string &base() const { return base_.path(); }

	Launch launch(const char *path, std::vector<std::string> args, pid_t only_pid = 0) const
	{
		Launch l = client_launch(path, std::move(args), only_pid);
		std::vector<std::string> env = this->env();
		l.env.insert(l.env.end(), env.begin(), env.end());
		return l;
	}
	Finished run(const char *path, std::vector<std::string> args, pid_t only_pid = 0) const
	{
		return kiv_test::run(launch(path, std::move(args), only_pid),
			Clock::now() + client_deadline);
	}
	// What client --list says.
	std::string listed() const { return run(client_path, {"--list"}).out; }

private:
	bool runtime_;
	TempDir runtime_dir_;
	TempDir base_;
};

// Nothing in either directory of the place.
void expect_nothing_made(const Place &place)
{
	EXPECT_TRUE(fs::is_empty(place.runtime_dir()));
	EXPECT_TRUE(fs::is_empty(place.base()));
}

struct RefusedName {
	const char *name;
	const char *program;
	std::vector<std::string> args;
	std::string err;  // its first line
};

// Refused on the command line, before anything is made.
TEST(NamesOnTheCommandLine, RefusedWithStatus2)
{
	const std::string rule =
		": a name is 1 to 64 letters, digits, '.', '_' or '-', not beginning with '.'\n";
	const RefusedName cases[] = {
		{"server ../x", server_path, {"--name", "../x"},
			"server: invalid name '../x'" + rule},
		{"server empty", server_path, {"--name", ""}, "server: invalid name ''" + rule},
		{"server a/b", server_path, {"-n", "a/b"}, "server: invalid name 'a/b'" + rule},
		{"server a control byte", server_path, {"--name=a\x1b"},
			"server: invalid name 'a\\x1b'" + rule},
		{"client ..", client_path, {"--to", "..", "hi"},
			"client: invalid name '..'" + rule},
		{"client a/b", client_path, {"-t", "a/b", "hi"},
			"client: invalid name 'a/b'" + rule},
		{"client a pid as well", client_path, {"--to", "inbox", "4242", "hi"},
			"client: with --to, the message is the only operand, and with -f there is "
			"none\n"},
		{"client a list of something", client_path, {"--list", "inbox"},
			"client: --list takes no operand\n"},
	};
	for (const RefusedName &c : cases) {
		SCOPED_TRACE(c.name);
		Place place;
		Finished done = place.run(c.program, c.args);
		EXPECT_EQ(done.status, "exit 2");
		EXPECT_EQ(done.err.substr(0, done.err.find('\n') + 1), c.err);
		EXPECT_EQ(done.log, "");
		expect_nothing_made(place);
	}
}

// ---------------------------------------------------------------- the life of an entry

enum class Act {
	publish,          // a server asks for the name, and holds it
	send,             // a client sends to the name, and the holder writes it
	second_refused,   // a second server asks for the name held
	end,              // the holder ends by sig
	no_server_named,  // a client sends to the name, and nothing is signalled
	output_gone,      // a server holds the name, and its output's reader goes
};

struct Step {
	const char *name;
	Act act;
	int sig = 0;
	std::string err = "";                   // {pid}: the holder's (or the last one's)
	std::vector<std::string> options = {};  // the client's, before --to
};

// One place, one name, the steps in order; after each, the listing shows
// the name and its holder's pid exactly while there is a holder.
TEST(NamesLife, PublishSendListWithdrawTakeOver)
{
	const std::string ended =
		"client: no server named inbox: its server, process {pid}, has ended\n";
	const Step steps[] = {
		{"published", Act::publish},
		{"sent by name", Act::send},
		{"a second server refused", Act::second_refused, 0,
			"server: the name inbox is held by process {pid}\n"},
		{"withdrawn at SIGTERM", Act::end, SIGTERM},
		{"no server of that name", Act::no_server_named, 0,
			"client: no server named inbox\n"},
		{"published again", Act::publish},
		{"killed", Act::end, SIGKILL},
		{"its server has ended", Act::no_server_named, 0, ended},
		{"taken over", Act::publish},
		{"sent to the new holder", Act::send},
		{"withdrawn at SIGINT", Act::end, SIGINT},
		{"published once more", Act::publish},
		{"sent by name with the plain protocol", Act::send, 0, "", {"--plain"}},
		{"withdrawn at SIGHUP", Act::end, SIGHUP},
		{"withdrawn when its output cannot be written", Act::output_gone, 0,
			"server: cannot write a digit: Broken pipe\n"},
		{"none at the end", Act::no_server_named, 0, "client: no server named inbox\n"},
	};
	Place place;
	std::optional<Server> holder;
	pid_t last = 0;
	for (const Step &step : steps) {
		SCOPED_TRACE(step.name);
		switch (step.act) {
		case Act::publish:
			holder.emplace(place.launch(server_path, {"--name", "inbox"}));
			last = holder->pid();
			break;
		case Act::send: {
			std::vector<std::string> args = step.options;
			args.insert(args.end(), {"--to", "inbox", "hello"});
			Process client(place.launch(quick_client_path, args, last));
			expect_delivered(client, *holder, "hello");
			break;
		}
		case Act::second_refused: {
			Finished done = place.run(server_path, {"--name", "inbox"});
			EXPECT_EQ(done.status, "exit 1");
			EXPECT_EQ(done.out, "");
			EXPECT_EQ(done.err, with_pid(step.err, last));
			break;
		}
		case Act::end:
			ASSERT_EQ(kill(last, step.sig), 0);
			EXPECT_EQ(describe(holder->process().wait()),
				"killed by " + std::string(strsignal(step.sig)));
			EXPECT_EQ(fs::exists(place.names() + "/inbox"), step.sig == SIGKILL);
			holder.reset();
			break;
		case Act::output_gone: {
			Pipe out;
			Launch launch = place.launch(server_path, {"--name", "inbox"});
			launch.out = out.write.get();
			Process server(launch);
			out.write.reset();
			std::string pid_line;
			ASSERT_TRUE(read_line(out.read.get(), pid_line,
				Clock::now() + server_deadline));
			EXPECT_EQ(place.listed(), "inbox " + std::to_string(server.pid()) + "\n");
			out.read.reset();
			ASSERT_EQ(kill(server.pid(), SIGUSR1), 0);
			Finished done = finish(server, Clock::now() + server_deadline);
			EXPECT_EQ(done.status, "exit 1");
			EXPECT_EQ(done.err, step.err);
			EXPECT_FALSE(fs::exists(place.names() + "/inbox"));
			last = server.pid();
			break;
		}
		case Act::no_server_named: {
			Finished done = place.run(quick_client_path, {"--to", "inbox", "hi"}, last);
			EXPECT_EQ(done.status, "exit 1");
			EXPECT_EQ(done.err, with_pid(step.err, last));
			EXPECT_EQ(done.log, "") << "signalled";
			break;
		}
		}
		EXPECT_EQ(place.listed(), holder ? "inbox " + holder->pid_text() + "\n" : "");
	}
}

// On a terminal the first line says the name; piped, it is the bare pid
// (the life above reads it so).
// A file size limit of 5 bytes cuts the entry's write short, which sets no
// errno: the line says so, and nothing of the entry is left beside its place.
TEST(NamesLife, AnEntryWrittenShortIsRefusedAndLeavesNothing)
{
	Place place;
	Launch launch = place.launch(server_path, {"--name", "inbox"});
	launch.argv.insert(launch.argv.begin(), {"/usr/bin/prlimit", "--fsize=5"});
	Finished server = kiv_test::run(launch, Clock::now() + client_deadline);
	EXPECT_EQ(server.status, "exit 1");
	EXPECT_EQ(server.err,
		"server: cannot write the name's entry in " + place.names()
			+ ": Input/output error\n");
	EXPECT_TRUE(fs::is_empty(place.names()));
}

TEST(NamesLife, TheFirstLineOnATerminalSaysTheName)
{
	Place place;
	auto [master, slave] = open_terminal();
	Launch launch = place.launch(server_path, {"--name", "inbox"});
	launch.out = slave.get();
	Process server(launch);
	slave.reset();
	std::string line;
	ASSERT_TRUE(read_line(master.get(), line, Clock::now() + server_deadline)) << line;
	EXPECT_EQ(line,
		"server " + std::to_string(server.pid()) + " (inbox): waiting for messages\n");
}

// ---------------------------------------------------------------- a stale entry

struct StaleCase {
	const char *name;
	long start_offset;  // added to the sleep's own start time in the entry
	std::string err;    // {pid}: the sleep's
	bool named;         // the entry names the sleep: it stays listed
};

// An entry whose pid is now another process of the user's: a sleep, with a
// start time other than its own, is sent nothing; with its own, it is the
// process the entry names, which the client refuses as it refuses any
// process that takes neither user signal, before any signal.
TEST(NamesStale, AnotherProcessWithThePidIsSentNothing)
{
	const StaleCase cases[] = {
		{"another start time", 1,
			"client: no server named inbox: its server, process {pid}, has ended\n",
			false},
		{"an earlier start time", -1,
			"client: no server named inbox: its server, process {pid}, has ended\n",
			false},
		{"its own start time", 0,
			"client: process {pid} does not handle SIGUSR1 and SIGUSR2; they would end "
			"it or be lost\n",
			true},
	};
	for (const StaleCase &c : cases) {
		SCOPED_TRACE(c.name);
		Place place;
		Launch sleep;
		sleep.argv = {"/bin/sleep", "60"};
		Process sleeper(sleep);
		std::optional<unsigned long long> start = drevla::start_time(sleeper.pid());
		ASSERT_TRUE(start);
		ASSERT_EQ(mkdir(place.names().c_str(), 0700), 0);
		std::ofstream(place.names() + "/inbox")
			<< names::entry_text({sleeper.pid(), *start + c.start_offset});
		Finished done =
			place.run(quick_client_path, {"--to", "inbox", "hi"}, sleeper.pid());
		EXPECT_EQ(done.status, "exit 1");
		EXPECT_EQ(done.err, with_pid(c.err, sleeper.pid()));
		expect_no_bits(done.log);
		EXPECT_EQ(done.log.find(" 23 "), std::string::npos) << done.log;
		EXPECT_TRUE(sleeper.running());
		EXPECT_EQ(place.listed(),
			c.named ? "inbox " + std::to_string(sleeper.pid()) + "\n" : "");
	}
}

// Servers started at once for a name whose server has ended: one takes it
// over, every other is refused naming that one.
TEST(NamesStale, OneOfServersStartedAtOnceTakesItOver)
{
	constexpr int servers = 8;
	Place place;
	ASSERT_EQ(mkdir(place.names().c_str(), 0700), 0);
	std::ofstream(place.names() + "/inbox") << names::entry_text({vanished_pid(), 1});
	std::vector<std::unique_ptr<Process>> started;
	for (int i = 0; i < servers; i++)
		started.push_back(
			std::make_unique<Process>(place.launch(server_path, {"-n", "inbox"})));
	std::vector<pid_t> holders;
	std::vector<std::string> refusals;
	for (auto &server : started) {
		std::string line;
		if (read_line(server->out(), line, Clock::now() + server_deadline)) {
			holders.push_back(server->pid());
			continue;
		}
		Finished done = finish(*server, Clock::now() + server_deadline);
		EXPECT_EQ(done.status, "exit 1");
		refusals.push_back(done.err);
	}
	ASSERT_EQ(holders.size(), 1u);
	for (const std::string &err : refusals)
		EXPECT_EQ(err,
			with_pid("server: the name inbox is held by process {pid}\n", holders[0]));
	EXPECT_EQ(place.listed(), "inbox " + std::to_string(holders[0]) + "\n");
}

// ---------------------------------------------------------------- the directory

enum class Where { runtime, fallback };

struct DirectoryCase {
	const char *name;
	bool runtime;  // XDG_RUNTIME_DIR set
	Where where;   // where the names are then
	// What the case makes beforehand, at the place of the names; false when
	// it cannot be made so.
	std::function<bool(const std::string &names, const Place &)> prepare;
	std::string err;  // after "{dir} is not safe for names: "; empty when the server starts
};

bool made_with(const std::string &dir, mode_t mode)
{
	return mkdir(dir.c_str(), 0700) == 0 && chmod(dir.c_str(), mode) == 0;
}

// The directory made 0700, the user's, by the server; refused by the server
// and by the client alike when it is not safe.
TEST(NamesDirectory, MadeOrRefused)
{
	const DirectoryCase cases[] = {
		{"XDG_RUNTIME_DIR set", true, Where::runtime, nullptr, ""},
		{"XDG_RUNTIME_DIR unset", false, Where::fallback, nullptr, ""},
		{"XDG_RUNTIME_DIR open to others: the fallback", true, Where::fallback,
			[](const std::string &, const Place &p) {
				return chmod(p.runtime_dir().c_str(), 0755) == 0;
			},
			""},
		{"made in advance with 0777", false, Where::fallback,
			[](const std::string &dir, const Place &) { return made_with(dir, 0777); },
			"others may enter it (mode 0777)"},
		{"made in advance with 0750 under XDG_RUNTIME_DIR", true, Where::runtime,
			[](const std::string &dir, const Place &) { return made_with(dir, 0750); },
			"others may enter it (mode 0750)"},
		{"a symbolic link to a directory of the user's", false, Where::fallback,
			[](const std::string &dir, const Place &p) {
				return symlink(p.runtime_dir().c_str(), dir.c_str()) == 0;
			},
			"it is a symbolic link"},
		{"a file", false, Where::fallback,
			[](const std::string &dir, const Place &) {
				return static_cast<bool>(std::ofstream(dir) << "x");
			},
			"it is not a directory"},
		{"another owner's", false, Where::fallback,
			[](const std::string &dir, const Place &) {
				return made_with(dir, 0700)
					&& chown(dir.c_str(), getuid() + 1, getgid()) == 0;
			},
			"it belongs to another user (uid " + std::to_string(getuid() + 1) + ")"},
	};
	for (const DirectoryCase &c : cases) {
		SCOPED_TRACE(c.name);
		Place place(c.runtime);
		std::string dir =
			c.where == Where::runtime ? place.runtime_names() : place.fallback_names();
		if (c.prepare && !c.prepare(dir, place)) {
			ADD_FAILURE() << "cannot prepare " << dir << ": " << std::strerror(errno);
			continue;
		}
		if (c.err.empty()) {
			Server server(place.launch(server_path, {"--name", "inbox"}));
			struct stat st;
			ASSERT_EQ(lstat(dir.c_str(), &st), 0) << dir;
			EXPECT_TRUE(S_ISDIR(st.st_mode));
			EXPECT_EQ(st.st_mode & 07777, 0700u);
			EXPECT_EQ(st.st_uid, getuid());
			EXPECT_TRUE(fs::exists(dir + "/inbox"));
			EXPECT_EQ(place.listed(), "inbox " + server.pid_text() + "\n");
			continue;
		}
		std::string err = dir + " is not safe for names: " + c.err + "\n";
		Finished server = place.run(server_path, {"--name", "inbox"});
		EXPECT_EQ(server.status, "exit 1");
		EXPECT_EQ(server.err, "server: " + err);
		Finished client =
			place.run(quick_client_path, {"--to", "inbox", "hi"}, vanished_pid());
		EXPECT_EQ(client.status, "exit 1");
		EXPECT_EQ(client.err, "client: " + err);
		EXPECT_EQ(client.log, "");
		Finished list = place.run(client_path, {"--list"});
		EXPECT_EQ(list.status, "exit 1");
		EXPECT_EQ(list.err, "client: " + err);
	}
}

}  // namespace
