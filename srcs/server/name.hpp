// The server's name, when its command line gives one: published for its
// user before the pid line, withdrawn whenever the server ends (names.hpp).
#pragma once

namespace server {

// Publishes this server under name, or ends it with status 1: the name is
// held by another live server (whose pid the line says), or the directory of
// names is not safe or cannot be made.
void publish_name(const char *name);

// Withdraws the name, if one was published; safe in a handler, called on
// every way the server ends but SIGKILL (ending.cpp, output.cpp).
void withdraw_name();

}  // namespace server
