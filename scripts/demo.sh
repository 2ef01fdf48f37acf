#!/usr/bin/env bash
# The main job on a demo database: installs and builds only the command line (the form, the tests
# and the benchmark are left to scripts/build.sh and scripts/test.sh), creates an embedded database
# from the schema with a few taxpayers, previews the bundled workbook and merges its duplicate
# taxpayers, showing the tables before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --conversor

demo=build/demo
rm -rf "$demo" && mkdir -p "$demo"
build/bin/conversor create-database "$demo/demo.fdb"
isql-fb -q -i samples/demo-data.sql "$demo/demo.fdb"

echo; echo "== Antes =="
isql-fb -q -i samples/show.sql "$demo/demo.fdb"
echo; echo "== Planilha samples/a4.xlsx (conversor cells) =="
build/bin/conversor cells samples/a4.xlsx
echo; echo "== conversor run UnificaCadastroDuplicados =="
build/bin/conversor run UnificaCadastroDuplicados samples/a4.xlsx --database "$demo/demo.fdb"
echo; echo "== Depois =="
isql-fb -q -i samples/show.sql "$demo/demo.fdb"
