#include "names.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "drevla.h"
#include "pidfd.hpp"
#include "process_facts.hpp"

namespace names {

namespace {

constexpr mode_t others_bits = S_IRWXG | S_IRWXO;

// The fallback's base; a test build may point it elsewhere, so that its
// tests never touch the user's own /tmp/kiv-UID.
std::string fallback_base()
{
#ifdef KIV_NAMES_TEST_BASE
	if (const char *base = std::getenv("KIV_NAMES_TEST_BASE"); base != nullptr && *base != '\0')
		return base;
#endif
	return "/tmp";
}

// XDG_RUNTIME_DIR as the rules of the XDG base directories take it: an
// absolute path, to a directory of the user's with no access for others.
std::optional<std::string> runtime_dir()
{
	const char *dir = std::getenv("XDG_RUNTIME_DIR");
	struct stat st;
	if (dir == nullptr || dir[0] != '/' || stat(dir, &st) != 0
		|| judge_directory(st, getuid()) != Unsafe::none)
		return std::nullopt;
	return dir;
}

// The bytes of the entry name in the directory, when it is a regular file
// of the user's and small; nothing otherwise (errno ENOENT when absent).
std::optional<std::string> read_entry(int dirfd, const char *name)
{
	int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return std::nullopt;
	struct stat st;
	char text[64];
	ssize_t n = -1;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid())
		n = read(fd, text, sizeof text);
	close(fd);
	if (n < 0) {
		errno = EINVAL;
		return std::nullopt;
	}
	return std::string(text, static_cast<std::size_t>(n));
}

// A directory refused after it was opened is closed: fd is -1 unless it is
// fit.  errno is left as found.
void let_go(Directory &directory)
{
	int error = errno;
	if (directory.fd >= 0)
		close(directory.fd);
	directory.fd = -1;
	errno = error;
}

Directory failed(Directory directory, const char *doing)
{
	let_go(directory);
	directory.fault = Directory::failed;
	directory.error = errno;
	directory.doing = doing;
	return directory;
}

Directory unsafe(Directory directory, const struct stat &st)
{
	let_go(directory);
	directory.fault = Directory::unsafe;
	directory.why = judge_directory(st, getuid());
	directory.owner = st.st_uid;
	directory.mode = st.st_mode;
	return directory;
}

}  // namespace

bool is_valid(std::string_view name)
{
	auto allowed = [](char c) {
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| c == '.' || c == '_' || c == '-';
	};
	return !name.empty() && name.size() <= longest_name && name[0] != '.'
		&& std::all_of(name.begin(), name.end(), allowed);
}

std::string invalid(std::string_view name)
{
	return "invalid name " + drevla::quoted(name) + ": a name is 1 to "
		+ std::to_string(longest_name)
		+ " letters, digits, '.', '_' or '-', not beginning with '.'";
}

Unsafe judge_directory(const struct stat &st, uid_t uid)
{
	if (S_ISLNK(st.st_mode))
		return Unsafe::link;
	if (!S_ISDIR(st.st_mode))
		return Unsafe::not_directory;
	if (st.st_uid != uid)
		return Unsafe::other_owner;
	if ((st.st_mode & others_bits) != 0)
		return Unsafe::open_to_others;
	return Unsafe::none;
}

std::string entry_text(const Entry &entry)
{
	return std::to_string(entry.pid) + " " + std::to_string(entry.start) + "\n";
}

std::optional<Entry> parse_entry(std::string_view text)
{
	std::size_t space = text.find(' ');
	if (space == std::string_view::npos || !text.ends_with('\n'))
		return std::nullopt;
	std::optional<unsigned long long> pid = drevla::decimal_of(text.substr(0, space), INT_MAX);
	std::optional<unsigned long long> start =
		drevla::decimal_of(text.substr(space + 1, text.size() - space - 2), ULLONG_MAX);
	if (!pid || *pid == 0 || !start)
		return std::nullopt;
	return Entry{static_cast<pid_t>(*pid), *start};
}

Directory::Directory(Directory &&other) noexcept
    : path(std::move(other.path)), fault(other.fault), why(other.why), owner(other.owner),
      mode(other.mode), error(other.error), doing(other.doing), fd(std::exchange(other.fd, -1))
{
}

Directory::~Directory()
{
	if (fd >= 0)
		close(fd);
}

std::string directory_path()
{
	if (std::optional<std::string> runtime = runtime_dir())
		return *runtime + "/kiv";
	return fallback_base() + "/kiv-" + std::to_string(getuid());
}

// Checked twice: by lstat, which tells a link, then by fstat of what was
// opened without following a link, which is what is used from then on.
Directory open_directory(bool make)
{
	Directory directory;
	directory.path = directory_path();
	const char *path = directory.path.c_str();
	bool made = make && mkdir(path, S_IRWXU) == 0;
	if (make && !made && errno != EEXIST)
		return failed(std::move(directory), "make");
	struct stat st;
	if (lstat(path, &st) != 0) {
		if (errno != ENOENT)
			return failed(std::move(directory), "open");
		directory.fault = Directory::absent;
		return directory;
	}
	if (judge_directory(st, getuid()) != Unsafe::none)
		return unsafe(std::move(directory), st);
	int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return failed(std::move(directory), "open");
	directory.fd = fd;
	if (made)
		fchmod(fd, S_IRWXU);  // what the umask took away
	if (fstat(fd, &st) != 0)
		return failed(std::move(directory), "open");
	if (judge_directory(st, getuid()) != Unsafe::none)
		return unsafe(std::move(directory), st);
	return directory;
}

std::string refusal(const Directory &directory)
{
	const std::string &path = directory.path;
	switch (directory.fault) {
	case Directory::unsafe: {
		std::string why;
		char mode[8];
		switch (directory.why) {
		case Unsafe::link:
			why = "it is a symbolic link";
			break;
		case Unsafe::not_directory:
			why = "it is not a directory";
			break;
		case Unsafe::other_owner:
			why = "it belongs to another user (uid " + std::to_string(directory.owner)
				+ ")";
			break;
		default:
			std::snprintf(mode, sizeof mode, "%04o", directory.mode & 07777);
			why = std::string("others may enter it (mode ") + mode + ")";
		}
		return drevla::shown_name(path) + " is not safe for names: " + why;
	}
	case Directory::failed:
		return std::string("cannot ") + directory.doing + " " + drevla::shown_name(path)
			+ ": " + drevla::reason(directory.error);
	default:
		return drevla::shown_name(path) + ": no such directory";
	}
}

int open_if_still(const Entry &entry)
{
	int pidfd = drevla::open_pidfd(entry.pid);
	if (pidfd < 0)
		return -1;
	std::optional<unsigned long long> start = drevla::start_time(entry.pid);
	if (start && *start == entry.start && !drevla::pidfd_gone(pidfd))
		return pidfd;
	close(pidfd);
	errno = ESRCH;
	return -1;
}

Found look_up(int dirfd, std::string_view name)
{
	Found found;
	std::optional<std::string> text = read_entry(dirfd, std::string(name).c_str());
	if (!text) {
		found.kind = errno == ENOENT ? Found::absent : Found::garbled;
		return found;
	}
	std::optional<Entry> entry = parse_entry(*text);
	if (!entry) {
		found.kind = Found::garbled;
		return found;
	}
	found.entry = *entry;
	found.pidfd = open_if_still(*entry);
	found.kind = found.pidfd >= 0 ? Found::live : Found::ended;
	return found;
}

std::vector<Listed> live_names(int dirfd)
{
	std::vector<Listed> listed;
	int fd = dup(dirfd);
	DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
	if (dir == nullptr) {
		if (fd >= 0)
			close(fd);
		return listed;
	}
	while (const dirent *d = readdir(dir)) {
		if (!is_valid(d->d_name))
			continue;
		Found found = look_up(dirfd, d->d_name);
		if (found.kind == Found::live) {
			close(found.pidfd);
			listed.push_back({d->d_name, found.entry.pid});
		}
	}
	closedir(dir);
	std::sort(listed.begin(), listed.end(),
		[](const Listed &a, const Listed &b) { return a.name < b.name; });
	return listed;
}

// ---------------------------------------------------------------- the server's own

namespace {

// What withdraw needs, prepared by publish: the directory, the entry's name
// and its text, in plain arrays; held_dir is set last, so that a handler
// that sees it sees the arrays whole.
volatile sig_atomic_t held_dir = -1;
char held_name[longest_name + 1];
char held_text[64];
std::size_t held_size = 0;

Published failure(const char *doing)
{
	Published published;
	published.error = errno;
	published.doing = doing;
	return published;
}

// The entry written whole beside its place, under a name no entry can
// have; false with errno when it cannot be, and nothing left beside.
bool write_beside(int dirfd, const std::string &temporary, const std::string &text)
{
	unlinkat(dirfd, temporary.c_str(), 0);  // left by a server killed with this pid
	int fd = openat(dirfd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
		S_IRUSR | S_IWUSR);
	if (fd < 0)
		return false;
	ssize_t n = write(fd, text.data(), text.size());
	bool whole = n == static_cast<ssize_t>(text.size());
	int error = n < 0 ? errno : EIO;  // a short write sets no errno
	close(fd);
	if (!whole)
		unlinkat(dirfd, temporary.c_str(), 0);
	errno = whole ? 0 : error;
	return whole;
}

// Into place: linked where there is none yet; where there is one, it is
// replaced only when its server has ended.  Under the directory's lock, so
// that of two servers finding the same ended entry only one replaces it.
Published into_place(int dirfd, const std::string &temporary, const std::string &name)
{
	Published published;
	if (flock(dirfd, LOCK_EX) != 0)
		return failure("lock the directory");
	if (linkat(dirfd, temporary.c_str(), dirfd, name.c_str(), 0) == 0) {
		published.kind = Published::held;
	} else if (errno != EEXIST) {
		published = failure("publish the name");
	} else if (Found found = look_up(dirfd, name); found.kind == Found::live) {
		close(found.pidfd);
		published.kind = Published::taken;
		published.holder = found.entry.pid;
	} else if (renameat(dirfd, temporary.c_str(), dirfd, name.c_str()) == 0) {
		published.kind = Published::held;
	} else {
		published = failure("replace the ended server's name");
	}
	flock(dirfd, LOCK_UN);
	return published;
}

}  // namespace

Published publish(Directory &&directory, std::string_view name)
{
	std::optional<unsigned long long> start = drevla::start_time(getpid());
	if (!start)
		return failure("read this process's start time");
	std::string text = entry_text({getpid(), *start});
	std::string place(name);
	std::string temporary = "." + place + "." + std::to_string(getpid());
	if (!write_beside(directory.fd, temporary, text))
		return failure("write the name's entry");
	// Ready for withdraw before the entry is in place: an end that comes
	// meanwhile finds an entry of another text, if any, and leaves it.
	place.copy(held_name, sizeof held_name - 1);
	held_name[place.size()] = '\0';
	text.copy(held_text, sizeof held_text);
	held_size = text.size();
	std::atomic_signal_fence(std::memory_order_release);
	held_dir = directory.fd;
	Published published = into_place(directory.fd, temporary, place);
	unlinkat(directory.fd, temporary.c_str(), 0);
	if (published.kind != Published::held)
		held_dir = -1;
	else
		directory.fd = -1;  // withdraw's now
	return published;
}

// The entry's text read back first: a name that is no longer this
// process's (removed by hand and published again) is left alone.
void withdraw()
{
	if (held_dir < 0)
		return;
	int error = errno;
	char text[sizeof held_text];
	int fd = openat(held_dir, held_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd >= 0) {
		ssize_t n = read(fd, text, sizeof text);
		close(fd);
		if (n == static_cast<ssize_t>(held_size) && std::equal(text, text + n, held_text))
			unlinkat(held_dir, held_name, 0);
	}
	close(held_dir);
	held_dir = -1;
	errno = error;
}

}  // namespace names
