// fuzz_printf's inputs replayed through whichever library this is linked
// with: each input's name, then every byte its kiv_printf calls write and
// each call's result, on standard output.  replay.sh builds it against two
// revisions of the library and compares what they write.
//
//   printf_replay FILE...
#define KIV_REPLAY
#include "printf_fuzz.cpp"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

void put(const std::string &text)
{
	for (size_t done = 0; done < text.size();) {
		ssize_t n = write(1, text.data() + done, text.size() - done);
		if (n <= 0)
			abort();
		done += static_cast<size_t>(n);
	}
}

void replay_result(int result)
{
	put("\n=> " + std::to_string(result) + "\n");
}

}  // namespace

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		std::ifstream in(argv[i], std::ios::binary);
		std::string data((std::istreambuf_iterator<char>(in)),
			std::istreambuf_iterator<char>());
		put(std::string("### ") + argv[i] + "\n");
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()), data.size());
	}
	return 0;
}
