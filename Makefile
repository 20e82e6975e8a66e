# The two commands of the README, wrapped around CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo sanitize bench fuzz stress stress-quick clean package mutate

all: build

deps:
	./scripts/install-deps

# A build folder is configured once; the build itself re-runs CMake when a CMakeLists.txt changes.
configure: deps
	@if [ ! -f $(BUILD)/build.ninja ] || [ -n "$(CMAKE_FLAGS)" ]; then \
		cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Every test, without a display; Chromium's sandbox is off because tests may run as root.
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 ctest --output-on-failure -j 2

# The tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DQUILLARY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Every fuzz target for FUZZ_SECONDS (default 60) each; installs clang and its fuzzer runtime if missing.
FUZZ_SECONDS ?= 60
fuzz:
	./scripts/fuzz $(FUZZ_SECONDS)

# Load and fault runs of the content server and the creator (a few minutes; the quick one under a minute).
stress: build
	cmake --build $(BUILD) -j $(JOBS) --target quillary_stress
	./scripts/stress $(BUILD)

stress-quick: build
	cmake --build $(BUILD) -j $(JOBS) --target quillary_stress
	./scripts/stress $(BUILD) quick

# The mutation run: every fault of scripts/mutations.tsv applied in turn to a copy in build-mutate/, and
# whether the tests catch it (MUTATE=pattern picks faults by id).
mutate: deps
	./scripts/mutate $(MUTATE)

demo: build
	./scripts/demo $(BUILD)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target quillary_bench
	./scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-mutate

# The Debian package quillary_VERSION_amd64.deb in $(BUILD), checked by lintian where it is installed.
package: build
	cd $(BUILD) && cpack -G DEB
	if command -v lintian >/dev/null; then lintian --fail-on error --display-level '>=info' $(BUILD)/quillary_*_amd64.deb; \
	else echo "package: lintian is not installed, the package is not checked"; fi
