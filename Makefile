# Entry points of the kit. Every target first installs the packages of its own group that
# are missing (scripts/setup.sh, scripts/packages.txt); the configurations are the presets
# of CMakePresets.json (release: build/, sanitize: build-sanitize/, m32: build-m32/,
# fuzz: build-fuzz/).
JOBS ?= 2

.PHONY: all setup build test test-release test-sanitize test-m32 demo bench install package clean

all: build

# Every group: what a fresh machine needs for all the targets below.
setup:
	@scripts/setup.sh

build:
	@scripts/setup.sh build
	cmake --preset release
	cmake --build --preset release -j$(JOBS)

# Every test: the optimised build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the 32-bit layout build where the toolchain has -m32.
test: test-release test-sanitize test-m32

test-release: build
	@scripts/setup.sh test package
	ctest --preset release -j$(JOBS)

test-sanitize:
	@scripts/setup.sh build test
	cmake --preset sanitize
	cmake --build --preset sanitize -j$(JOBS)
	ctest --preset sanitize -j$(JOBS)

# The 32-bit build checks the layout byte for byte. Where this kernel cannot run
# 32-bit programs, its tests run under qemu-i386 (Debian's qemu-user).
test-m32:
	@scripts/setup.sh build m32
	@if ! echo 'int main(){return 0;}' | g++ -m32 -x c++ - -o /tmp/kit-m32-probe 2>/dev/null; then \
	  echo "test-m32: no 32-bit toolchain (g++ -m32); the 32-bit layout build is skipped"; \
	else \
	  if /tmp/kit-m32-probe 2>/dev/null; then emulator=""; else emulator="-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-i386"; \
	    echo "test-m32: this kernel cannot run 32-bit programs; the 32-bit tests run under qemu-i386"; fi; \
	  cmake --preset m32 $$emulator && \
	  cmake --build --preset m32 -j$(JOBS) && \
	  ctest --preset m32 -j$(JOBS); \
	fi

demo: build
	@scripts/setup.sh demo
	scripts/demo.sh

bench: build
	scripts/bench.sh

install: build
	cmake --install build --prefix $(or $(PREFIX),build/root)

# A Debian package of the server root under /opt/skiff, in build/.
package: build
	@scripts/setup.sh package
	cd build && cpack -G DEB

clean:
	rm -rf build build-sanitize build-m32 build-fuzz

# Fuzzing (clang, ASan+UBSan, build-fuzz): every fuzz target FUZZ_SECONDS each.
# MERGE=1 minimises what was found into the committed corpus (fuzz/corpus).
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	@scripts/setup.sh build fuzz
	fuzz/run.sh $(FUZZ_SECONDS)
