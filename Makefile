# Thin wrapper around CMake: every target first makes sure the packages are installed.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
RELEASE_BUILD ?= build-release
PREFIX     ?= /usr/local
DESTDIR    ?=
FUZZ_SECONDS ?= 120
GEN        := -G Ninja
JOBS       ?= $(shell nproc)

.PHONY: all deps build run test test-plain test-asan bench fuzz install uninstall clean format

all: build

deps:
	@scripts/deps

build: deps
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELA_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vela $(ARGS)

# Besides ctest (one test per process), every test program runs once as a whole with its tests
# shuffled: with seed 1, and in the plain build with a random seed too (both printed).
test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	scripts/shuffled-tests $(BUILD) 1 random

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DVELA_SANITIZE=ON -DVELA_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 scripts/shuffled-tests $(ASAN_BUILD) 1

test: test-plain test-asan

bench: deps
	@cmake -S . -B $(BENCH_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release -DVELA_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vela_bench vela
	./$(BENCH_BUILD)/vela_bench

# Builds every fuzz target with clang and runs each for FUZZ_SECONDS, starting from the seeds in
# fuzz/corpus/<target>/ (and fuzz/<target>.dict when there is one). New inputs and crashing
# inputs stay in the build directory; a crash worth keeping goes into the seeds by hand. The
# targets work in a scratch directory of their own, so every path given to them is absolute.
fuzz:
	@scripts/deps --fuzz
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELA_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for src in fuzz/*.cpp; do t=$$(basename $$src .cpp); mkdir -p $(FUZZ_BUILD)/corpus-$$t; \
		dict=; [ -f fuzz/$$t.dict ] && dict=-dict=$(CURDIR)/fuzz/$$t.dict; \
		(cd $(FUZZ_BUILD) && ./$$t -max_total_time=$(FUZZ_SECONDS) $$dict -artifact_prefix=$$PWD/ \
			$$PWD/corpus-$$t $(CURDIR)/fuzz/corpus/$$t) || exit 1; done

# The release program goes to $(DESTDIR)$(PREFIX)/bin, the manual page to share/man/man1.
install: deps
	@cmake -S . -B $(RELEASE_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS) --target vela
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix "$(PREFIX)" --strip

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/vela" "$(DESTDIR)$(PREFIX)/share/man/man1/vela.1"

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD)
