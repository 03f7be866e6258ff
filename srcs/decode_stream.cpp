/*
 * Decodes one whole chunk; a half-built byte waits in the caller's state for the next.
 */
#include "decode_stream.hpp"

std::size_t decode_chunk(decode_state &state, const char *chunk, std::size_t length, char *out)
{
	std::size_t made = 0;
	for (std::size_t i = 0; i < length; i++) {
		char c = chunk[i];
		if (state.in_pid_line) {
			state.in_pid_line = c != '\n';
			out[made++] = c;
		} else if (c == '0' || c == '1') {
			state.value = state.value << 1 | (c == '1');
			if (++state.digits < state.bits)
				continue;
			out[made++] = static_cast<char>(state.value);
			// Otherwise a seven-digit byte's last bit would shift into bit 7 of the next.
			state.value = 0;
			state.digits = 0;
		}
	}
	return made;
}
