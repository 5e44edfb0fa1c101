# make        builds build/tavo
# make run    builds it and starts it
# make test   builds everything and runs every test
# make bench  builds and runs the benchmarks
# make deb    builds the Debian package build/tavo_<version>_<arch>.deb
# make screenshots  draws the README's pictures of the screens again (docs/*.png)
# make clang-test   builds with clang++ and runs every test (build-clang)
# make sanitize     builds with ASan + UBSan and runs every test (build-sanitize)
# make fuzz         runs each libFuzzer target FUZZ_SECONDS (build-fuzz)
# make soak         the random-key soak of the built program, SOAK_SECONDS long

BUILD   ?= build
DEBS    := cmake ninja-build g++ pkg-config libgtest-dev libvterm-dev libbenchmark-dev \
           dpkg-dev groff-base man-db cups cups-client libcups2-dev \
           clang libclang-rt-14-dev libncurses-dev strace
CMAKE_FLAGS ?=
# Only for make screenshots: zlib for the PNG files, and the VGA console font.
SHOT_DEBS := zlib1g-dev console-setup-linux
SHOT_FONT ?= /usr/share/consolefonts/Uni2-VGA16.psf.gz

.PHONY: all run test bench deb screenshots deps clean clang-test sanitize fuzz soak

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) --target tavo

run: all
	./$(BUILD)/tavo

test: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

# Also writes the figures into docs/PERFORMANCE.md.
bench: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	mkdir -p docs
	./$(BUILD)/tavo_bench --doc docs/PERFORMANCE.md

deb: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	cd $(BUILD) && cpack -G DEB

# Configures again, so that a zlib installed just now is found.
screenshots: $(BUILD)/build.ninja
	$(MAKE) deps DEBS="$(DEBS) $(SHOT_DEBS)"
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) --target tavo_screenshots
	./$(BUILD)/tavo_screenshots $(SHOT_FONT) docs

# --- Checking builds, each in its own directory -------------------------
CLANG_BUILD    ?= build-clang
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD     ?= build-fuzz
FUZZ_SECONDS   ?= 60
FUZZ_TARGETS   := key_decoder_fuzz number_parse_fuzz number_text_fuzz renderer_fuzz flow_fuzz
SOAK_SECONDS   ?= 600
SOAK_SEED      ?= 1
# The first sanitizer report ends the process; leaks are reported too.
export ASAN_OPTIONS  ?= abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS ?= print_stacktrace=1

clang-test: | deps
	$(MAKE) test BUILD=$(CLANG_BUILD) CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)"

sanitize: | deps
	$(MAKE) test BUILD=$(SANITIZE_BUILD) \
	  CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DTAVO_SANITIZE=ON $(CMAKE_FLAGS)"

# Each target runs FUZZ_SECONDS from its seeds (tests/fuzz/<target>/) into a
# scratch corpus; a finding is kept as $(FUZZ_BUILD)/findings/<target>-crash-*.
fuzz: | deps
	test -f $(FUZZ_BUILD)/build.ninja || cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_CXX_COMPILER=clang++ -DTAVO_FUZZ=ON -DTAVO_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) --target fuzz_targets
	mkdir -p $(FUZZ_BUILD)/findings
	for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_BUILD)/corpus/$$t && mkdir -p $(FUZZ_BUILD)/corpus/$$t && \
	  ./$(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=30 -max_len=1024 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- $(FUZZ_BUILD)/corpus/$$t tests/fuzz/$$t || exit 1; \
	done

# With a sanitized build (BUILD=build-sanitize) leak checking is off: its
# check at exit traces the process, which holds back a stop sent meanwhile,
# and the sanitized test suite checks leaks anyway.
soak: $(BUILD)/build.ninja
	cmake --build $(BUILD) --target tavo_soak
	ASAN_OPTIONS=detect_leaks=0 ./$(BUILD)/tavo_soak --seconds $(SOAK_SECONDS) --seed $(SOAK_SEED)

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

# Installs the Debian packages that are missing (as root), or says how to.
deps:
	@missing=""; for p in $(DEBS); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "Missing packages. Run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

clean:
	rm -rf $(BUILD) $(CLANG_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
