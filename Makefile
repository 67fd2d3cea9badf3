# Front door: `make demo` and `make test` do all set-up on a fresh machine.
SHELL := /bin/bash
.DEFAULT_GOAL := build

# clang, lld and llvm: the import library for Microsoft's linker (llvm-dlltool)
# and the test that links against it (clang, lld-link).
PACKAGES := g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-posix wine64 cmake ninja-build googletest clang lld llvm
TOOLS_PRESENT := $(shell command -v i686-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-posix cmake ninja \
	clang lld-link llvm-dlltool >/dev/null \
	&& [ -x /usr/lib/wine/wine64 ] && [ -d /usr/src/googletest ] && echo yes)

.PHONY: deps build test demo bench clean

deps:
ifneq ($(TOOLS_PRESENT),yes)
	apt-get update
	DEBIAN_FRONTEND=noninteractive apt-get install -y $(PACKAGES)
endif

# Both DLLs, installed into dist/win32 (shipped) and dist/win64 (tested).
build: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32
	cmake --install build/win32 >/dev/null
	cmake --preset win64 >/dev/null
	cmake --build --preset win64
	cmake --install build/win64 >/dev/null

test: build
	ctest --preset win64

demo: build
	examples/run-demo.sh

bench: build
	bench/run-bench.sh

clean:
	rm -rf build dist
