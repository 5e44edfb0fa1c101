# make        builds build/tavo
# make run    builds it and starts it
# make test   builds everything and runs every test
# make check  builds the unit tests and runs them: the fast inner loop
# make test-as-user  the same as an ordinary user with a plain PATH (run as root)
# make bench  builds and runs the benchmarks: every figure beside its floor, then the browser's (build/docs/PERFORMANCE.md)
# make deb    builds the Debian package build/tavo_<version>_<arch>.deb
# make screenshots  draws the README's pictures of the screens and of the page in Chromium (build/docs/*.png)
# make docs   the same two into docs/, the files the README shows
# make web    builds the browser version into build-web/site (all static files)
# make web-run  builds it and serves it on 127.0.0.1, printing the URL
# make clang-test   builds with clang++ and runs every test (build-clang)
# make sanitize     builds with ASan + UBSan and runs every test (build-sanitize)
# make fuzz         runs each libFuzzer target FUZZ_SECONDS (build-fuzz)
# make soak         the random-key soak of the built program, SOAK_SECONDS long
# make format       rewrites src tests bench tools with clang-format
# make format-check fails when clang-format would change a file
# make lint         clang-tidy with the checks of .clang-tidy (build/lint.log)
# make build-all    builds every target: the program, tests, benchmarks, soak, screenshot tool
# make dist         the release tarball build/tavo-<version>.tar.gz, from the committed tree
# make autopkgtest  as root: make deb, then debian/tests with autopkgtest on the installed package

BUILD   ?= build
CMAKE_FLAGS ?=
# DEB_FLAGS=1: a build directory is configured with Debian's compiler and
# linker flags, as dpkg-buildflags gives them to the package's build with its
# hardening (debian/rules), with libstdc++'s assertions and -Werror (CI).
# CMake reads no CPPFLAGS: they go with the compiler's flags, as debhelper's
# cmake build passes them.
DEB_FLAGS ?=
DEB_FLAG = $$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1))
CONFIGURE_ENV = $(if $(DEB_FLAGS),CXXFLAGS="$(call DEB_FLAG,CXXFLAGS) $(call DEB_FLAG,CPPFLAGS) -D_GLIBCXX_ASSERTIONS -Werror" \
                LDFLAGS="$(call DEB_FLAG,LDFLAGS)")
# Where make bench and make screenshots write; make docs passes docs.
DOCS    ?= $(BUILD)/docs
# How many jobs dpkg-buildpackage runs (a number or auto).
DEB_JOBS ?= auto

# The Debian packages each target needs; tools/deps.sh installs the missing
# ones as root, or says how to.
# Building and running the program.
BUILD_DEBS := cmake ninja-build g++ libcups2-dev
# Building the tests and their harnesses (also the benchmarks, the soak and
# the screenshots, which use them).
TEST_BUILD_DEBS := pkg-config libgtest-dev libvterm-dev
# make deb: dpkg-buildpackage, debhelper, and build-essential, which
# dpkg-checkbuilddeps requires besides what debian/control names.
DEB_DEBS := build-essential dpkg-dev debhelper
# Running the tests: a CUPS scheduler and its commands, groff and lexgrog
# for the manual page, make deb and lintian for the package, a real xterm
# on a virtual X display, kitty and GNU screen there with ImageMagick to
# take and compare their pictures, tmux for the text of its panes, and the
# terminfo entries the table of terminal types is checked against.
TEST_DEBS := cups cups-client groff-base man-db $(DEB_DEBS) lintian xterm xvfb xdotool ncurses-term \
             kitty screen tmux imagemagick
# make dist: git archive. The tests also make the tarball, run the
# package's own tests (python3) and check its desktop entry.
DIST_DEBS := git
TEST_DEBS += $(DIST_DEBS) python3 desktop-file-utils
# The package's build runs the unit tests (debian/rules), so make deb needs
# their build's packages too.
DEB_DEBS += $(TEST_BUILD_DEBS)
# make autopkgtest: the package's tests on the package as installed.
AUTOPKGTEST_DEBS := autopkgtest
# The checking builds: clang++ 14, its sanitizer runtimes and libFuzzer.
CHECK_DEBS := clang libclang-rt-14-dev
# make format, format-check and lint.
STYLE_DEBS := clang-format clang-tidy
# The benchmarks: Google Benchmark, the ncurses program they compare frames
# with, strace to count write calls, valgrind to count instructions, and
# dpkg-buildflags for the build made as the package makes it.
BENCH_DEBS := libbenchmark-dev libncurses-dev strace valgrind dpkg-dev
# The screenshots: zlib for the PNG files, and the VGA console font.
SHOT_DEBS := zlib1g-dev console-setup-linux
SHOT_FONT ?= /usr/share/consolefonts/Uni2-VGA16.psf.gz
# The browser version: Debian's emscripten (clang, libc++ and binaryen for
# WebAssembly), Node.js for it and for the font conversion, the VGA console
# font, and Python's web server for make web-run.
WEB_DEBS := emscripten nodejs console-setup-linux python3
# The browser tests (tests/web): Debian's Chromium, which playwright-core
# drives (npm ci installs it; the nodejs package brings npm), pdftotext for
# the printed PDF, and the screenshot tool's zlib and font for the pixels.
WEB_TEST_DEBS := chromium poppler-utils $(WEB_DEBS) $(SHOT_DEBS)

.DEFAULT_GOAL := all
.PHONY: all run test check test-as-user bench deb screenshots docs clean clang-test sanitize fuzz soak \
        deps-build deps-test-build deps-test deps-deb deps-check deps-bench deps-screenshots \
        deps-style web web-run deps-web
.PHONY: build-all dist autopkgtest deps-dist deps-autopkgtest

deps-build:
	@tools/deps.sh $(BUILD_DEBS)
deps-test-build:
	@tools/deps.sh $(BUILD_DEBS) $(TEST_BUILD_DEBS)
deps-test:
	@tools/deps.sh $(BUILD_DEBS) $(TEST_BUILD_DEBS) $(TEST_DEBS) $(WEB_TEST_DEBS)
deps-deb:
	@tools/deps.sh $(BUILD_DEBS) $(DEB_DEBS)
deps-dist:
	@tools/deps.sh $(DIST_DEBS)
deps-autopkgtest:
	@tools/deps.sh $(BUILD_DEBS) $(DEB_DEBS) $(AUTOPKGTEST_DEBS)
deps-check:
	@tools/deps.sh $(BUILD_DEBS) $(TEST_BUILD_DEBS) $(TEST_DEBS) $(CHECK_DEBS)
deps-style:
	@tools/deps.sh $(STYLE_DEBS)
deps-bench:
	@tools/deps.sh $(BUILD_DEBS) $(TEST_BUILD_DEBS) $(BENCH_DEBS) chromium $(WEB_DEBS)
deps-screenshots:
	@tools/deps.sh $(BUILD_DEBS) $(TEST_BUILD_DEBS) $(SHOT_DEBS) chromium $(WEB_DEBS)
deps-web:
	@tools/deps.sh cmake ninja-build $(WEB_DEBS)

# BUILD is configured without the tests until a target that needs them
# turns them on there (once; CMake keeps the setting).
CONFIGURE_PROGRAM = test -f $(BUILD)/build.ninja || $(CONFIGURE_ENV) cmake -S . -B $(BUILD) -G Ninja -DTAVO_TESTS=OFF $(CMAKE_FLAGS)
CONFIGURE_TESTS = { test -f $(BUILD)/build.ninja && grep -qsx 'TAVO_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt; } || \
                  $(CONFIGURE_ENV) cmake -S . -B $(BUILD) -G Ninja -DTAVO_TESTS=ON $(CMAKE_FLAGS)

all: | deps-build
	$(CONFIGURE_PROGRAM)
	cmake --build $(BUILD) --target tavo

run: all
	./$(BUILD)/tavo

# Most system tests wait in real time (the printing wait, a printer's
# deadline, a terminal's answer), not on the processor: four at a time per
# core, and at least eight.
TEST_JOBS ?= $(shell n=$$(nproc); echo $$((n * 4 > 8 ? n * 4 : 8)))
# More ctest options for make test, such as -LE web (every test but the browser's).
CTEST_FLAGS ?=

test: | deps-test
	$(CONFIGURE_TESTS)
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j$(TEST_JOBS) $(CTEST_FLAGS)

# The unit tests alone (no pseudo-terminal, built program or scheduler).
check: | deps-test-build
	$(CONFIGURE_TESTS)
	cmake --build $(BUILD) --target tavo_unit_tests
	cd $(BUILD) && ctest --output-on-failure -L unit -j$(TEST_JOBS)

# Every target of the tree: the program, the tests, the benchmarks and their
# helpers, the soak and the screenshot tool. Configures again, so that
# libraries installed just now are found.
build-all: | deps-test-build deps-bench deps-screenshots
	$(CONFIGURE_ENV) cmake -S . -B $(BUILD) -G Ninja -DTAVO_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target all tavo_screenshots

# The whole suite once more as an ordinary user, with PATH=/usr/local/bin:/usr/bin:/bin.
test-as-user: | deps-test
	tools/test-as-user CMAKE_FLAGS="$(CMAKE_FLAGS)"

# The site in headless Chromium, for the browser's figures and picture:
# node with the browser tests' packages, installed into BUILD by npm ci
# from tests/web/package-lock.json.
WEB_PACKAGES = cd $(BUILD)/web-tests && npm ci --no-audit --no-fund --ignore-scripts --prefer-offline
WEB_NODE = TAVO_WEB_MODULES=$(CURDIR)/$(BUILD)/web-tests/node_modules TAVO_WEB_SITE=$(CURDIR)/$(WEB_BUILD)/site node

# The program built as debian/rules builds it, with Debian's flags (all the
# hardening: every symbol bound at start) and the shared C++ runtime.
PACKAGED_BUILD ?= $(BUILD)/packaged
PACKAGE_FLAGS = DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=+all" dpkg-buildflags --get

bench: | deps-bench
	$(CONFIGURE_TESTS)
	cmake --build $(BUILD)
	test -f $(PACKAGED_BUILD)/build.ninja || \
	  CXXFLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS) $$($(PACKAGE_FLAGS) CXXFLAGS)" LDFLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)" \
	  cmake -S . -B $(PACKAGED_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None -DTAVO_TESTS=OFF -DTAVO_STATIC_CXX_RUNTIME=OFF
	cmake --build $(PACKAGED_BUILD) --target tavo
	mkdir -p $(DOCS)
	./$(BUILD)/tavo_bench --packaged $(PACKAGED_BUILD)/tavo --doc $(DOCS)/PERFORMANCE.md
	$(MAKE) web
	$(WEB_PACKAGES)
	$(WEB_NODE) bench/web/web_bench.mjs --doc $(DOCS)/PERFORMANCE.md

# dpkg-buildpackage writes into the parent directory: the package and its
# records are moved into BUILD. -tc cleans the tree afterwards.
deb: | deps-deb
	dpkg-buildpackage -b -us -uc -tc --jobs=$(DEB_JOBS)
	mkdir -p $(BUILD)
	version=$$(dpkg-parsechangelog -S Version) && arch=$$(dpkg-architecture -qDEB_HOST_ARCH) && \
	for file in tavo_$${version}_$$arch.deb tavo-dbgsym_$${version}_$$arch.deb \
	    tavo_$${version}_$$arch.buildinfo tavo_$${version}_$$arch.changes; do \
	  mv ../$$file $(BUILD)/ || exit 1; \
	done

# The release tarball $(BUILD)/tavo-<version>.tar.gz: the committed tree
# (HEAD) under tavo-<version>/, as git archive writes it, every file in
# git's order and with the commit's time, owned by root; gzip -n records no
# name and no time, so one commit always gives the same bytes. What is not
# committed is not in it.
VERSION = $(shell sed -n 's/^project.tavo VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
dist: | deps-dist
	mkdir -p $(BUILD)
	git -c tar.umask=0022 archive --format=tar --prefix=tavo-$(VERSION)/ -o $(BUILD)/tavo-$(VERSION).tar HEAD
	gzip -n -9 -f $(BUILD)/tavo-$(VERSION).tar
	@git diff --quiet HEAD -- || echo "make dist: changes that are not committed are not in the tarball" >&2

# The package's own tests (debian/tests) on the package that make deb
# builds, installed on this machine, which autopkgtest's null testbed is
# (as root; CI). The package is removed again unless it was installed before.
autopkgtest: deb | deps-autopkgtest
	rm -rf $(BUILD)/autopkgtest
	installed=$$(dpkg-query -W -f='$${Status}' tavo 2>/dev/null); \
	autopkgtest --output-dir=$(BUILD)/autopkgtest --no-built-binaries \
	  $(BUILD)/tavo_$(VERSION)_$$(dpkg --print-architecture).deb . -- null; status=$$?; \
	[ "$$installed" = "install ok installed" ] || dpkg --purge tavo >/dev/null; \
	exit $$status

# Configures again, so that a zlib installed just now is found.
screenshots: | deps-screenshots
	$(CONFIGURE_ENV) cmake -S . -B $(BUILD) -G Ninja -DTAVO_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target tavo_screenshots
	mkdir -p $(DOCS)
	./$(BUILD)/tavo_screenshots $(SHOT_FONT) $(DOCS)
	$(MAKE) web
	$(WEB_PACKAGES)
	$(WEB_NODE) tools/web_screenshot.mjs $(DOCS)/web.png

# The README's pictures and docs/PERFORMANCE.md, made again in place.
docs:
	$(MAKE) screenshots DOCS=docs
	$(MAKE) bench DOCS=docs

# --- The browser version -------------------------------------------------
# build-web/site holds everything the page needs; any static web server
# serves it. Debian's emcc finds its own JavaScript modules only through
# NODE_PATH.
WEB_BUILD ?= build-web
WEB_PORT  ?= 8023
web web-run: export NODE_PATH := /usr/share/nodejs

web: | deps-web
	test -f $(WEB_BUILD)/build.ninja || emcmake cmake -S cmake/web -B $(WEB_BUILD) -G Ninja
	cmake --build $(WEB_BUILD)

web-run: web
	@echo "TAVO in a browser: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)/site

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

clang-test: | deps-check
	$(MAKE) test BUILD=$(CLANG_BUILD) CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)"

# The browser tests run the same site (built by emcc) in every build, so
# the sanitized one leaves them out.
sanitize: | deps-check
	$(MAKE) test BUILD=$(SANITIZE_BUILD) CTEST_FLAGS="-LE web $(CTEST_FLAGS)" \
	  CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=clang++ -DTAVO_SANITIZE=ON $(CMAKE_FLAGS)"

# The targets run side by side, each FUZZ_SECONDS from its seeds
# (tests/fuzz/<target>/) into a scratch corpus, its output in
# $(FUZZ_BUILD)/<target>.log; a finding is kept as
# $(FUZZ_BUILD)/findings/<target>-crash-*. The log of a target that failed is
# shown whole, the others' final figures only.
fuzz: | deps-check
	test -f $(FUZZ_BUILD)/build.ninja || $(CONFIGURE_ENV) cmake -S . -B $(FUZZ_BUILD) -G Ninja \
	  -DCMAKE_CXX_COMPILER=clang++ -DTAVO_FUZZ=ON -DTAVO_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) --target fuzz_targets
	mkdir -p $(FUZZ_BUILD)/findings
	@pids=""; for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_BUILD)/corpus/$$t && mkdir -p $(FUZZ_BUILD)/corpus/$$t && \
	  { ./$(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=30 -max_len=1024 -print_final_stats=1 \
	      -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- $(FUZZ_BUILD)/corpus/$$t tests/fuzz/$$t \
	      > $(FUZZ_BUILD)/$$t.log 2>&1 & } ; pids="$$pids $$t:$$!"; \
	done; \
	failed=""; for entry in $$pids; do \
	  wait $${entry#*:} || failed="$$failed $${entry%%:*}"; \
	done; \
	for t in $(FUZZ_TARGETS); do \
	  case " $$failed " in \
	    *" $$t "*) echo "== $$t FAILED"; cat $(FUZZ_BUILD)/$$t.log ;; \
	    *) echo "== $$t"; grep -E '^(Done|stat::)' $(FUZZ_BUILD)/$$t.log ;; \
	  esac; \
	done; \
	test -z "$$failed"

# With a sanitized build (BUILD=build-sanitize) leak checking is off: its
# check at exit traces the process, which holds back a stop sent meanwhile,
# and the sanitized test suite checks leaks anyway.
soak: | deps-test-build
	$(CONFIGURE_TESTS)
	cmake --build $(BUILD) --target tavo_soak
	ASAN_OPTIONS=detect_leaks=0 ./$(BUILD)/tavo_soak --seconds $(SOAK_SECONDS) --seed $(SOAK_SEED)

# --- House style ----------------------------------------------------------
# clang-format with .clang-format over every C++ file of ours; clang-tidy with
# the checks of .clang-tidy over every file the build compiles.
FORMAT_FILES = $(shell find src tests bench tools -name '*.cpp' -o -name '*.h' | sort)
LINT_JOBS ?= $(shell nproc)

format: | deps-style
	clang-format -i $(FORMAT_FILES)

format-check: | deps-style
	clang-format --dry-run -Werror $(FORMAT_FILES)

lint: | deps-style deps-test-build
	$(CONFIGURE_TESTS)
	cmake --build $(BUILD)
	run-clang-tidy -p $(BUILD) -quiet -j $(LINT_JOBS) '$(CURDIR)/(src|tests|bench|tools)/' > $(BUILD)/lint.log 2>&1 || \
	  { grep -E 'warning:|error:' -A3 $(BUILD)/lint.log; exit 1; }

clean:
	rm -rf $(BUILD) $(CLANG_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
