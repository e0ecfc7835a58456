# Quorvel: `make run` builds and starts the program, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Tests wait on their tools and clips a good part of the time: one more than the cores keeps
# every core at work.
TEST_JOBS ?= $(shell expr $(JOBS) + 1)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test install deb clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
		echo "quorvel: no display found; run it anyway with 'QT_QPA_PLATFORM=offscreen make run' or 'xvfb-run make run'"; \
		exit 1; \
	fi
	@$(BUILD)/bin/quorvel

test: build
	@QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)

install: build
	@cmake --install $(BUILD) --prefix $(or $(PREFIX),/usr/local)

# The Debian package, from the committed tree; needs dpkg-dev, debhelper and lintian, which it
# installs.
deb:
	@BUILD=$(BUILD) scripts/build-deb

clean:
	@rm -rf $(BUILD)
