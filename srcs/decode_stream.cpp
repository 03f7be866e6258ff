#include "decode_stream.hpp"

bool decode_chunk(decode_state &state, const char *chunk, std::size_t length, decode_emit emit,
	void *context)
{
	for (std::size_t i = 0; i < length; i++) {
		char c = chunk[i];
		if (state.in_pid_line) {
			state.in_pid_line = c != '\n';
			if (!emit(c, context))
				return false;
		} else if (c == '0' || c == '1') {
			state.value = state.value << 1 | (c == '1');
			if (++state.digits < drevla::protocol_bits)
				continue;
			char byte = static_cast<char>(state.value);
			state.value = 0;
			state.digits = 0;
			if (!emit(byte, context))
				return false;
		}
	}
	return true;
}
