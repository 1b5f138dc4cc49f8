# The commands of the README.
.PHONY: test build run package
build:
	bash scripts/setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j2 --target all

test:
	bash scripts/test

run:
	bash scripts/run

package:
	bash scripts/package
