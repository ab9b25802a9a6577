#!/usr/bin/env bash
# Builds the backup reader's fuzz target with clang and libFuzzer (Debian's clang and
# libclang-rt-dev) and runs it for a bounded time. Not part of CI.
#
# Usage: tools/fuzz/run_backup_fuzz.sh [SECONDS] [BUILD_DIR]
#   SECONDS    how long to fuzz (default 300)
#   BUILD_DIR  a configured build folder whose kelvara_core library is linked (default build)
# Findings land in build-fuzz/findings/; the corpus grows in build-fuzz/corpus/.
set -euo pipefail

seconds=${1:-300}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build}
out=$root/build-fuzz
mkdir -p "$out/corpus" "$out/findings"

cmake --build "$build" -j3 --target kelvara_core >/dev/null
core="$build/src/core/libkelvara_core.a"

# The reader itself is compiled with the fuzzer's instrumentation; the rest of the core comes
# from the build's library.
sources=(
  "$root/tools/fuzz/fuzz_backup_reader.cpp"
  "$root/src/core/backup/BackupJson.cpp"
  "$root/src/core/backup/BackupJsonReader.cpp"
  "$root/src/core/backup/BackupStreamReader.cpp"
  "$root/src/core/backup/BackupRowBatch.cpp"
  "$root/src/core/backup/BackupFileBytes.cpp"
  "$root/src/core/backup/KelvaraRestoreService.cpp"
  "$root/src/core/backup/KelvaraRestoreFileInfo.cpp"
  "$root/src/core/util/IsoTime.cpp"
  "$root/src/core/util/NumberText.cpp"
)
if [[ ! -x "$out/fuzz_backup_reader" || -n "$(find "${sources[@]}" -newer "$out/fuzz_backup_reader")" ]]; then
  echo "Building the fuzz target"
  # shellcheck disable=SC2046
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DQT_NO_KEYWORDS -I"$root/src" $(pkg-config --cflags Qt6Core Qt6Gui) -fPIC \
    "${sources[@]}" "$core" \
    $(pkg-config --libs Qt6Core Qt6Gui Qt6Network) -lSQLiteCpp -lsqlite3 -lsodium -lqt6keychain \
    -o "$out/fuzz_backup_reader"
fi

# Seeds: a valid version-2 file, a version-1 file and a few near misses.
cat > "$out/corpus/seed-valid.kvb" <<'JSON'
{
  "format": "kelvara-project-backup",
  "file_signature": "DORNIKA-KELVARA-KVB",
  "format_version": 2,
  "created_at": "2024-03-05T14:07:09.123456",
  "application": "dornika",
  "module": "kelvara",
  "project_count": 1,
  "projects": [
    {
      "project": {"id": 7, "name": "برج مهر", "employer": "", "created_at": "2024-03-05T14:07:09.123"},
      "nodes": [
        {"id": 10, "project_id": 7, "parent_id": null, "name": "بلوک", "sort_order": 0},
        {"id": 11, "project_id": 7, "parent_id": 10, "name": "طبقه", "sort_order": 1}
      ],
      "rebars": [
        {"id": 100, "project_id": 7, "node_id": 11, "diameter": 12.0, "quantity": 3, "length": 2.5,
         "spacing": 0.0, "usage": "", "description": "", "shape_data": "{\"type\":\"l\"}",
         "unit_weight": 0.888, "total_length": 7.5, "total_weight": 6.66, "sort_order": 0}
      ]
    }
  ]
}
JSON
printf '%s' '{"format":"kelvara-project-backup","format_version":"1","application":"dornika","module":"kelvara","projects":[{"project":{"name":"x"},"nodes":[],"rebars":[]}]}' \
  > "$out/corpus/seed-v1.kvb"
printf '%s' '{"format":"kelvara-project-backup","format_version":2.0,"project_count":"1"}' > "$out/corpus/seed-header.kvb"
printf '\xEF\xBB\xBF[]' > "$out/corpus/seed-bom.kvb"

cd "$out"
ASAN_OPTIONS=detect_container_overflow=0:detect_leaks=1 ./fuzz_backup_reader corpus \
  -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix=findings/ -print_final_stats=1 2>&1 | tail -n 25
