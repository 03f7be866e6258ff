/*
 * Resolves a published name to a pid with an open pidfd, and prints the user's live names. Both
 * paths test the directory's fault before using its descriptor; an absent one means no such server
 * to the lookup, but an empty, successful list to the listing.
 */
#include "by_name.hpp"

#include <unistd.h>
#include <vector>

#include "drevla.h"
#include "names.hpp"
#include "wording.hpp"

namespace client {

Named::~Named()
{
	if (pidfd_ >= 0)
		close(pidfd_);
}

// Nothing is made: a directory that is not there holds no name.
Named find_named(std::string_view name)
{
	Named named;
	names::Directory directory = names::open_directory(false);
	if (directory.fault == names::Directory::absent) {
		named.refusal = no_server_named(name);
		return named;
	}
	if (directory.fault != names::Directory::fit) {
		named.refusal = names::refusal(directory);
		return named;
	}
	names::Found found = names::look_up(directory.fd, name);
	named.pid = found.entry.pid;
	// Only a live entry hands over its pidfd; any other kind sets refusal, which makes the result
	// test false although pid is filled.
	if (found.kind == names::Found::live)
		named.pidfd_ = found.pidfd;
	else
		named.refusal = no_server_named(name, found.kind, found.entry.pid);
	return named;
}

int list_names()
{
	names::Directory directory = names::open_directory(false);
	if (directory.fault == names::Directory::absent)
		return drevla::exit_ok;
	if (directory.fault != names::Directory::fit)
		return fail(names::refusal(directory));
	std::string out;
	for (const names::Listed &listed : names::live_names(directory.fd))
		out += listed.name + " " + std::to_string(listed.pid) + "\n";
	return drevla::print(out, drevla::exit_ok);
}

}  // namespace client
