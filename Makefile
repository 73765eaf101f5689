# make run   builds PARLOTEX and runs it over your shell (the terminal host)
# make test  builds and tests Debug (DOSBox too), Release, the sanitizers and the fuzz targets
# make check builds and tests Debug alone (DOSBox too): the quick loop while developing
# make bench builds everything and measures the budgets of bench/: resident bytes (link map), stacks
#            (DOSBox and FreeDOS, each also with STACKUSE.COM), the terminal host's pop-up, menu
#            speech, throughput and long session, a listening user's speech (Release), the virtual PC's
#            time for the end-to-end road
# make dosbox opens DOSBox at a DOS prompt with PARLOTEX.COM installed (its C: is $(BUILD)/dosbox-c, with
#            the sample configuration file and the manual); it needs a display, EXIT closes it
# make dist  builds dist/PARLOTEX.ZIP (DOS) and the Debian package from a Release build with
#            Debian's hardening flags (in $(BUILD)-dist)
# make install PREFIX=/usr/local installs that build's Linux host (stripped), its man page, the
#            manual and the sample configuration, under DESTDIR if set; make uninstall with the
#            same PREFIX and DESTDIR removes what it installed and the folders it made
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
# What building the Linux host needs (make run, make install): the compiler and the
# libraries, Python for the manual, and Debian's build flags (dpkg-dev) for make install.
HOST_PACKAGES := cmake make g++ binutils python3 pkg-config libvterm-dev libespeak-ng-dev espeak-ng libspeechd-dev dpkg-dev
# What the tests need besides (make test, make check, make bench): GoogleTest, DOSBox, man,
# tmux, less and vi (the programs the host is compared under), and the Debian package's check
PACKAGES := $(HOST_PACKAGES) libgtest-dev dosbox man-db groff-base tmux less vim-tiny lintian
# the speech tests: a speech-dispatcher server of their own, with its generic output module
PACKAGES += speech-dispatcher
# the FreeDOS machine: QEMU and the tools that put files on its floppies
PACKAGES += qemu-system-x86 mtools
# the fuzz targets: clang and its libFuzzer
PACKAGES += clang libclang-rt-dev

DIST_BUILD := $(BUILD)-dist
# What Debian builds packages with: fortify, stack protector, relro and bind now.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

.PHONY: all deps host-deps build run test check bench dosbox dist dist-build install uninstall clean

all: build

deps:
	@bash tools/need-packages.sh $(PACKAGES)

host-deps:
	@bash tools/need-packages.sh $(HOST_PACKAGES)

# The build's own output goes to $(BUILD)/build.log; a failure prints its errors.
build: host-deps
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

# The terminal host is measured as it ships, optimised: from a Release build beside BUILD.
bench: deps build
	@mkdir -p $(BUILD)-release; cmake -S . -B $(BUILD)-release -DCMAKE_BUILD_TYPE=Release >/dev/null && \
	cmake --build $(BUILD)-release -j $(JOBS) --target parlotex >$(BUILD)-release/bench-build.log 2>&1 || \
	{ echo "the Release build failed (all of it in $(BUILD)-release/bench-build.log)"; exit 1; }
	@memory=0; PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/memory.py || memory=1; \
	terminal=0; PARLOTEX_BUILD=$(abspath $(BUILD)-release) python3 bench/terminal_popup.py || terminal=1; \
	PARLOTEX_BUILD=$(abspath $(BUILD)-release) python3 bench/terminal_throughput.py || terminal=1; \
	speech=0; PARLOTEX_BUILD=$(abspath $(BUILD)-release) python3 bench/menu_speech.py || speech=1; \
	PARLOTEX_BUILD=$(abspath $(BUILD)-release) python3 bench/listening.py || speech=1; \
	road=0; PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/end_to_end.py || road=1; \
	PARLOTEX_BUILD=$(abspath $(BUILD)) python3 bench/popup_stack.py && exit $$((memory | terminal | speech | road))

dosbox: build
	@bash tools/need-packages.sh dosbox
	@mkdir -p $(BUILD)/dosbox-c && cp $(BUILD)/PARLOTEX.COM docs/PARLOTEX $(BUILD)/PARLOTEX.DOC $(BUILD)/dosbox-c/ && \
	  cp README.md $(BUILD)/dosbox-c/README.TXT
	@dosbox -c "mount c $(abspath $(BUILD))/dosbox-c" -c "c:" -c "PARLOTEX RUN" -c "dir"

dist-build: host-deps
	@cmake -S . -B $(DIST_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	  "-DCMAKE_CXX_FLAGS=$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$($(BUILDFLAGS) LDFLAGS)" >/dev/null
	@printf 'Building in %s ... ' '$(DIST_BUILD)'; \
	if cmake --build $(DIST_BUILD) -j $(JOBS) --target parlotex manual changelog PARLOTEX_COM -- --no-print-directory >$(DIST_BUILD)/build.log 2>&1; \
	then echo done; else echo "failed (all of it in $(DIST_BUILD)/build.log):"; grep -E -A8 'error|Error' $(DIST_BUILD)/build.log | head -n 80; exit 1; fi

dist: dist-build
	@cmake --build $(DIST_BUILD) --target dist -- --no-print-directory

install: dist-build
	@bash tools/install.sh $(DIST_BUILD) $(PREFIX)

# What make install wrote under the same DESTDIR and PREFIX, as its list there says.
uninstall:
	@bash tools/uninstall.sh $(PREFIX)

clean:
	rm -rf $(BUILD) $(BUILD)-release $(BUILD)-sanitize $(BUILD)-fuzz $(DIST_BUILD)
