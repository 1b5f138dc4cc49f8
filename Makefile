# The two commands of the README.
.PHONY: test build
build:
	bash scripts/setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j2

test:
	bash scripts/test
