# Front door. make test: set up, build, run every test. make run: start the cleaner.
# make bench: benchmarks. make package: the release package build/dist/QuorvelSetup.exe.
SHELL := /bin/bash
B     := build
W32   := $(B)/win32
W64   := $(B)/win64
JOBS  ?= 2
CMAKE_GEN := -G "Unix Makefiles"

.PHONY: all build test bench run package bootstrap prefix clean

all: build

bootstrap:
	@tools/bootstrap

# The deliverables (PE32) land in build/bin; the 64-bit build carries the tests.
$(W32)/CMakeCache.txt: | bootstrap
	@cmake -S . -B $(W32) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake \
	  -DQUORVEL_TESTS=OFF -DQUORVEL_SMOKE_TESTS=ON -DQUORVEL_BIN_DIR=$(CURDIR)/$(B)/bin >/dev/null

$(W64)/CMakeCache.txt: | bootstrap
	@cmake -S . -B $(W64) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-mingw.cmake \
	  -DQUORVEL_TESTS=ON -DQUORVEL_WIN32_TESTS_DIR=$(CURDIR)/$(W32)/tests >/dev/null

build: bootstrap $(W32)/CMakeCache.txt $(W64)/CMakeCache.txt
	@cmake --build $(W32) -j$(JOBS) -- --no-print-directory -s
	@cmake --build $(W64) -j$(JOBS) -- --no-print-directory -s

prefix: bootstrap
	@tools/wineprefix

test: build prefix
	@tools/with-display ctest --test-dir $(W64) --output-on-failure -j$(JOBS) $(CTEST_ARGS)

bench: build prefix
	@cmake --build $(W64) -j$(JOBS) --target benchmarks -- --no-print-directory -s
	@tools/with-display bench/run $(W64)/bench

# Without a display: a picture of the first page in build/screenshots/quorvel.png.
run: build prefix
	@tools/run-cleaner

package: build
	@echo "make package: not built yet" >&2; exit 1

clean:
	rm -rf $(W32) $(W64) $(B)/bin $(B)/dist
