#!/usr/bin/env bash
# Real applications as a new user meets them, in one private session: Firefox ESR and Chromium
# (with its accessibility switch) on local pages (bench/apps/pages: a form, a settings page, a
# long article with links; with the benchmarks built, each page also compares snapping with the
# raw box, SnapBench.cpp), LibreOffice Writer with its print dialog open, gtk4-widget-factory and gtk4-demo (GTK 4), adwaita-1-demo (libadwaita), and
# gtk3-widget-factory as the native baseline. For each one that is installed it reports the
# elements extracted, the snapshot time (`nuvrel-cli ax time`), a pyatspi walk of the same
# window's tree in the same run and the ratio of the two, the category, the address field for
# browsers and the modal dialog (`nuvrel-cli context`). Not part of `make test`.
#
# Usage: bench/apps/run.sh NUVREL_CLI [RUNS] [--install]
#   --install  first installs the missing applications from Debian packages (root, network)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${NUVREL_SESSION_DIR:-}" ]; then
  cli=${1:?usage: bench/apps/run.sh NUVREL_CLI [RUNS] [--install]}
  if [ "${3:-}" = "--install" ] || [ "${2:-}" = "--install" ]; then
    apt-get install -y -qq firefox-esr chromium libreoffice-writer libreoffice-gtk3 gtk-4-examples \
      libadwaita-1-examples >/dev/null
  fi
  exec "$root/scripts/test-session" bash "$0" "$(realpath "$cli")" "${2:-7}"
fi
cli=$1
runs=${2:-7}
[ "$runs" = "--install" ] && runs=7
# shellcheck source=bench/linux/front.sh
source "$root/bench/linux/front.sh"

pages="$root/bench/apps/pages"
# The snapping comparison for browser pages, when the benchmarks were built next to the CLI.
snap_bench=${NUVREL_SNAP_BENCH:-$(dirname "$cli")/../../bench/nuvrel_snap_bench}

missing=()
report() {  # name pid [process-name] [keys to press in turn once in front, space-separated]
  local name=$1 pid=$2 match=${3:-} keys=${4:-}
  if ! wait_front "$pid" "$match"; then
    echo "$name: no window came to the front"
    return 0
  fi
  local key
  for key in $keys; do
    xdotool key --clearmodifiers "$key"
    sleep 2
  done
  local timing context elements owner walk
  # The element count first, before anything else has kept the application busy.
  context=$("$cli" context 2>/dev/null)
  elements=$("$cli" ax dump 2>"$NUVREL_SESSION_DIR/dump.log" |
    python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
  timing=$("$cli" ax time --runs "$runs" 2>"$NUVREL_SESSION_DIR/time.log")
  # A read cut short by a stall (a loaded machine, a busy application) is told, not hidden.
  if grep -q "is not answering" "$NUVREL_SESSION_DIR/dump.log"; then
    elements="$elements (read stalled)"
  fi
  if grep -q "is not answering" "$NUVREL_SESSION_DIR/time.log"; then
    elements="$elements (a timed read stalled)"
  fi
  # The window's owner (browsers and office suites draw from another process than the one
  # started), walked by pyatspi in the same run; a few walks are enough, each takes seconds.
  owner=$(xprop -id "$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')" _NET_WM_PID |
    awk '{print $NF}')
  walk=$(/usr/bin/python3 "$root/bench/linux/pyatspi_walk.py" "$owner" 3 2>/dev/null) ||
    walk="pyatspi failed"
  python3 - "$name" "$timing" "$context" "$elements" "$walk" <<'PY'
import json, re, sys
name, timing, context, elements, walk = (sys.argv[1], json.loads(sys.argv[2]),
                                          json.loads(sys.argv[3]), sys.argv[4], sys.argv[5])
parts = [f"{name}: {elements} elements",
         f"snapshot median {timing['median_ms']:.1f} ms (min {timing['min_ms']:.1f})"]
theirs = re.search(r"median_ms=([0-9.]+) elements=([0-9]+)", walk)
if theirs:
    t = float(theirs.group(1))
    parts.append(f"pyatspi {t:.1f} ms ({theirs.group(2)} nodes), ratio {t / timing['median_ms']:.1f}x")
else:
    parts.append("pyatspi: no walk")
parts.append(f"category {context['category']}")
if context["browser_url"] is not None or context["category"] == "browser":
    parts.append(f"address {context['browser_url']}")
parts.append(f"modal {context['modal_title'] if context['is_modal'] else 'none'}")
print(", ".join(parts))
PY
}

stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# Each local page in a browser started for it (Chromium has crashed when sent to the next page
# by keys): the snapshot row and the snapping comparison for each.
browse() {  # name process-name command... (the page's address is added)
  local name=$1 match=$2 page app
  shift 2
  for page in form settings article; do
    "$@" "file://$pages/$page.html" >/dev/null 2>&1 &
    app=$!
    # A browser just started is still building the page's tree when its window comes up.
    wait_front "$app" "$match" && sleep 4
    report "$name, $page page" "$app" "$match"
    if [ -x "$snap_bench" ]; then
      "$snap_bench" "$name, $page page" 2>/dev/null || echo "$name: snapping comparison failed"
    fi
    stop "$app"
  done
}

GDK_BACKEND=x11 gtk3-widget-factory >/dev/null 2>&1 &
app=$!
report gtk3-widget-factory $app
stop $app

if command -v firefox-esr >/dev/null; then
  mkdir -p "$NUVREL_SESSION_DIR/firefox"
  browse "Firefox ESR" firefox firefox-esr --no-remote --profile "$NUVREL_SESSION_DIR/firefox" \
    --new-instance
else
  missing+=("Firefox ESR (firefox-esr)")
fi

if command -v chromium >/dev/null; then
  # Chromium refuses to start as root with its sandbox on (containers, CI); the pages are ours.
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  browse "Chromium" chromium chromium "${sandbox[@]}" --force-renderer-accessibility --no-first-run \
    --no-default-browser-check --user-data-dir="$NUVREL_SESSION_DIR/chromium"
else
  missing+=("Chromium (chromium)")
fi

if command -v lowriter >/dev/null; then
  SAL_USE_VCLPLUGIN=gtk3 lowriter --norestore -env:UserInstallation="file://$NUVREL_SESSION_DIR/lo" \
    >/dev/null 2>&1 &
  app=$!
  report "LibreOffice Writer" $app soffice
  # The print dialog is modal: it must be reported as such. Escape first closes "Tip of the
  # Day", which would otherwise take the keys.
  report "LibreOffice Writer, print dialog" $app soffice "Escape ctrl+p"
  stop $app
else
  missing+=("LibreOffice Writer (libreoffice-writer)")
fi

if command -v gtk4-widget-factory >/dev/null; then
  GDK_BACKEND=x11 gtk4-widget-factory >/dev/null 2>&1 &
  app=$!
  report gtk4-widget-factory $app
  stop $app
else
  missing+=("gtk4-widget-factory (gtk-4-examples)")
fi

if command -v adwaita-1-demo >/dev/null; then
  GDK_BACKEND=x11 adwaita-1-demo >/dev/null 2>&1 &
  app=$!
  report "adwaita-1-demo (libadwaita)" $app
  stop $app
else
  missing+=("adwaita-1-demo (libadwaita-1-examples)")
fi

if command -v gtk4-demo >/dev/null; then
  GDK_BACKEND=x11 gtk4-demo >/dev/null 2>&1 &
  app=$!
  report gtk4-demo $app
  stop $app
else
  missing+=("gtk4-demo (gtk-4-examples)")
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "not installed (bench/apps/run.sh NUVREL_CLI RUNS --install adds them):"
  printf '  %s\n' "${missing[@]}"
fi
