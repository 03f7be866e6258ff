// decode_chunk on any server output, cut into chunks of any size, against a
// plain reading of the same bytes: the pid line as it stands, then one byte
// for every seven digits, highest bit first.  A second run stops the stream
// after some bytes and must have given out exactly those bytes.
//
// Input: the chunk size (0 for a single chunk), the number of bytes after
// which the second run stops, then the output of the server.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "decode_stream.hpp"

namespace {

struct Expected {
	std::string out;
	size_t pid_line = 0;  // bytes of out from the pid line, its newline included
	bool in_pid_line = true;
	unsigned value = 0;
	int digits = 0;
};

Expected read_plainly(const char *stream, size_t size)
{
	Expected e;
	size_t i = 0;
	for (; i < size && e.in_pid_line; i++) {
		e.out += stream[i];
		e.in_pid_line = stream[i] != '\n';
	}
	e.pid_line = i;
	std::string bits;
	for (; i < size; i++)
		if (stream[i] == '0' || stream[i] == '1')
			bits += stream[i];
	size_t whole = bits.size() / drevla::protocol_bits * drevla::protocol_bits;
	for (size_t at = 0; at < whole; at += drevla::protocol_bits)
		e.out += static_cast<char>(
			std::stoi(bits.substr(at, drevla::protocol_bits), nullptr, 2));
	e.digits = static_cast<int>(bits.size() - whole);
	if (e.digits)
		e.value = static_cast<unsigned>(std::stoi(bits.substr(whole), nullptr, 2));
	return e;
}

struct Sink {
	std::string out;
	size_t stop_after = 0;  // 0: never stop
	bool stopped = false;   // emit has returned false once
};

bool collect(char byte, void *context)
{
	auto *sink = static_cast<Sink *>(context);
	if (sink->stopped)
		abort();  // called again after it said stop
	sink->out += byte;
	sink->stopped = sink->out.size() == sink->stop_after;
	return !sink->stopped;
}

// Feeds the stream chunk by chunk, each an exact heap copy so that a read
// past a chunk is caught; false when the sink stopped the decoding.
bool feed(decode_state &state, const char *stream, size_t size, size_t chunk, Sink &sink)
{
	for (size_t at = 0; at < size; at += chunk) {
		size_t length = std::min(chunk, size - at);
		auto copy = std::make_unique<char[]>(length);
		std::memcpy(copy.get(), stream + at, length);
		if (!decode_chunk(state, copy.get(), length, collect, &sink))
			return false;
	}
	return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	const auto *stream = reinterpret_cast<const char *>(data + 2);
	size_t length = size - 2;
	size_t chunk = data[0] ? data[0] : std::max<size_t>(length, 1);
	const Expected expected = read_plainly(stream, length);

	decode_state state;
	Sink whole;
	if (!feed(state, stream, length, chunk, whole) || whole.out != expected.out
		|| state.in_pid_line != expected.in_pid_line || state.value != expected.value
		|| state.digits != expected.digits)
		abort();

	Sink stopping;
	stopping.stop_after = data[1];
	decode_state again;
	bool finished = feed(again, stream, length, chunk, stopping);
	bool stops = stopping.stop_after != 0 && stopping.stop_after <= expected.out.size();
	if (finished == stops || expected.out.compare(0, stopping.out.size(), stopping.out) != 0
		|| (stops && stopping.out.size() != stopping.stop_after))
		abort();
	// Stopped, the state is that of the byte emitted last: no digit pending.
	bool in_pid_line =
		stops && stopping.stop_after <= expected.pid_line && stopping.out.back() != '\n';
	if (stops && (again.digits != 0 || again.value != 0 || again.in_pid_line != in_pid_line))
		abort();
	return 0;
}
