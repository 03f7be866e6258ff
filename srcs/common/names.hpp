// Servers found by a name: one directory of the user's own, one entry a
// name, holding its server's pid and the start time that tells that
// process from a later one given the same pid.  The server publishes its
// name and withdraws it; the client finds a server by its name and lists
// the names.  The pure parts (the rule of a name, the judgement of the
// directory, the entry's text) are apart from the system calls.
//
// The directory is $XDG_RUNTIME_DIR/kiv when XDG_RUNTIME_DIR is an absolute
// path to a directory of the user's that no one else may enter, otherwise
// /tmp/kiv-UID.  Either is made with mode 0700 and refused when it is a
// link, not a directory, another user's, or open to others, so that no other
// user can plant, read or remove a name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace names {

inline constexpr std::size_t longest_name = 64;

// 1 to longest_name bytes of letters, digits, '.', '_' and '-', the first not
// a '.': no path, no hidden file, nothing a terminal would act on.
bool is_valid(std::string_view name);

// The line that refuses name: "invalid name '../x': a name is 1 to 64 ...".
std::string invalid(std::string_view name);

// Why a directory (as lstat or fstat shows it) is not one for names.
enum class Unsafe { none, link, not_directory, other_owner, open_to_others };
Unsafe judge_directory(const struct stat &st, uid_t uid);

// What an entry says: the pid and the start time of its server, in clock
// ticks after boot, as /proc/PID/stat gives it.
struct Entry {
	pid_t pid = 0;
	unsigned long long start = 0;
};

// "4242 123456\n"
std::string entry_text(const Entry &entry);
// The entry of that text exactly; nothing for any other.
std::optional<Entry> parse_entry(std::string_view text);

// The directory of names, opened: made first when asked to, then checked;
// fd is -1 unless it is fit.
struct Directory {
	enum Fault {
		fit,
		absent,  // not there, and not to be made
		unsafe,  // why says why
		failed,  // the system said no: error, while doing what
	};
	std::string path;
	Fault fault = fit;
	Unsafe why = Unsafe::none;
	uid_t owner = 0;         // unsafe: as found
	mode_t mode = 0;         // unsafe: as found
	int error = 0;           // failed
	const char *doing = "";  // failed: "make", "open"
	int fd = -1;

	Directory() = default;
	Directory(Directory &&other) noexcept;
	Directory &operator=(Directory &&) = delete;
	~Directory();
};

// The path the directory has for this user and environment.
std::string directory_path();
Directory open_directory(bool make);

// Why the directory cannot serve, as the program's error line says it after
// "client: ": "/tmp/kiv-0 is not safe for names: it is a symbolic link".
std::string refusal(const Directory &directory);

// What a name stands for in the directory.
struct Found {
	enum Kind {
		live,     // its server runs: pidfd names it
		absent,   // no such entry
		ended,    // its server has ended (or its pid is another process's now)
		garbled,  // not an entry a server writes
	};
	Kind kind = absent;
	Entry entry;
	int pidfd = -1;  // live: the caller's to close
};
Found look_up(int dirfd, std::string_view name);

// The pidfd of the entry's process while it is that process: opened, the
// start time read again from /proc, then the pidfd seen still alive, so
// that the start time read was the pid's own.  -1 when it is not.
int open_if_still(const Entry &entry);

// The live names of the directory and their pids, in the order of the names.
struct Listed {
	std::string name;
	pid_t pid;
};
std::vector<Listed> live_names(int dirfd);

// Publishing this process under name: written beside, then linked into
// place, which fails when the name exists, so two servers started at once
// never both hold it; a name whose server has ended is replaced by rename,
// under a lock of the directory, so that only one takes it over.
struct Published {
	enum Kind { held, taken, failed };
	Kind kind = failed;
	pid_t holder = 0;        // taken: the live server that holds it
	int error = 0;           // failed
	const char *doing = "";  // failed: what could not be done
};
Published publish(Directory &&directory, std::string_view name);

// Withdraws the name published, if any and if the entry is still this
// process's; system calls only, on what publish prepared: safe in a signal
// handler, and harmless twice.
void withdraw();

}  // namespace names
