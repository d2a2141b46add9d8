#!/bin/sh
# Installs Kovamind for the current user from this unpacked archive, or removes it again.
#
#   ./install.sh                      install (or replace) the program for this user
#   ./install.sh --uninstall          remove what the install put in place; the settings file, the
#                                     log folder, the kept conversations and a database or site
#                                     defaults file that holds changes stay
#   ./install.sh --uninstall --purge  remove those as well
#
# Where things go ($XDG_DATA_HOME is ~/.local/share when unset):
#   ~/.local/lib/kovamind                           the program folder (writable: self-update works)
#   ~/.local/bin/kovamind                           a link to the program
#   $XDG_DATA_HOME/applications/kovamind.desktop    the menu entry
#   $XDG_DATA_HOME/icons/hicolor/{256x256,scalable}/apps/kovamind.{png,svg}
# The program keeps its settings (Kovamind.ini), its Log folder and its database (Kovamind.db) in
# the program folder, and the kept conversations in $XDG_DATA_HOME/Kovamind.
set -eu

here="$(cd "$(dirname "$0")" && pwd)"
: "${HOME:?HOME is not set}"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
program_dir="$HOME/.local/lib/kovamind"
bin_dir="$HOME/.local/bin"
launcher="$bin_dir/kovamind"
desktop_entry="$data_home/applications/kovamind.desktop"
icon_png="$data_home/icons/hicolor/256x256/apps/kovamind.png"
icon_svg="$data_home/icons/hicolor/scalable/apps/kovamind.svg"
user_data="$data_home/Kovamind"
# What the install made, so that --uninstall removes exactly that: "dir <path>" for a folder it
# created, "file <sha256> <name>" for a file of the program folder as installed.
manifest="$program_dir/.kovamind-install"

# Files of the program folder that hold the user's or the site's changes once the program runs:
# kept on update and on uninstall when changed.
keep_when_changed="Kovamind.db Kovamind.defaults.ini"
# Files the program writes into its folder; kept on uninstall unless --purge.
user_files="Kovamind.ini Log Registry.ini"

say() { printf '%s\n' "$*"; }

# Makes a folder with its missing parents and notes every folder it made.
make_dir() {
  if [ ! -d "$1" ]; then
    make_dir "$(dirname "$1")"
    mkdir "$1"
    printf 'dir %s\n' "$1" >>"$made_dirs"
  fi
}

checksum() { sha256sum "$1" | cut -d' ' -f1; }

# The checksum a file of the program folder had when it was installed (empty when unknown).
installed_checksum() {
  [ -f "$manifest" ] || return 0
  awk -v n="$1" '$1 == "file" && $3 == n { print $2 }' "$manifest"
}

changed_since_install() {
  [ -f "$program_dir/$1" ] || return 1
  [ "$(checksum "$program_dir/$1")" != "$(installed_checksum "$1")" ]
}

# Writes the desktop entry with the program's full path (a home folder with blanks is quoted).
write_desktop_entry() {
  case "$program_dir" in
    *[[:space:]]*) exec_line="Exec=\"$program_dir/Kovamind\"" ;;
    *) exec_line="Exec=$program_dir/Kovamind" ;;
  esac
  sed "s|^Exec=.*|$(printf '%s' "$exec_line" | sed 's/[&|\\]/\\&/g')|" \
    "$here/share/applications/kovamind.desktop" >"$desktop_entry"
  chmod 644 "$desktop_entry"
}

install_program() {
  [ -x "$here/lib/kovamind/Kovamind" ] || { say "install.sh: no program beside this script" >&2; exit 1; }
  made_dirs="$(mktemp)"
  trap 'rm -f "$made_dirs"' EXIT
  # Folders an earlier install made stay noted.
  if [ -f "$manifest" ]; then grep '^dir ' "$manifest" >>"$made_dirs" || true; fi
  for dir in "$program_dir" "$bin_dir" "$(dirname "$desktop_entry")" "$(dirname "$icon_png")" \
             "$(dirname "$icon_svg")"; do
    make_dir "$dir"
  done

  new_manifest="$(mktemp)"
  for source in $(cd "$here/lib/kovamind" && find . -type f | sed 's|^\./||' | sort); do
    target="$program_dir/$source"
    name="$source"
    keep=""
    for k in $keep_when_changed; do [ "$name" = "$k" ] && keep=1; done
    if [ -n "$keep" ] && [ -f "$target" ] && changed_since_install "$name"; then
      # The user's or the site's changes stay; the new copy lies beside it.
      cp "$here/lib/kovamind/$source" "$target.new"
      say "Kept $target (it holds changes); the new copy is $target.new"
      sum="$(installed_checksum "$name")"
      printf 'file %s %s\n' "${sum:--}" "$name" >>"$new_manifest"
      continue
    fi
    mkdir -p "$(dirname "$target")"
    # Through a temporary name: a running program keeps its old file until it ends.
    cp "$here/lib/kovamind/$source" "$target.installing"
    mv -f "$target.installing" "$target"
    printf 'file %s %s\n' "$(checksum "$target")" "$name" >>"$new_manifest"
  done
  chmod 755 "$program_dir/Kovamind"
  # Left from an earlier self-update: the installed program is the current one.
  rm -f "$program_dir/Kovamind_New" "$program_dir/Kovamind_Old"

  ln -sfn "$program_dir/Kovamind" "$launcher"
  write_desktop_entry
  cp "$here/share/icons/hicolor/256x256/apps/kovamind.png" "$icon_png"
  cp "$here/share/icons/hicolor/scalable/apps/kovamind.svg" "$icon_svg"
  chmod 644 "$icon_png" "$icon_svg"

  sort -u "$made_dirs" >"$manifest"
  cat "$new_manifest" >>"$manifest"
  rm -f "$new_manifest"
  say "Kovamind is installed in $program_dir."
  say "Start it from the menu (Office) or with $launcher."
  case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) say "($bin_dir is not on your PATH yet; it is after the next login on most systems.)" ;;
  esac
}

uninstall_program() {
  purge="$1"
  if [ ! -f "$manifest" ] && [ ! -e "$program_dir/Kovamind" ]; then
    say "Kovamind is not installed for this user."
  fi
  # The launcher, the menu entry and the icons, when they are ours.
  if [ -L "$launcher" ] && [ "$(readlink "$launcher")" = "$program_dir/Kovamind" ]; then rm -f "$launcher"; fi
  rm -f "$desktop_entry" "$icon_png" "$icon_svg"

  if [ -d "$program_dir" ]; then
    # The program files: what the install put there, and what self-update and the install left.
    if [ -f "$manifest" ]; then
      awk '$1 == "file" { print $3 }' "$manifest" | while IFS= read -r name; do
        keep=""
        for k in $keep_when_changed; do [ "$name" = "$k" ] && keep=1; done
        if [ -z "$purge" ] && [ -n "$keep" ] && changed_since_install "$name"; then
          say "Kept $program_dir/$name (it holds changes)"
          continue
        fi
        rm -f "$program_dir/$name"
      done
    fi
    rm -f "$program_dir/Kovamind" "$program_dir/Kovamind_New" "$program_dir/Kovamind_Old" \
          "$program_dir"/*.part "$program_dir"/*.new "$program_dir"/*.installing
    rm -rf "$program_dir/licenses"
    if [ -n "$purge" ]; then
      for name in $user_files $keep_when_changed; do rm -rf "${program_dir:?}/$name"; done
    else
      for name in $user_files; do
        [ -e "$program_dir/$name" ] && say "Kept $program_dir/$name"
      done
    fi
  fi
  if [ -n "$purge" ]; then
    rm -rf "$user_data"
  elif [ -d "$user_data" ]; then
    say "Kept $user_data (kept conversations)"
  fi

  # The folders the install made, deepest first, when nothing else is in them. When kept files
  # hold some of them, the record of those folders stays for a later --uninstall --purge.
  dirs=""
  if [ -f "$manifest" ]; then dirs="$(awk '$1 == "dir" { print $2 }' "$manifest" | sort -r)"; fi
  rm -f "$manifest"
  rmdir "$program_dir" 2>/dev/null || true
  printf '%s\n' "$dirs" | while IFS= read -r dir; do
    [ -n "$dir" ] && rmdir "$dir" 2>/dev/null || true
  done
  if [ -d "$program_dir" ]; then
    printf '%s\n' "$dirs" | sort | while IFS= read -r dir; do
      [ -n "$dir" ] && [ -d "$dir" ] && printf 'dir %s\n' "$dir"
    done >"$manifest" || true
  fi
  say "Kovamind is removed."
}

case "${1:-}" in
  "") install_program ;;
  --uninstall)
    case "${2:-}" in
      "") uninstall_program "" ;;
      --purge) uninstall_program 1 ;;
      *) say "usage: $0 [--uninstall [--purge]]" >&2; exit 2 ;;
    esac ;;
  -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' ;;
  *) say "usage: $0 [--uninstall [--purge]]" >&2; exit 2 ;;
esac
