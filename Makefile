# The commands of the README.
.PHONY: test build run package format
build:
	bash scripts/setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j2 --target all

test:
	bash scripts/test

# On a terminal the script runs as a job of its own (bash -m) that has the terminal: Ctrl-C
# then reaches the script alone, which stops the console and the simulator and ends with 0,
# and make ends with 0 too instead of being interrupted itself.
run:
	@if [ -t 0 ] && [ -t 1 ]; then bash -mc 'bash scripts/run; exit $$?'; else bash scripts/run; fi

package:
	bash scripts/package

format:
	bash scripts/format
