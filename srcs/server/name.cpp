/*
 * Turns an unfit directory, a name already taken or a failed publish into a reported message and
 * an exit, so publish_name returns only past all three.
 */
#include "name.hpp"

#include "drevla.h"
#include "names.hpp"

namespace server {

void publish_name(const char *name)
{
	names::Directory directory = names::open_directory(true);
	if (directory.fault != names::Directory::fit)
		_exit(drevla::report(names::refusal(directory)));
	// Copied before directory is moved into publish, because the failure message below still names
	// the path.
	std::string path = directory.path;
	names::Published published = names::publish(std::move(directory), name);
	if (published.kind == names::Published::taken)
		_exit(drevla::report("the name " + std::string(name) + " is held by process "
			+ std::to_string(published.holder)));
	if (published.kind == names::Published::failed)
		_exit(drevla::report(std::string("cannot ") + published.doing + " in "
			+ drevla::shown_name(path) + ": " + drevla::reason(published.error)));
}

void withdraw_name()
{
	names::withdraw();
}

}  // namespace server
