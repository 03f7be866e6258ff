// What the server's command line asks of it.
#pragma once

namespace server {

struct Options {
	bool text = false;  // --text: one record a message instead of the digits
};

}  // namespace server
