#!/usr/bin/env bash
# Packs the already built program with CPack (no build of its own) and checks both packages: what
# is in them and what is not, the menu entry, the supplied database, and install.sh into a
# temporary home followed by --uninstall.
#   tests/package/package_test.sh <build folder>
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_same() { # what, expected file, actual file
  if ! diff -u "$2" "$3" >"$work/diff"; then fail "$1"; cat "$work/diff" >&2; fi
}

(cd "$build" && cpack -G "TGZ;DEB" -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
tgz="$(ls "$work"/out/kovamind-*.tar.gz)"
deb="$(ls "$work"/out/kovamind_*.deb)"

# ---- What is in each package, and what is not ----------------------------------------------------
# The licence texts: one per linked Debian package; the ones every build links are named here.
licences='libc6 libcurl4 libldap-2.5-0 libpoppler-qt6-3 libqt6core6 libqt6gui6 libqt6sql6 libqt6sql6-sqlite libqt6widgets6 libssl3 libstdc++6 nlohmann-json3-dev'

tar tzf "$tgz" >"$work/tgz.all"
dpkg-deb -c "$deb" >"$work/deb.all"
top="$(sed -n '1{s|/.*||;p}' "$work/tgz.all")"
sed "s|^$top/||; /^$/d; /\/$/d" "$work/tgz.all" | grep -v '^lib/kovamind/licenses/' | sort >"$work/tgz.list"
cat >"$work/tgz.expected" <<'LIST'
install.sh
lib/kovamind/Kovamind
lib/kovamind/Kovamind.db
lib/kovamind/Kovamind.defaults.ini
share/applications/kovamind.desktop
share/icons/hicolor/256x256/apps/kovamind.png
share/icons/hicolor/scalable/apps/kovamind.svg
LIST
expect_same "files of the .tar.gz" "$work/tgz.expected" "$work/tgz.list"

awk '{ print substr($1, 1, 1) " " $6 }' "$work/deb.all" | grep -v '^d' | cut -c3- |
  sed 's|^\./|/|' | grep -v '^/opt/kovamind/licenses/' | sort >"$work/deb.list"
cat >"$work/deb.expected" <<'LIST'
/opt/kovamind/Kovamind
/opt/kovamind/Kovamind.db
/opt/kovamind/Kovamind.defaults.ini
/usr/bin/kovamind
/usr/share/applications/kovamind.desktop
/usr/share/icons/hicolor/256x256/apps/kovamind.png
/usr/share/icons/hicolor/scalable/apps/kovamind.svg
LIST
expect_same "files of the .deb" "$work/deb.expected" "$work/deb.list"
for package in $licences; do
  grep -qx "$top/lib/kovamind/licenses/$package.copyright" "$work/tgz.all" || fail "no licence of $package in the .tar.gz"
  grep -q " ./opt/kovamind/licenses/$package.copyright$" "$work/deb.all" || fail "no licence of $package in the .deb"
done
grep -q ' ./usr/bin/kovamind -> /opt/kovamind/Kovamind$' "$work/deb.all" || fail "/usr/bin/kovamind is not a link to the program"
# Nothing of the developer side: no sandbox, test, benchmark or demo program, no library.
for listing in "$work/tgz.list" "$work/deb.list"; do
  if grep -Ei 'sandbox|test|bench|gallery|demo|\.a$|\.so' "$listing"; then fail "developer files in $listing"; fi
done

# The .deb: its dependencies, and the site defaults kept when an administrator has edited them.
depends="$(dpkg-deb -f "$deb" Depends)"
[[ "$depends" == *libqt6sql6-sqlite* ]] || fail "the .deb does not depend on Qt's SQLite driver"
[[ "$depends" == *libqt6widgets6* ]] || fail "the .deb has no library dependencies"
# Opened when first needed, so no NEEDED entry names them.
for opened in libcurl4 libldap-2.5-0 libssl3 libpoppler-qt6-3; do
  [[ "$depends" == *"$opened"* ]] || fail "the .deb does not depend on $opened"
done
needed="$(objdump -p "$build/bin/Kovamind" | awk '$1 == "NEEDED" { print $2 }')"
for opened in libcurl libldap liblber libcrypto libssl libpoppler libQt6Network; do
  if grep -q "^$opened" <<<"$needed"; then fail "the program names $opened as a dependency: it loads at every start"; fi
done
mkdir -p "$work/control"
dpkg-deb -e "$deb" "$work/control"
[ "$(cat "$work/control/conffiles")" = "/opt/kovamind/Kovamind.defaults.ini" ] || fail "conffiles: $(cat "$work/control/conffiles")"

mkdir -p "$work/tgz" "$work/deb"
tar xzf "$tgz" -C "$work/tgz"
dpkg-deb -x "$deb" "$work/deb"
unpacked="$work/tgz/$top"

# ---- The menu entries ---------------------------------------------------------------------------
for entry in "$unpacked/share/applications/kovamind.desktop" "$work/deb/usr/share/applications/kovamind.desktop"; do
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  for line in 'Name=Kovamind' 'Name[zh_TW]=Kovamind AI 助理' 'Categories=Office;' 'Icon=kovamind' \
              'StartupWMClass=Kovamind' 'Type=Application'; do
    grep -qxF "$line" "$entry" || fail "$entry has no line $line"
  done
done
grep -qx 'Exec=/opt/kovamind/Kovamind' "$work/deb/usr/share/applications/kovamind.desktop" || fail "Exec of the .deb"

# ---- The supplied database: every table, the seeded engines, no keys ------------------------------
for db in "$unpacked/lib/kovamind/Kovamind.db" "$work/deb/opt/kovamind/Kovamind.db"; do
  tables="$(sqlite3 "$db" "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)")"
  [ "$tables" = "BillData EngineData LearnData ProductServiceData RecognitionData" ] || fail "tables of $db: $tables"
  engines="$(sqlite3 "$db" "SELECT group_concat(EngineName, ' ') FROM (SELECT EngineName FROM EngineData ORDER BY EngineID)")"
  [ "$engines" = "Kovamind Gemini Filora OpenAI" ] || fail "engines of $db: $engines"
  keys="$(sqlite3 "$db" "SELECT COUNT(*) FROM EngineData WHERE AppKey <> ''") $(sqlite3 "$db" "SELECT COUNT(*) FROM ProductServiceData WHERE AppKey <> ''")"
  [ "$keys" = "0 0" ] || fail "keys in $db: $keys"
  loopback="$(sqlite3 "$db" "SELECT COUNT(*) FROM EngineData WHERE URL LIKE '%localhost%' OR URL LIKE '%@%'")"
  [ "$loopback" = "0" ] || fail "sandbox addresses or placeholders in $db"
done
cmp -s "$unpacked/lib/kovamind/Kovamind.defaults.ini" "$(dirname "$0")/../../app/Kovamind.defaults.ini" ||
  fail "the packed site defaults differ from app/Kovamind.defaults.ini"

# ---- install.sh into a temporary home, then --uninstall ------------------------------------------
home="$work/home"
mkdir -p "$home"
run_install() { env -u XDG_DATA_HOME HOME="$home" PATH="/usr/bin:/bin" sh "$unpacked/install.sh" "$@" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "install.sh $*"; }; }
home_files() { (cd "$home" && find . -mindepth 1 | sed 's|^\./||' | sort); }

run_install
program="$home/.local/lib/kovamind"
for path in "$program/Kovamind" "$program/Kovamind.db" "$program/Kovamind.defaults.ini" \
            "$program/licenses/libqt6core6.copyright" "$home/.local/share/applications/kovamind.desktop" \
            "$home/.local/share/icons/hicolor/256x256/apps/kovamind.png" \
            "$home/.local/share/icons/hicolor/scalable/apps/kovamind.svg"; do
  [ -f "$path" ] || fail "install.sh did not install $path"
done
[ "$(readlink "$home/.local/bin/kovamind")" = "$program/Kovamind" ] || fail "the launcher does not lead to the program"
[ -x "$program/Kovamind" ] || fail "the installed program is not executable"
grep -qx "Exec=$program/Kovamind" "$home/.local/share/applications/kovamind.desktop" || fail "Exec of the installed entry"
desktop-file-validate "$home/.local/share/applications/kovamind.desktop" || fail "the installed entry does not validate"

run_install --uninstall
if [ -n "$(home_files)" ]; then fail "--uninstall left files behind:"; home_files >&2; fi

# What the program and its user made stays, unless asked: settings, logs, kept conversations and
# a database that holds changes. A second install keeps such a database and lays the new one beside.
run_install
printf '[Setting]\nE-Mail=user@example.com\n' >"$program/Kovamind.ini"
mkdir -p "$program/Log" "$home/.local/share/Kovamind"
echo line >"$program/Log/Alert_Kovamind_20240305.log"
echo history >"$home/.local/share/Kovamind/KovamindHistory.db"
sqlite3 "$program/Kovamind.db" "CREATE TABLE UserChange (x)"
before="$(sha256sum "$program/Kovamind.db")"
run_install
[ "$(sha256sum "$program/Kovamind.db")" = "$before" ] || fail "a second install replaced the user's database"
[ -f "$program/Kovamind.db.new" ] || fail "a second install did not lay the new database beside the user's"
run_install --uninstall
cat >"$work/kept.expected" <<LIST
.local
.local/lib
.local/lib/kovamind
.local/lib/kovamind/.kovamind-install
.local/lib/kovamind/Kovamind.db
.local/lib/kovamind/Kovamind.ini
.local/lib/kovamind/Log
.local/lib/kovamind/Log/Alert_Kovamind_20240305.log
.local/share
.local/share/Kovamind
.local/share/Kovamind/KovamindHistory.db
LIST
home_files >"$work/kept.list"
expect_same "what --uninstall keeps" "$work/kept.expected" "$work/kept.list"
run_install
run_install --uninstall --purge
if [ -n "$(home_files)" ]; then fail "--uninstall --purge left files behind:"; home_files >&2; fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
