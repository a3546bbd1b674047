#!/usr/bin/env bash
# tests/fuzz/run.sh [SECONDS [TARGET...]]: builds the libFuzzer targets with clang, AddressSanitizer
# and UBSan into build-fuzz/ and runs each (or those named) for SECONDS (default 120). Not part of the
# project's build or tests. The INI target builds the reader that both programs share (inifile/) with
# the updater's settings. The journal's target reads an entry's values as the change journal's window
# and its print do.
# The archive target extracts into a temporary folder; as root it runs as the user nobody, so that
# a fault can write nowhere but into world-writable folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-fuzz"
seconds="${1:-120}"
shift || true
targets=("$@")
[ $# -gt 0 ] || targets=(fuzz_archive_names fuzz_update_ini fuzz_csv_split fuzz_backup_check fuzz_journal_summary)
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       $(pkg-config --cflags Qt6Core libzip libsodium))
libs=($(pkg-config --libs Qt6Core libzip))

clang++ "${flags[@]}" -DFUZZ_ARCHIVE_NAMES -I"$root/update" -I"$root/inifile" "$root/tests/fuzz/fuzz_update_readers.cpp" \
  "$root/update/updater/archive.cpp" "${libs[@]}" -o "$out/fuzz_archive_names"
clang++ "${flags[@]}" -DFUZZ_UPDATE_INI -I"$root/update" -I"$root/inifile" "$root/tests/fuzz/fuzz_update_readers.cpp" \
  "$root/update/updater/settings.cpp" "$root/inifile/ini_file.cpp" "${libs[@]}" -o "$out/fuzz_update_ini"
# The import's reading is built here, instrumented; what else text_import.cpp refers to comes from
# the project's own build (never called by the target).
"$root/scripts/build.sh" zormina_catalogue zormina_core
build="${ZORMINA_BUILD_DIR:-$root/build}"
clang++ "${flags[@]}" $(pkg-config --cflags Qt6Widgets Qt6Sql) -I"$root/catalogue" -I"$root/core" -I"$root/widgets" \
  "$root/tests/fuzz/fuzz_csv_split.cpp" "$root/catalogue/text_import.cpp" \
  "$build/catalogue/libzormina_catalogue.a" "$build/widgets/libzormina_widgets.a" "$build/core/libzormina_core.a" \
  "$build/inifile/libzormina_inifile.a" \
  $(pkg-config --libs Qt6Widgets Qt6Sql libmariadb icu-i18n sqlcipher) -o "$out/fuzz_csv_split"
# The backup check: the reading and checking of a file built here, instrumented; the schema and the
# latin2 rule from the project's own build of core/.
clang++ "${flags[@]}" $(pkg-config --cflags libmariadb zlib) -I"$root/backup" -I"$root/core" \
  "$root/tests/fuzz/fuzz_backup_check.cpp" "$root/backup/backup_reader.cpp" "$root/backup/gzip_lines.cpp" \
  "$root/backup/backup_format.cpp" "$build/core/libzormina_core.a" "$build/inifile/libzormina_inifile.a" \
  $(pkg-config --libs Qt6Core libmariadb icu-i18n sqlcipher zlib) -o "$out/fuzz_backup_check"
# The journal's summary: the reading of an entry's values and the print's rows built here,
# instrumented (with the print's rows' meta-object); the amount display, the dataset and what else
# journal_print.cpp refers to (the paging, never called by the target) from the project's own build.
"$root/scripts/build.sh" zormina_overview
"$(pkg-config --variable=libexecdir Qt6Core)/moc" -I"$root/core" "$root/overview/journal_print.h" \
  -o "$out/moc_journal_print.cpp"
clang++ "${flags[@]}" $(pkg-config --cflags Qt6Widgets Qt6Sql libmariadb) -I"$root/overview" -I"$root/core" \
  -I"$root/widgets" "$root/tests/fuzz/fuzz_journal_summary.cpp" "$root/overview/journal_rules.cpp" \
  "$root/overview/journal_print.cpp" "$out/moc_journal_print.cpp" "$build/overview/libzormina_overview.a" \
  "$build/widgets/libzormina_widgets.a" "$build/core/libzormina_core.a" "$build/inifile/libzormina_inifile.a" \
  $(pkg-config --libs Qt6Widgets Qt6Sql libmariadb icu-i18n sqlcipher) -o "$out/fuzz_journal_summary"

as_nobody=()
if [ "$(id -u)" = 0 ]; then as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
export TMPDIR=/tmp
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus-$target"
  if [ "$target" = fuzz_archive_names ] && [ -z "$(ls -A "$out/corpus-$target")" ]; then
    printf ':x\n:d/y' >"$out/corpus-$target/seed-colon"
    printf 'a/../../b\n./c\n..\\d' >"$out/corpus-$target/seed-parent"
    printf 'd/\nd/:e\n/abs\nC:x' >"$out/corpus-$target/seed-mixed"
  fi
  if [ "$target" = fuzz_backup_check ] && [ -z "$(ls -A "$out/corpus-$target")" ]; then
    # A stored backup of the first form (its text, after the byte that says so), the same in the
    # second form, and the first as the gzip file itself.
    v1="$root/tests/backup/data/zormina-v1.sql.gz"
    { printf 'T'; zcat "$v1"; } >"$out/corpus-$target/seed-v1"
    { printf 'T'; zcat "$v1" | sed -e 's/, 1\. változat$/, 2. változat/' \
        -e 's/^) ENGINE=InnoDB;$/) ENGINE=InnoDB DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;/'; \
      } >"$out/corpus-$target/seed-v2"
    { printf 'G'; cat "$v1"; } >"$out/corpus-$target/seed-gzip"
  fi
  if [ "$target" = fuzz_journal_summary ] && [ -z "$(ls -A "$out/corpus-$target")" ]; then
    # Entries as the program writes them (after the byte of their kind: new, changed, restore), one
    # of a kind of another tool's, and one with markup and the line and paragraph separators.
    printf '\0{"NEV":"Cement","EGYSAR":1200.5,"LEIRAS":"els\\u0151 sor\\nm\xc3\xa1sodik"}' \
      >"$out/corpus-$target/seed-new"
    printf '\1{"BRAR":[127,254],"LEIRAS":[null,"x\\r\\ny"],"MENNY":[1e20,-0.75]}' >"$out/corpus-$target/seed-change"
    printf '\4{"f\xc3\xa1jl":"x.sql.gz","t\xc3\xa1bl\xc3\xa1k":{"Ktgkat":12,"PROJKTG":4000},"ok":true}' \
      >"$out/corpus-$target/seed-restore"
    printf '\377k\xc3\xa9zi\0{"A":[[1,"\\"\\/"],{"B":false}],"A":null}' >"$out/corpus-$target/seed-other"
    printf '\0{"NEV":"<b>a</b>\\u2028b\xe2\x80\xa9c\\ud83d\\ude00"}' >"$out/corpus-$target/seed-separators"
  fi
  chmod 777 "$out" "$out/corpus-$target"
  runner=()
  max_len=512
  if [ "$target" = fuzz_archive_names ]; then runner=("${as_nobody[@]}"); fi
  # Long enough for the cut of the grid's text and of the tooltip.
  if [ "$target" = fuzz_backup_check ] || [ "$target" = fuzz_journal_summary ]; then max_len=16384; fi
  (cd "$out" && "${runner[@]}" "./$target" -max_total_time="$seconds" -max_len="$max_len" "$out/corpus-$target")
done
