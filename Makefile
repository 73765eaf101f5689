# make run   builds PARLOTEX and runs it over your shell (the terminal host)
# make test  builds and tests Debug (DOSBox too), Release, the sanitizers and the fuzz targets
# make check builds and tests Debug alone (DOSBox too): the quick loop while developing
# make bench builds everything and measures the budgets of bench/: resident bytes (link map), stacks (DOSBox),
#            the terminal host's pop-up and menu speech, the virtual PC's time for the end-to-end road
# make dosbox opens DOSBox at a DOS prompt with PARLOTEX.COM installed (its C: is $(BUILD)/dosbox-c)
# make dist  builds dist/PARLOTEX.ZIP (DOS) and the Debian package
# make install PREFIX=/usr/local installs the Linux host, its man page and the manual
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
PACKAGES := cmake make g++ binutils libgtest-dev python3 dosbox man-db groff-base pkg-config \
            libvterm-dev libespeak-ng-dev espeak-ng tmux
# the fuzz targets: clang and its libFuzzer
PACKAGES += clang libclang-rt-dev

.PHONY: all deps build run test check bench dosbox dist install clean

all: build

deps:
	@bash tools/need-packages.sh $(PACKAGES)

# The build's own output goes to $(BUILD)/build.log; a failure prints its errors.
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_RULE_MESSAGES=OFF >/dev/null
	@printf 'Building in %s ... ' '$(BUILD)'; \
	if cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory >$(BUILD)/build.log 2>&1; then echo done; \
	else echo "failed (all of it in $(BUILD)/build.log):"; grep -E -A8 'error|Error' $(BUILD)/build.log | head -n 80; exit 1; fi

run: build
	@$(BUILD)/parlotex RUN

test: deps
	@bash tools/run-tests.sh $(BUILD) $(JOBS)

check: deps
	@bash tools/run-tests.sh $(BUILD) $(JOBS) Debug

bench: build
	@memory=0; PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/memory.py || memory=1; \
	terminal=0; PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/terminal_popup.py || terminal=1; \
	speech=0; PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/menu_speech.py || speech=1; \
	road=0; PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/end_to_end.py || road=1; \
	PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/popup_stack.py && exit $$((memory | terminal | speech | road))

dosbox: build
	@mkdir -p $(BUILD)/dosbox-c && cp $(BUILD)/PARLOTEX.COM $(BUILD)/dosbox-c/ && cp README.md $(BUILD)/dosbox-c/README.TXT && cp $(BUILD)/PARLOTEX.DOC $(BUILD)/dosbox-c/
	@dosbox -c "mount c $(abspath $(BUILD))/dosbox-c" -c "c:" -c "PARLOTEX RUN" -c "dir"

dist: build
	@cmake --build $(BUILD) --target dist -- --no-print-directory

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(BUILD)-release $(BUILD)-sanitize $(BUILD)-fuzz
