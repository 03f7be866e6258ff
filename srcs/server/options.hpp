// What the server's command line asks of it.
#pragma once

#include "writer.hpp"

namespace server {

struct Options {
	const Writer *writer = &digits_writer();  // --text: records_writer()
	const char *name = nullptr;               // --name: published under it
};

}  // namespace server
