/* Shared header of the client and the server. */
#ifndef DREVLA_H
#define DREVLA_H

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include "libkiv.h"

#endif
