# Front door. make test: set up, build, run every test. make run: start the cleaner.
# make bench: benchmarks. make package: the release package build/dist/QuorvelSetup.exe
# (make reproducible: proof that clean builds give it byte for byte);
# make package SIGN_CERT=cert.pem SIGN_KEY=key.pem [SIGN_PASS=...]: the same release
# signed, build/dist/signed/QuorvelSetup.exe.
SHELL := /bin/bash
B     := build
W32   := $(B)/win32
W64   := $(B)/win64
JOBS  ?= 2
CMAKE_GEN := -G "Unix Makefiles"

.PHONY: all build test bench run package reproducible bootstrap prefix clean fuzz

# Each make run notes the wall time of its steps here (tools/timed); make test
# ends with them in a table (tools/test-times).
export QUORVEL_TIMES := $(CURDIR)/$(B)/times/$(shell date +%s%N)

all: build

bootstrap:
	@tools/timed bootstrap tools/bootstrap

# The deliverables (PE32) land in build/bin; the 64-bit build carries the tests.
$(W32)/CMakeCache.txt: | bootstrap
	@tools/timed win32-configure cmake -S . -B $(W32) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake \
	  -DQUORVEL_TESTS=OFF -DQUORVEL_SMOKE_TESTS=ON -DQUORVEL_BIN_DIR=$(CURDIR)/$(B)/bin >/dev/null

# After the 32-bit tree: the 64-bit one packs and tests that tree's programs. The
# tests' outside paths: the Wine prefixes tools/wineprefix makes and the shipped
# files. A changed Makefile configures again, so existing trees get them.
$(W64)/CMakeCache.txt: Makefile | bootstrap $(W32)/CMakeCache.txt
	@tools/timed win64-configure cmake -S . -B $(W64) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-mingw.cmake \
	  -DQUORVEL_TESTS=ON -DQUORVEL_WIN32_TESTS_DIR=$(CURDIR)/$(W32)/tests \
	  -DQUORVEL_WINEPREFIX=$(CURDIR)/$(B)/wineprefix \
	  -DQUORVEL_WINEPREFIX32=$(CURDIR)/$(B)/wineprefix32 \
	  -DQUORVEL_SHIPPED_BIN_DIR=$(CURDIR)/$(B)/bin >/dev/null

build: bootstrap $(W32)/CMakeCache.txt $(W64)/CMakeCache.txt
	@tools/timed win32 cmake --build $(W32) -j$(JOBS) -- --no-print-directory -s
	@tools/timed win64 cmake --build $(W64) -j$(JOBS) -- --no-print-directory -s

prefix: bootstrap
	@tools/timed prefix tools/wineprefix

# The closing table comes also after a failed run: it shows where that run stood.
test: build prefix
	@tools/wine32-mode
	@rc=0; tools/timed ctest tools/with-display ctest --test-dir $(W64) --output-on-failure \
	  -j$(JOBS) --output-junit $(CURDIR)/$(W64)/Testing/junit.xml $(CTEST_ARGS) || rc=$$?; \
	tools/test-times $(QUORVEL_TIMES) $(CURDIR)/$(W64)/Testing/junit.xml; exit $$rc

bench: build prefix
	@cmake --build $(W32) -j$(JOBS) --target bench_bare32 -- --no-print-directory -s
	@cmake --build $(W64) -j$(JOBS) --target benchmarks -- --no-print-directory -s
	@tools/with-display bench/run $(W64)/bench

# A long mutation run of the setup's unpacking, script reading and extraction:
# make fuzz SEED=n COUNT=n prints the cases, errors by kind, crashes, hangs and escapes.
SEED  ?= 1
COUNT ?= 20000
fuzz: build prefix
	@tools/with-display tools/winerun $(W64)/tests/setup_mutation_run.exe --seed $(SEED) --count $(COUNT)

# Without a display: a picture of the first page in build/screenshots/quorvel.png.
run: build prefix
	@tools/run-cleaner

# The shipped (PE32) programs packed by the 64-bit packer.exe: the two packers
# write the same bytes, and the 64-bit one starts in a second under wine64. The
# 64-bit tree makes it (target release_package): make test installs it.
# With SIGN_CERT and SIGN_KEY (PEM files) the release is also made signed, by
# osslsigncode, in a folder of its own; the key's password SIGN_PASS reaches the
# signer through the environment only.
export SIGN_PASS
package: build prefix
	@cmake --build $(W64) -j$(JOBS) --target release_package -- --no-print-directory -s
ifeq ($(SIGN_CERT)$(SIGN_KEY),)
	@echo $(CURDIR)/$(B)/dist/QuorvelSetup.exe
else
	@if [ -z "$(SIGN_CERT)" ] || [ -z "$(SIGN_KEY)" ]; then \
	  echo "make package: signing needs both SIGN_CERT and SIGN_KEY" >&2; exit 2; fi
	@tools/make-package --sign "$(SIGN_CERT)" "$(SIGN_KEY)" $(B)/bin $(W64)/bin/packer.exe \
	  $(CURDIR)/$(B)/dist/signed/QuorvelSetup.exe
endif

# Proof that the release is reproducible from any folder: the sources copied
# into two more folders, whose paths differ from this one's and from each
# other's in length and in their first letters, the shipped programs built
# there from clean, and packed; all three packages must be identical.
REPRO_DIRS := /tmp/quorvel-repro $(CURDIR)/$(B)/repro/Another-Folder-Of-A-Longer-Name
reproducible: package
	@rm -rf $(B)/repro $(REPRO_DIRS)
	@n=0; for dir in $(REPRO_DIRS); do n=$$((n + 1)); \
	  mkdir -p $$dir/src $(B)/repro/$$n && \
	  git ls-files -z --cached --others --exclude-standard | \
	    tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C $$dir/src && \
	  cmake -S $$dir/src -B $$dir/build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DQUORVEL_TESTS=OFF >/dev/null && \
	  cmake --build $$dir/build -j$(JOBS) --target setup quorvl32 dlgkit remover cleaner_help \
	    -- --no-print-directory -s && \
	  tools/make-package $$dir/build/bin $(W64)/bin/packer.exe \
	    $(B)/repro/$$n/QuorvelSetup.exe >/dev/null || exit 1; \
	  for f in setup.exe remover.exe quorvl32.exe dlgkit.dll quorvl.chm; do \
	    cmp $(B)/bin/$$f $$dir/build/bin/$$f || exit 1; \
	  done; \
	done
	@cmp $(B)/dist/QuorvelSetup.exe $(B)/repro/1/QuorvelSetup.exe
	@cmp $(B)/dist/QuorvelSetup.exe $(B)/repro/2/QuorvelSetup.exe
	@sha256sum $(B)/dist/QuorvelSetup.exe $(B)/repro/*/QuorvelSetup.exe
	@rm -rf $(REPRO_DIRS)
	@echo "reproducible: three clean builds in three folders, one package"

clean:
	rm -rf $(W32) $(W64) $(B)/bin $(B)/dist $(B)/repro
