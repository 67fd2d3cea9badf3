# Front door: `make demo` and `make test` do all set-up on a fresh machine.
SHELL := /bin/bash
.DEFAULT_GOAL := build

# zlib for MinGW: deflate for upgradelogctl collect. python3: the tests that
# read the tool's JSON and archives on the Linux side.
# clang, lld and llvm: the import library for Microsoft's linker (llvm-dlltool),
# the test that links against it (clang, lld-link), and the native fuzzing of
# the path code (clang's libFuzzer and sanitizer run-times).
# nsis: makensis, for the example and the test update programs made with NSIS.
# locales: the ja_JP source the tests make a locale from, so that Wine runs
# the switch table under the double-byte code page 932.
PACKAGES := g++-mingw-w64-i686-win32 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 cmake ninja-build googletest \
	libz-mingw-w64-dev python3 clang lld llvm libclang-rt-14-dev nsis locales
TOOLS_PRESENT := $(shell command -v i686-w64-mingw32-g++-win32 i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix cmake ninja \
	clang lld-link llvm-dlltool makensis >/dev/null \
	&& [ -x /usr/lib/wine/wine64 ] && [ -d /usr/src/googletest ] && command -v python3 >/dev/null \
	&& [ -f /usr/share/i18n/locales/ja_JP ] && [ -f /usr/x86_64-w64-mingw32/lib/libz.a ] && [ -f /usr/i686-w64-mingw32/lib/libz.a ] \
	&& ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 && echo yes)

.PHONY: deps build test test-long test32 demo bench fuzz package mutants clean

deps:
ifneq ($(TOOLS_PRESENT),yes)
	apt-get update
	DEBIAN_FRONTEND=noninteractive apt-get install -y $(PACKAGES)
endif

# What ships, and only that: both DLLs with their import libraries and both
# builds of upgradelogctl, installed into dist/win32 (shipped) and dist/win64
# (tested). The tests, the examples and the benchmark are built by the goals
# that run them.
SHIPPED_TARGETS := upgradelog upgradelogctl upgradelog_msvc_implib
build: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 --target $(SHIPPED_TARGETS)
	cmake --install build/win32 >/dev/null
	cmake --preset win64 >/dev/null
	cmake --build --preset win64 --target $(SHIPPED_TARGETS)
	cmake --install build/win64 >/dev/null

test: build
	cmake --build --preset win64
	ctest --preset win64
	$(MAKE) test32

# The tests too long for every run (label `long`, which the win64 preset
# leaves out): collect with an archive full by bytes, about 3.5 minutes and
# 8 GiB of disk for a moment.
test-long: build
	cmake --build --preset win64
	ctest --test-dir build/win64 -L long --output-on-failure

# The shipped 32-bit DLL under WoW64, through qemu-user (docs/developing.md).
test32: build
	tests/wine/setup-wow64.sh
	cmake --preset wow64 >/dev/null
	cmake --build --preset wow64
	tests/wine/run-wow64.sh build/wow64

demo: build
	cmake --build --preset win64 --target update_linked update_dynamic update_nsis update_nsis_x86
	examples/run-demo.sh

bench: build
	cmake --build --preset win64 --target log_bench
	bench/run-bench.sh

# Planted faults (tests/mutants.txt), each in a copy of the tree under
# build/mutants, rebuilt and run against the tests its row names; every row
# must be killed. Too long for make test (docs/developing.md, "Planted faults").
mutants: build
	tools/mutants.py "$(MUTANTS)"

# Release archives of both trees and their checksums, in dist/.
package: build
	tools/package.sh dist

# A longer fuzzing campaign: make fuzz FUZZ_SECONDS=3600 (each target in turn).
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := $(basename $(notdir $(wildcard tests/fuzz/*.cpp)))
fuzz: deps
	for target in $(FUZZ_TARGETS); do \
		tests/fuzz/run-fuzz.sh $(CURDIR) $(CURDIR)/build/native $$target $(FUZZ_SECONDS) || exit 1; \
	done

clean:
	rm -rf build dist
