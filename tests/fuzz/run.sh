#!/usr/bin/env bash
# tests/fuzz/run.sh [SECONDS]: builds the libFuzzer targets with clang, AddressSanitizer and UBSan
# into build-fuzz/ and runs each for SECONDS (default 120). Not part of the project's build or tests.
# The INI target builds the reader that both programs share (inifile/) with the updater's settings.
# The archive target extracts into a temporary folder; as root it runs as the user nobody, so that
# a fault can write nowhere but into world-writable folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-fuzz"
seconds="${1:-120}"
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       $(pkg-config --cflags Qt6Core libzip libsodium))
libs=($(pkg-config --libs Qt6Core libzip))

clang++ "${flags[@]}" -DFUZZ_ARCHIVE_NAMES -I"$root/update" "$root/tests/fuzz/fuzz_update_readers.cpp" \
  "$root/update/updater/archive.cpp" "${libs[@]}" -o "$out/fuzz_archive_names"
clang++ "${flags[@]}" -DFUZZ_UPDATE_INI -I"$root/update" -I"$root/inifile" "$root/tests/fuzz/fuzz_update_readers.cpp" \
  "$root/update/updater/settings.cpp" "$root/inifile/ini_file.cpp" "${libs[@]}" -o "$out/fuzz_update_ini"
# The import's reading is built here, instrumented; what else text_import.cpp refers to comes from
# the project's own build (never called by the target).
"$root/scripts/build.sh" zormina_catalogue
build="${ZORMINA_BUILD_DIR:-$root/build}"
clang++ "${flags[@]}" $(pkg-config --cflags Qt6Widgets Qt6Sql) -I"$root/catalogue" -I"$root/core" -I"$root/widgets" \
  "$root/tests/fuzz/fuzz_csv_split.cpp" "$root/catalogue/text_import.cpp" \
  "$build/catalogue/libzormina_catalogue.a" "$build/widgets/libzormina_widgets.a" "$build/core/libzormina_core.a" \
  $(pkg-config --libs Qt6Widgets Qt6Sql libmariadb icu-i18n sqlcipher) -o "$out/fuzz_csv_split"

as_nobody=()
if [ "$(id -u)" = 0 ]; then as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
export TMPDIR=/tmp
for target in fuzz_archive_names fuzz_update_ini fuzz_csv_split; do
  mkdir -p "$out/corpus-$target"
  if [ "$target" = fuzz_archive_names ] && [ -z "$(ls -A "$out/corpus-$target")" ]; then
    printf ':x\n:d/y' >"$out/corpus-$target/seed-colon"
    printf 'a/../../b\n./c\n..\\d' >"$out/corpus-$target/seed-parent"
    printf 'd/\nd/:e\n/abs\nC:x' >"$out/corpus-$target/seed-mixed"
  fi
  chmod 777 "$out" "$out/corpus-$target"
  runner=()
  if [ "$target" = fuzz_archive_names ]; then runner=("${as_nobody[@]}"); fi
  (cd "$out" && "${runner[@]}" "./$target" -max_total_time="$seconds" -max_len=512 "$out/corpus-$target")
done
