# Front end for the CMake build. `make test` and `make run` need nothing but
# a Debian machine: they install what is missing first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs under `make fuzz`.
FUZZ_TIME  ?= 60
FUZZ_TARGETS = decode_card header help_text index_load store vcard csv
# The contact file readers run on files of up to 64 KB, none of whose
# allocations may exceed 4 MB (each target checks that the heap it holds
# stays within the file's budget).
FUZZ_CONTACT_ARGS = -max_len=65536 -malloc_limit_mb=4
DATA       ?= data
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
# `make install PREFIX=... DESTDIR=...`: the programs in $(PREFIX)/bin, the
# help text in $(PREFIX)/share/quendirex (where qdex finds it from its own
# place), the manual pages in $(PREFIX)/share/man.
PREFIX     ?= /usr/local
DESTDIR    ?=
PROGRAMS    = qdex qdxp qdmerge qdexinst
MAN1        = qdex.1 qdxp.1 qdmerge.1 qdexinst.1
MAN5        = quendirex.5

.PHONY: all build build-asan test run bench deps format check-format check-layers tidy clean \
        install uninstall fuzz

all: build

deps:
	@sh tools/deps.sh

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# The sanitizer build does not optimise the tests (the programs' own code
# gets -O1, see qdex_library): it compiles four times as fast as at -O2 -g,
# which keeps make test within reach of a 2-core machine, and line tables
# are enough for its reports. clang compiles it in half the time GCC takes
# (GCC's instrumented code at -O0 is twice the size); the Release build
# stays with the system's compiler.
ASAN_CXX   ?= clang++
build-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(ASAN_CXX) \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DQDEX_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Both builds' tests run even when the first fails; the names of the tests
# that failed come last, where a long log is read first. A test that hangs
# fails by name after TEST_TIMEOUT seconds instead of stalling the run.
# Twice as many tests as cores run at once: many of them wait on a terminal,
# a child or a timer for much of their time (on 2 cores, the Release tests
# take 51 s instead of 71 s).
TEST_TIMEOUT ?= 300
TEST_JOBS    ?= $(shell expr 2 \* $(JOBS))
test: deps build build-asan
	@status=0; \
	for b in $(BUILD) $(ASAN_BUILD); do rm -f "$$b/Testing/Temporary/LastTestsFailed.log"; done; \
	(cd $(BUILD) && ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(TEST_JOBS)) || status=1; \
	(cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(TEST_JOBS)) || status=1; \
	if [ $$status -ne 0 ]; then \
	  echo "make test: these tests failed:"; \
	  for b in $(BUILD) $(ASAN_BUILD); do \
	    f="$$b/Testing/Temporary/LastTestsFailed.log"; \
	    if [ -s "$$f" ]; then sed "s|^[0-9]*:|  $$b: |" "$$f"; fi; \
	  done; \
	fi; \
	exit $$status

run: deps build
	@mkdir -p "$(DATA)"
	cd "$(DATA)" && exec "$(abspath $(BUILD))/bin/qdex"

# Builds first only when nothing is built yet.
install:
	@test -x "$(BUILD)/bin/qdex" || $(MAKE) build
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --prefix "$(PREFIX)"

uninstall:
	for p in $(PROGRAMS); do rm -f "$(DESTDIR)$(PREFIX)/bin/$$p"; done
	rm -f "$(DESTDIR)$(PREFIX)/share/quendirex/QDEX.HLP"
	-rmdir "$(DESTDIR)$(PREFIX)/share/quendirex" 2>/dev/null
	for m in $(MAN1); do rm -f "$(DESTDIR)$(PREFIX)/share/man/man1/$$m"; done
	for m in $(MAN5); do rm -f "$(DESTDIR)$(PREFIX)/share/man/man5/$$m"; done

# libFuzzer (clang) on each target for FUZZ_TIME seconds, from the seed corpus
# in fuzz/corpus; what the fuzzer learns goes to $(FUZZ_BUILD)/corpus, a crash
# to $(FUZZ_BUILD)/crash-* (copy it into fuzz/corpus/<target> with its fix).
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DQDEX_FUZZ=ON $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addsuffix _fuzzer,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  case $$t in vcard | csv) args="$(FUZZ_CONTACT_ARGS)" ;; *) args="" ;; esac; \
	  mkdir -p "$(FUZZ_BUILD)/corpus/$$t" && \
	  "$(FUZZ_BUILD)/bin/$${t}_fuzzer" -max_total_time=$(FUZZ_TIME) -print_final_stats=1 $$args \
	    -artifact_prefix="$(FUZZ_BUILD)/crash-$$t-" "$(FUZZ_BUILD)/corpus/$$t" "fuzz/corpus/$$t" \
	    || exit 1; \
	done

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target qdex_bench
	"$(BUILD)/bin/qdex_bench"

SOURCES = $(shell find platform console store contacts views runtime browser dialer print merge \
	  install apps tests bench fuzz tools \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null)

format:
	@clang-format -i $(SOURCES)

# Fails on any file that differs from what `make format` would make of it.
check-format:
	@clang-format --dry-run --Werror $(SOURCES)

# Fails when a file breaks the layers (tools/check_layers.sh names the rules),
# or when docs/ARCHITECTURE.md names a path that no longer exists.
check-layers:
	@sh tools/check_layers.sh
	@sh tools/check_docs.sh

# clang-tidy over the product code with the Release build's compile
# commands, configured (not built) in a directory of its own: each unity
# batch of a library is checked as one unit, every file of it reported;
# .clang-tidy names the checks and why.
TIDY_BUILD ?= build-tidy
tidy:
	@cmake -S . -B $(TIDY_BUILD) -DCMAKE_BUILD_TYPE=Release -DQDEX_UNITY_BUILD=ON $(CMAKE_ARGS) >/dev/null
	@JOBS=$(JOBS) sh tools/tidy.sh "$(TIDY_BUILD)"

clean:
	rm -rf "$(BUILD)" "$(ASAN_BUILD)" "$(FUZZ_BUILD)" "$(TIDY_BUILD)"
