# Quick start on Debian 12 (as root or with sudo):
#   make demo   installs what is missing, builds, renders the built-in clip into out/
#   make test   installs what is missing, builds, runs every test
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test sanitize soak fuzz bench demo format clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Everything make test runs, qv-render and its FFmpeg decoding and encoding included, under
# AddressSanitizer (with leak checks) and UndefinedBehaviorSanitizer.
sanitize: deps
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" \
		-DQV_SANITIZE=ON -DQV_BUILD_TOOLS=ON >/dev/null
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

bench:
	@./scripts/install-deps.sh --bench
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target qv_bench
	@$(BUILD_DIR)/bench/qv_bench --benchmark_counters_tabular=true

demo: build
	@mkdir -p out
	@$(BUILD_DIR)/tools/qv-render/qv-render --size 1280x720 --seconds 6 \
		--sheet out/demo-sheet.png out/demo.mp4
	@$(BUILD_DIR)/tools/qv-render/qv-render --size 1280x720 --seconds 4 \
		--set Scope=Person --set Material=Solid --set Debris=0.8 \
		--sheet out/demo-debris-sheet.png out/demo-debris.mp4

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD_DIR) build-sanitize
