# make run   builds PARLOTEX and runs it
# make test  builds and tests Debug (DOSBox too), Release, the sanitizers and the fuzz targets
# make bench builds everything and measures the budgets of bench/ (DOSBox)
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake make g++ binutils libgtest-dev python3 dosbox
# the fuzz targets: clang and its libFuzzer
PACKAGES += clang libclang-rt-dev

.PHONY: all deps build run test bench clean

all: build

deps:
	@bash tools/need-packages.sh $(PACKAGES)

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/parlotex-vpc

test: deps
	@bash tools/run-tests.sh $(BUILD) $(JOBS)

bench: build
	@PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/popup_stack.py

clean:
	rm -rf $(BUILD) $(BUILD)-release $(BUILD)-sanitize $(BUILD)-fuzz
