# Front door of the build; CMake does the work.
#   make            release build into build/, ./client, ./server and ./decode here
#   make test       sanitizer build (ASan, UBSan, LSan), then every test
#   make demo       a server and a client carrying MSG, both outputs shown, then decoded
#   make bench      the benchmarks of kiv_printf
#   make fuzz       every fuzz target for FUZZ_SECONDS (60) each, built with clang++
#   make clean      removes every build directory and the three programs
# CXX=clang++ selects the other compiler.

CXX ?= g++
COMPILER := $(notdir $(CXX))
BUILD := build
TEST_BUILD := build-test-$(COMPILER)
BENCH_BUILD := build-bench
JOBS := $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
CONFIGURE = cmake -S . -B $(1) $(GENERATOR) -DCMAKE_CXX_COMPILER=$(CXX)
MSG ?= Hi
FUZZ_SECONDS ?= 60

.PHONY: all test demo bench fuzz clean deps

all: deps
	@test -f $(BUILD)/CMakeCache.txt || $(call CONFIGURE,$(BUILD)) -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)
	cp $(BUILD)/srcs/client $(BUILD)/srcs/server $(BUILD)/srcs/decode .

test: deps
	@test -f $(TEST_BUILD)/CMakeCache.txt || $(call CONFIGURE,$(TEST_BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	bash fuzz/run.sh 10

# The fuzz targets are built with clang++ whatever CXX says, so its packages
# come first; make test skips them, saying so, where clang++ is missing.
fuzz:
	$(MAKE) deps CXX=clang++
	bash fuzz/run.sh $(FUZZ_SECONDS)

# The server in the background, the client sending MSG, both outputs shown
# labelled as they come, then compared with what was sent.
demo: all
	bash tests/demo.sh ./server ./client '$(subst ','\'',$(MSG))' ./decode

# Google Benchmark's report, then the table of ratios in markdown.
bench: deps
	@test -f $(BENCH_BUILD)/CMakeCache.txt || $(call CONFIGURE,$(BENCH_BUILD)) -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target printf_bench
	$(BENCH_BUILD)/bench/printf_bench

clean:
	rm -rf $(BUILD) build-test-* $(BENCH_BUILD) build-fuzz client server decode

# Installs from Debian whatever the build needs and this machine lacks.
ifeq ($(COMPILER),clang++)
COMPILER_PACKAGES := clang++:clang
CLANG_RT := libclang-rt-14-dev
else
COMPILER_PACKAGES := $(COMPILER):g++
endif
DEB_PACKAGES := cmake:cmake ninja:ninja-build pkg-config:pkg-config $(COMPILER_PACKAGES)
deps:
	@missing="$$(for pair in $(DEB_PACKAGES); do \
		command -v $${pair%%:*} >/dev/null 2>&1 || echo $${pair#*:}; done; \
		test -f /usr/include/gtest/gtest.h || echo libgtest-dev; \
		test -f /usr/include/gmock/gmock.h || echo libgmock-dev; \
		test -f /usr/include/benchmark/benchmark.h || echo libbenchmark-dev; \
		test -z "$(CLANG_RT)" || dpkg -s $(CLANG_RT) >/dev/null 2>&1 || echo $(CLANG_RT))"; \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi
