// decode_chunk on any server output, cut into chunks of any size, against a
// plain reading of the same bytes: the pid line as it stands, then one byte
// for every group of seven (or eight) digits, highest bit first, the digits
// of a group a newline cuts dropped.
//
// Input: the chunk size (0 for a single chunk), the group size (odd: eight,
// even: seven), then the output of the server.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol.h"
#include "stream.hpp"

namespace {

struct Expected {
	std::string out;
	bool in_pid_line = true;
	unsigned value = 0;
	int digits = 0;
	std::vector<int> cuts;  // the digits each cut dropped
};

// One run of digits between two cuts, or after the last.
void read_group(Expected &e, const std::string &digits, int bits)
{
	size_t group = static_cast<size_t>(bits);
	size_t whole = digits.size() / group * group;
	for (size_t at = 0; at < whole; at += group)
		e.out += static_cast<char>(std::stoi(digits.substr(at, group), nullptr, 2));
	e.digits = static_cast<int>(digits.size() - whole);
	e.value = e.digits ? static_cast<unsigned>(std::stoi(digits.substr(whole), nullptr, 2)) : 0;
}

Expected read_plainly(const char *stream, size_t size, int bits)
{
	Expected e;
	size_t i = 0;
	for (; i < size && e.in_pid_line; i++) {
		e.out += stream[i];
		e.in_pid_line = stream[i] != '\n';
	}
	std::string digits;
	for (; i < size; i++) {
		if (stream[i] == '0' || stream[i] == '1')
			digits += stream[i];
		if (stream[i] != '\n')
			continue;
		read_group(e, digits, bits);
		e.cuts.push_back(e.digits);
		digits.clear();
	}
	read_group(e, digits, bits);
	return e;
}

// Feeds the stream chunk by chunk, each chunk and each output buffer an exact
// heap block, so that a read past the chunk or a write past the room promised
// is caught.
std::string feed(decode::State &state, const char *stream, size_t size, size_t chunk,
	std::vector<int> &cuts)
{
	std::string out;
	for (size_t at = 0; at < size; at += chunk) {
		size_t length = std::min(chunk, size - at);
		auto copy = std::make_unique<char[]>(length);
		std::memcpy(copy.get(), stream + at, length);
		for (size_t done = 0; done < length;) {
			auto made = std::make_unique<char[]>(length - done);
			decode::Step step = decode::decode_chunk(state, copy.get() + done,
				length - done, made.get());
			if (step.read == 0 || step.read > length - done || step.made > step.read)
				abort();
			out.append(made.get(), step.made);
			if (step.cut)
				cuts.push_back(*step.cut);
			done += step.read;
		}
	}
	return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	const auto *stream = reinterpret_cast<const char *>(data + 2);
	size_t length = size - 2;
	size_t chunk = data[0] ? data[0] : std::max<size_t>(length, 1);
	int bits = data[1] % 2 ? protocol::eight_bits : protocol::seven_bits;
	const Expected expected = read_plainly(stream, length, bits);

	decode::State state;
	state.bits = bits;
	std::vector<int> cuts;
	std::string out = feed(state, stream, length, chunk, cuts);
	if (out != expected.out || state.in_pid_line != expected.in_pid_line
		|| state.value != expected.value || state.digits != expected.digits
		|| cuts != expected.cuts)
		abort();
	return 0;
}
