# Thin wrapper over CMake and Ninja.
#   make        release-with-debug-info build of the library and the console host in build/
#   make test   sanitizer build (ASan, UBSan, leak checking) in build-asan/, warnings as
#               errors, then ctest; every test program runs its tests in a shuffled order
#   make demo   builds and runs the demo on examples/
#   make bench  release build of the benchmarks, then runs them
#   make docs   writes the generated tables of the language reference and the guide's picture
#   make fuzz   libFuzzer build with clang in build-fuzz/, runs each target for FUZZ_SECONDS
#   make coverage  coverage build (gcc --coverage, -O0, no sanitizers) in build-coverage/, runs the
#               tests as make test does, then writes the routines no test executes and each
#               folder's figures to build-coverage/unexecuted.txt and build-coverage/coverage-figures.txt
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all build test demo bench fuzz docs coverage clean

all: build

build:
	@bash scripts/setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVD_TESTS=OFF -DKVD_BENCH=OFF >/dev/null
	cmake --build build -j $(JOBS)

test:
	@bash scripts/setup
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVD_SANITIZE=ON -DKVD_BENCH=OFF -DKVD_WERROR=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

demo: build
	bash examples/demo.sh build

bench:
	@bash scripts/setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVD_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2 || exit 1; done

fuzz:
	@bash scripts/setup
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKVD_FUZZ=ON -DKVD_SANITIZE=ON -DKVD_BENCH=OFF -DKVD_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/fuzz_*; do n=$$(basename $$f | sed 's/^fuzz_//'); \
	  mkdir -p fuzz/corpus/$$n fuzz/crashes/$$n; echo "== $$f"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=fuzz/crashes/$$n/ fuzz/corpus/$$n || exit 1; done

# The counters start from zero on every run, so the list speaks of this run's tests only.
coverage:
	@bash scripts/setup
	cmake -S . -B build-coverage -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVD_COVERAGE=ON -DKVD_BENCH=OFF >/dev/null
	cmake --build build-coverage -j $(JOBS)
	find build-coverage -name '*.gcda' -delete
	cd build-coverage && ctest --output-on-failure -j $(JOBS)
	python3 tools/coverage_report.py . build-coverage build-coverage/unexecuted.txt build-coverage/coverage-figures.txt

# Writes the generated tables of docs/language.md from the kernel's tables and
# renders the blank of docs/guide.md to docs/images/tuck.png with Ghostscript.
docs:
	@bash scripts/setup
	cmake -S . -B build-docs -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVD_BENCH=OFF >/dev/null
	cmake --build build-docs -j $(JOBS) --target docs

clean:
	rm -rf build build-asan build-bench build-fuzz build-docs build-coverage
