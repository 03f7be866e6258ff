// The trace on standard output, written with libkiv: for each byte a line
// (the byte, its value in decimal and in binary), then its bit digits, each
// written just before its signal leaves.  Failed writes change nothing: the
// bits still go.
#pragma once

namespace client {

// value: the byte as the client sends it, 0 to 255.
void trace_byte(int value);
void trace_bit(int bit);

}  // namespace client
