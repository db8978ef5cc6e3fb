# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
BUILD_SAN  ?= build-asan
BUILD_TSAN ?= build-tsan
JOBS       ?= $(shell nproc)
# CI turns warnings into errors.
WERROR     := $(if $(CI),ON,OFF)

# The clipboard and the sound run threads of their own: their tests run
# under ThreadSanitizer as well, in a third build of just those tests.
TSAN_TARGETS := clipboard_owner_test shutter_sound_test x11_clipboard_sound_test server_loss_test wayland_capture_test \
                wayland_clipboard_test
TSAN_TESTS   := Clipboard|ShutterSound|ServerLoss

.PHONY: run test bench deps build build-san build-tsan

run: build
	$(BUILD)/app/tessagrab-demo

test: build build-san build-tsan
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	ctest --test-dir $(BUILD_SAN) --output-on-failure -j$(JOBS)
	ctest --test-dir $(BUILD_TSAN) --output-on-failure -j$(JOBS) -R '$(TSAN_TESTS)'

# Capture speed against its floors and Qt, and the window's own costs: once
# as the scheduler places each benchmark and its Xvfb, once with both pinned
# to one CPU. Then the tool against scrot, maim and import.
BENCH_CPU  ?= 0
bench: build
	$(BUILD)/bench/tessagrab-bench
	taskset -c $(BENCH_CPU) $(BUILD)/bench/tessagrab-bench
	$(BUILD)/bench/tessagrab-window-bench
	taskset -c $(BENCH_CPU) $(BUILD)/bench/tessagrab-window-bench
	$(BUILD)/bench/tessagrab-command-bench
	$(BUILD)/bench/tessagrab-bench-clipboard-sound
	$(BUILD)/bench/tessagrab-bench-wayland
	TESSAGRAB_BENCH_REFRESH=1000 $(BUILD)/bench/tessagrab-bench-wayland
	$(BUILD)/bench/tessagrab-tool-bench

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAGRAB_WERROR=$(WERROR)
	cmake --build $(BUILD) -j$(JOBS)

# AddressSanitizer and UndefinedBehaviorSanitizer, in a second build directory.
build-san: deps
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DTESSAGRAB_WERROR=$(WERROR) \
	      -DTESSAGRAB_SANITIZE=address,undefined
	cmake --build $(BUILD_SAN) -j$(JOBS)

build-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=Debug -DTESSAGRAB_WERROR=$(WERROR) \
	      -DTESSAGRAB_SANITIZE=thread
	cmake --build $(BUILD_TSAN) -j$(JOBS) --target $(TSAN_TARGETS)
