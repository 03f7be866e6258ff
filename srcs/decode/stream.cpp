/*
 * Decodes through a small state machine whose unfinished byte stays in State, so its digits may
 * straddle two calls.
 */
#include "protocol.h"
#include "stream.hpp"

namespace decode {

Step decode_chunk(State &state, const char *chunk, std::size_t length, char *out)
{
	Step step;
	while (step.read < length) {
		char c = chunk[step.read++];
		if (state.in_pid_line) {
			state.in_pid_line = c != '\n';
			out[step.made++] = c;
		} else if (c == protocol::cut_mark) {
			// Taken before the reset below, which would make every count 0.
			step.cut = state.digits;
			state.value = 0;
			state.digits = 0;
			return step;
		} else if (c == '0' || c == '1') {
			state.value = state.value << 1 | (c == '1');
			if (++state.digits < state.bits)
				continue;
			// With seven bits, the digits 1000001 have built 65, written as 'A'.
			out[step.made++] = static_cast<char>(state.value);
			state.value = 0;
			state.digits = 0;
		}
	}
	return step;
}

}  // namespace decode
