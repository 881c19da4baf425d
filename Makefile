# make run  — install what is missing, build, start the app
# make test — install what is missing, build, run every test
BUILD_DIR := build/default
JOBS ?= $(shell nproc)
# ccache keys on paths relative to the checkout, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: run test build bootstrap configure clean

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@test -f $(BUILD_DIR)/build.ninja || cmake --preset default >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/src/app/nuvrel

test: build
	@scripts/run-tests $(BUILD_DIR)

clean:
	rm -rf build
