# Quick start on Debian 12 (as root or with sudo):
#   make demo   installs what is missing, builds, renders the built-in clip into out/
#   make test   installs what is missing, builds, runs every test
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
WINDOWS_DIR ?= build-windows
# WERROR=ON (as CI sets it) turns warnings into errors in every build.
WERROR ?= OFF
VERSION := $(shell awk '/^project.QuorVantile VERSION/ {print $$3}' CMakeLists.txt)

.PHONY: all deps configure build test sanitize soak fuzz bench demo docs windows \
	test-windows package format clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQV_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Everything make test runs, qv-render and its FFmpeg decoding and encoding included, under
# AddressSanitizer (with leak checks) and UndefinedBehaviorSanitizer.
sanitize: deps
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" \
		-DQV_SANITIZE=ON -DQV_BUILD_TOOLS=ON -DQV_WERROR=$(WERROR) >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets of fuzz/, built with clang in build-fuzz/ and run FUZZ_SECONDS each from
# the seeds in fuzz/corpus/.
fuzz:
	@./scripts/install-deps.sh --fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug \
		"-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DQV_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target qv_fuzz
	@./fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# The long soak: 20,000 frames of hostile parameters, sizes and instances (about half an hour).
soak: build
	@$(BUILD_DIR)/tests/qv_soak --frames 20000

# With Mesa's shader cache off: instantiation and stalls as on a machine new to the effect.
bench:
	@./scripts/install-deps.sh --bench
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQV_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target qv_bench
	@MESA_SHADER_CACHE_DISABLE=true $(BUILD_DIR)/bench/qv_bench --benchmark_counters_tabular=true

demo: build
	@mkdir -p out
	@$(BUILD_DIR)/tools/qv-render/qv-render --overwrite --size 1280x720 --seconds 6 \
		--sheet out/demo-sheet.png out/demo.mp4
	@$(BUILD_DIR)/tools/qv-render/qv-render --overwrite --size 1280x720 --seconds 4 \
		--set Scope=Person --set Material=Solid --set Debris=0.8 \
		--sheet out/demo-debris-sheet.png out/demo-debris.mp4

# QuorVantile.dll, cross-built with mingw-w64 (GLEW from Debian's source), with its tests.
# -O2 as the Linux build has, so that both modules compute alike.
# The README's generated parts: the parameter table and the pictures in docs/ (a few minutes).
docs: build
	@./scripts/make-docs.sh $(BUILD_DIR)

windows:
	@./scripts/install-deps.sh --windows
	@./scripts/build-windows-deps.sh $(WINDOWS_DIR)/deps
	@cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
		-DQV_WINDOWS_DEPS=$(abspath $(WINDOWS_DIR)/deps) -DQV_LINUX_BUILD=$(abspath $(BUILD_DIR)) \
		-DCMAKE_CROSSCOMPILING_EMULATOR=$(abspath scripts/wine-run.sh) -DQV_WERROR=$(WERROR) \
		>/dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)

# The Windows module tests, its platform layer's tests and the parity check against the Linux
# module, under Wine with a virtual X server.
test-windows: build windows
	@xvfb-run -a ./scripts/test-windows.sh $(WINDOWS_DIR)

# dist/QuorVantile-<version>-linux-x86_64.zip and -windows-x86_64.zip.
package: build windows
	@./scripts/package.sh $(VERSION) $(BUILD_DIR)/QuorVantile.so $(WINDOWS_DIR)/QuorVantile.dll \
		$(WINDOWS_DIR)/deps

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD_DIR) build-sanitize $(WINDOWS_DIR) dist
