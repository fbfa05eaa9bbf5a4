# Bellwyn: build, run and test. Both targets install missing Debian packages first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
export ODBCSYSINI := $(CURDIR)/$(BUILD_DIR)/odbc
export ODBCINI := $(CURDIR)/$(BUILD_DIR)/odbc/odbc.ini

.PHONY: all deps configure build demo run test bench clean

all: build

# The ODBC drivers' own install scripts register them with odbcinst: they must see the
# system's configuration, not the build's (which does not exist yet on a fresh machine).
deps:
	env -u ODBCSYSINI -u ODBCINI bash tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The demo ERP database behind the data source "eazy", built when missing or empty.
demo: build
	@if [ ! -s $(BUILD_DIR)/demo/eazybusiness.sqlite ]; then \
		$(BUILD_DIR)/tools/bellwyn-demodb --out $(BUILD_DIR)/demo/eazybusiness.sqlite --year $$(date +%Y); fi

# The program starts from the demo folder, beside the demo's installation defaults
# (the edition with accounting), which the build writes there.
run: demo
	@ln -f $(BUILD_DIR)/bellwyn $(BUILD_DIR)/demo/bellwyn 2>/dev/null || cp -f $(BUILD_DIR)/bellwyn $(BUILD_DIR)/demo/bellwyn
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
		echo "No display found: starting under Xvfb"; \
		xvfb-run -a $(BUILD_DIR)/demo/bellwyn $(ARGS); \
	else \
		$(BUILD_DIR)/demo/bellwyn $(ARGS); \
	fi

# The tests run under the German locale of the program's users when it is installed
# (tools/install-deps.sh generates it).
test: build
	cd $(BUILD_DIR) && loc=$$(locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$$' && echo de_DE.UTF-8 || echo C.UTF-8); \
		LC_ALL=$$loc LANG=$$loc QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBELLWYN_BUILD_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	@for b in $(BUILD_DIR)/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then \
		case "$$b" in \
		*bench_startup|*bench_window) if [ -z "$$DISPLAY" ]; then xvfb-run -a "$$b" || exit 1; else "$$b" || exit 1; fi ;; \
		*) "$$b" || exit 1 ;; \
		esac; fi; done

clean:
	rm -rf $(BUILD_DIR)
