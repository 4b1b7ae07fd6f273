#!/usr/bin/env bash
# Formats the tracked C++ sources with clang-format and the repository's .clang-format.
#
#   scripts/format.sh            rewrites the files in place
#   scripts/format.sh --check    changes nothing; lists the files that would change and
#                                fails when there is any
#
# Only files git tracks: the build folders and the fuzz corpora are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "format.sh: clang-format is not installed (apt-get install clang-format-14)" >&2
    exit 1
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    # Every core at once (JOBS, default all): one clang-format a file.
    mapfile -t changed < <(printf '%s\0' "${files[@]}" | xargs -0 -P "${JOBS:-$(nproc)}" -n 16 \
        sh -c 'for f; do "$0" --style=file "$f" | cmp -s - "$f" || echo "$f"; done' "$format")
    if [ ${#changed[@]} -gt 0 ]; then
        printf 'format.sh: not formatted: %s\n' "${changed[@]}" >&2
        exit 1
    fi
    exit 0
fi
"$format" --style=file -i "${files[@]}"
