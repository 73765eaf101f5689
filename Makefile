# make run   builds PARLOTEX and runs it over your shell (the terminal host)
# make test  builds everything and runs every test
# make bench builds everything and measures the budgets of bench/ (DOSBox, the terminal host)
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake make g++ binutils libgtest-dev python3 dosbox pkg-config libvterm-dev \
            libespeak-ng-dev espeak-ng tmux

.PHONY: all deps build run test bench clean

all: build

deps:
	@bash tools/need-packages.sh $(PACKAGES)

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/parlotex RUN

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/popup_stack.py
	@PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/terminal_popup.py

clean:
	rm -rf $(BUILD)
