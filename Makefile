# Front door of the build; CMake does the work.  make help prints this list.
#   make            release build into build/ (build-CXX/ for another CXX),
#                   then ./client, ./server and ./decode here: the programs
#                   of the last make, whichever CXX it had; each is renamed
#                   into place, so a running ./server keeps its file
#   make test       sanitizer build (ASan, UBSan, LSan) into build-test-CXX/,
#                   every test, then each fuzz target for 10 s; make check
#                   is the same
#   make demo       a server and a client carrying MSG (default "Hi"), both
#                   outputs shown as they come, then decoded; PLAIN=1 has the
#                   client speak the plain protocol, one signal a second
#   make bench      release build into build-bench-CXX/, then the benchmarks;
#                   make bench-build only builds them, as CI does
#   make fuzz       every fuzz target for FUZZ_SECONDS (60) each, built with
#                   clang++ into build-fuzz/
#   make install    the release build installed under PREFIX (/usr/local):
#                   library, headers, programs as kiv-*, manual pages, CMake
#                   and pkg-config packages; DESTDIR, when set, goes in front
#   make uninstall  removes what make install put under the same PREFIX and
#                   DESTDIR, and the directories it made (its record is in
#                   the build directory)
#   make deb        Debian packages libkiv-dev and kiv-tools (tests off) into
#                   build-deb/, checked with lintian
#   make format     clang-format (14) on every source file, in place;
#                   make check-format only says which would change, as CI does
#   make clean      removes every directory the commands above create, and
#                   the three programs
#   make help       this list
# CXX=clang++ selects the other compiler; CC, the C compiler of the C tests,
# goes with it (clang for clang++, gcc otherwise) unless given.  Each command
# first checks the Debian packages it needs (tools/deps.sh).
CXX ?= g++
COMPILER := $(notdir $(CXX))
ifeq ($(origin CC),default)
CC := $(if $(findstring clang,$(COMPILER)),clang,gcc)
endif
BUILD := $(if $(filter g++,$(COMPILER)),build,build-$(COMPILER))
TEST_BUILD := build-test-$(COMPILER)
BENCH_BUILD := build-bench-$(COMPILER)
JOBS := $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
CONFIGURE = cmake -S . -B $(1) $(GENERATOR) -DCMAKE_CXX_COMPILER=$(CXX) -DKIV_WERROR=ON
CONFIGURE_RELEASE = $(call CONFIGURE,$(BUILD)) -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF > /dev/null
MSG ?= Hi
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all test check demo bench bench-build fuzz install uninstall deb format check-format clean help \
	deps deps.build deps.test deps.bench deps.deb deps.format

all: deps.build
	@$(CONFIGURE_RELEASE)
	cmake --build $(BUILD) -j $(JOBS)
	@cmake -D 'KIV_PLACE=$(BUILD)/srcs/client;$(BUILD)/srcs/server;$(BUILD)/srcs/decode' -D KIV_PLACE_DIR=. \
		-P cmake/place.cmake

test: deps.test
	@$(call CONFIGURE,$(TEST_BUILD)) -DCMAKE_C_COMPILER=$(CC) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKIV_SANITIZE=ON -DKIV_BUILD_TESTS=ON > /dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	bash fuzz/run.sh 10

check: test

# The fuzz targets are built with clang++ whatever CXX says, so its packages
# come first; make test skips them, saying so, where clang++ is missing.
fuzz:
	@bash tools/deps.sh clang++ fuzz
	bash fuzz/run.sh $(FUZZ_SECONDS)

# The message reaches the script through the environment, exactly as given:
# $(value) keeps make from expanding a "$" in it, and no shell parses it.
demo: export KIV_DEMO_MSG := $(value MSG)
demo: all
	bash tests/scripts/demo.sh $(if $(filter-out 0,$(PLAIN)),--plain) ./server ./client "$$KIV_DEMO_MSG" ./decode

# Google Benchmark's report, then the tables of times in markdown; the table
# of instructions counted with callgrind (where valgrind is installed; it
# says so where it is not); then the real client and server beside the bare
# limit of the acknowledged transfer.
bench: bench-build
	$(BENCH_BUILD)/bench/printf_bench
	$(BENCH_BUILD)/bench/printf_instructions
	$(BENCH_BUILD)/bench/transfer_bench

bench-build: deps.bench
	@$(call CONFIGURE,$(BENCH_BUILD)) -DCMAKE_BUILD_TYPE=Release -DKIV_SANITIZE=OFF \
		-DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=ON > /dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target printf_bench printf_instructions transfer_bench

# cmake --install puts DESTDIR in front of every path itself; cmake/install.sh
# keeps the record by which make uninstall removes what it put there.
install: all
	DESTDIR='$(DESTDIR)' bash cmake/install.sh install $(BUILD) '$(PREFIX)'

uninstall:
	DESTDIR='$(DESTDIR)' bash cmake/install.sh uninstall $(BUILD) '$(PREFIX)'

# The packages are built from a copy of the tree in build-deb/, where they
# land too; the version is the one CMake gives the release build, which is
# configured for it.
deb: deps.deb
	@$(CONFIGURE_RELEASE)
	bash debian/build.sh build-deb $(BUILD)

SOURCES = $(shell git ls-files '*.cpp' '*.hpp' '*.h' '*.c')

format: deps.format
	clang-format -i $(SOURCES)

check-format: deps.format
	@clang-format --dry-run -Werror $(SOURCES) && echo "check-format: every source file as .clang-format says"

clean:
	rm -rf build build-* client server decode .client.new .server.new .decode.new

# The comment block at the top of this file, without its comment signs.
help:
	@awk '!/^#/ { exit } { sub(/^# ?/, ""); print }' $(firstword $(MAKEFILE_LIST))

# The packages each command needs; see tools/deps.sh.
deps: deps.build
deps.build deps.test deps.bench deps.deb deps.format:
	@bash tools/deps.sh $(CXX) $(patsubst deps.%,%,$@)
