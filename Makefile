# Thin entry points; the work is in scripts/.
.PHONY: setup build build-web build-native test bench fuzz lint run clean sanitize

setup:
	@bash scripts/setup

build: setup build-web build-native

build-web:
	@cd web && npm run build --silent

build-native: build-web
	@bash scripts/build-native

test: setup
	@bash scripts/test

bench: setup
	@bash scripts/bench

sanitize: setup
	@bash scripts/sanitize

fuzz: setup
	@bash scripts/fuzz

lint: setup
	@cd web && npm run lint --silent
	@bash scripts/lint-native

run: build
	@bash scripts/run

clean:
	rm -rf web/dist build
