#!/usr/bin/env bash
# Checks that every C++ source and header the repository tracks is as clang-format (Debian's, with
# the repository's .clang-format) writes it; lists those that are not and fails. With --fix,
# formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--fix" ]; then
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 -n 64 -P "$(nproc)" clang-format -i
  exit 0
fi
# clang-format names each file it would change in its warnings ("<file>:<line>:<column>: error: ...").
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
  { xargs -0 -n 64 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 || true; } |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "Not formatted as .clang-format says (scripts/check-format.sh --fix formats them):"
  echo "$unformatted"
  exit 1
fi
