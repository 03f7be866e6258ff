// A server found by the name it was published under (client --to NAME),
// and the list of the user's live names (client --list); names.hpp keeps
// the names.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace client {

// The server of a name, with a pidfd opened while its entry proved it the
// published process, or why there is none.
class Named {
public:
	Named() = default;
	Named(Named &&other) noexcept
	    : pid(other.pid), refusal(std::move(other.refusal)),
	      pidfd_(std::exchange(other.pidfd_, -1))
	{
	}
	Named &operator=(Named &&) = delete;
	~Named();

	explicit operator bool() const { return refusal.empty(); }
	// The pidfd, now the caller's to close.
	int release() { return std::exchange(pidfd_, -1); }

	pid_t pid = 0;
	std::string refusal;  // the line that says why there is no server; empty when found

private:
	friend Named find_named(std::string_view name);
	int pidfd_ = -1;
};

// The live server published under name; a valid name, checked on the
// command line.
Named find_named(std::string_view name);

// "NAME PID" a line, for every live name of the user's, on standard output;
// the exit status.
int list_names();

}  // namespace client
