# make run   builds PARLOTEX and runs it
# make test  builds everything and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake make g++ binutils libgtest-dev python3 dosbox

.PHONY: all deps build run test clean

all: build

deps:
	@bash tools/need-packages.sh $(PACKAGES)

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/parlotex-vpc

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
