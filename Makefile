# make        builds build/tavo
# make run    builds it and starts it
# make test   builds everything and runs every test
# make bench  builds and runs the benchmarks
# make deb    builds the Debian package build/tavo_<version>_<arch>.deb
# make screenshots  draws the README's pictures of the screens again (docs/*.png)

BUILD   ?= build
DEBS    := cmake ninja-build g++ pkg-config libgtest-dev libvterm-dev libbenchmark-dev \
           dpkg-dev groff-base man-db cups cups-client libcups2-dev
CMAKE_FLAGS ?=
# Only for make screenshots: zlib for the PNG files, and the VGA console font.
SHOT_DEBS := zlib1g-dev console-setup-linux
SHOT_FONT ?= /usr/share/consolefonts/Uni2-VGA16.psf.gz

.PHONY: all run test bench deb screenshots deps clean

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) --target tavo

run: all
	./$(BUILD)/tavo

test: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

bench: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	./$(BUILD)/tavo_bench

deb: $(BUILD)/build.ninja
	cmake --build $(BUILD)
	cd $(BUILD) && cpack -G DEB

# Configures again, so that a zlib installed just now is found.
screenshots: $(BUILD)/build.ninja
	$(MAKE) deps DEBS="$(DEBS) $(SHOT_DEBS)"
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) --target tavo_screenshots
	./$(BUILD)/tavo_screenshots $(SHOT_FONT) docs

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
	rm -rf $(BUILD)
