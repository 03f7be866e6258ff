// The trace on standard output, written with libkiv: for each byte a line
// (the byte, its value in decimal and in binary), then its bit digits, each
// written just before its signal leaves.  On a terminal a control byte or a
// byte of 0x80 or more shows as \xNN, so that the message cannot reach the
// terminal as a control sequence, and each byte's digits end with a newline
// of their own, so that they never run into the next byte's line; anywhere
// else it is the bytes exactly.  Quiet, it writes nothing.  Failed writes
// change nothing: the bits still go.
#pragma once

namespace client {

class Trace {
public:
	explicit Trace(bool quiet);

	// value: the byte as the client sends it, 0 to 255.
	void byte(int value);
	void bit(int bit);
	// After the last digits: the newline of a terminal.
	void end();

private:
	bool quiet_;
	bool terminal_;
	bool digits_ = false;  // digits written since the last newline
};

}  // namespace client
