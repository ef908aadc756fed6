#!/usr/bin/env bash
# scripts/check-layers on a tiny tree of its own: a call of a method by the name in a string
# (a literal or a stored name) is refused wherever it stands, a typed call and an object's
# call of its own method by name are let through, and an include of a higher folder is still
# refused.
set -euo pipefail
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/check-layers
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/src/panels" "$tree/src/chain" "$tree/src/app"
cp "$script" "$tree/scripts/check-layers"

failures=0
expect() { # description, wanted exit status, wanted text (empty: none), unwanted text (empty: none)
  local what=$1 status=$2 wanted=$3 unwanted=$4 out rc=0
  out=$("$tree/scripts/check-layers" 2>&1) || rc=$?
  if [ "$rc" -ne "$status" ] || { [ -n "$wanted" ] && ! grep -qF -- "$wanted" <<<"$out"; } \
     || { [ -n "$unwanted" ] && grep -qF -- "$unwanted" <<<"$out"; }; then
    echo "FAILED: $what (exit $rc)"
    echo "$out"
    failures=$((failures + 1))
  fi
}

# Typed calls only: clean.
cat > "$tree/src/panels/Slider.cpp" <<'CPP'
#include "chain/Edit.h"
void slide(Edit &edit) { edit.changed(); }
void later(QObject *app) { QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection); }
void own(Panel *panel) { QMetaObject::invokeMethod(this, "relayout"); }
CPP
printf 'struct Edit { void changed() {} };\n' > "$tree/src/chain/Edit.h"
expect "typed calls" 0 "" "calls a method by the name"

# A literal name, planted in a lower folder, calling the window.
cat > "$tree/src/panels/Planted.cpp" <<'CPP'
bool send(QObject *target, QObject *sender)
{
    return QMetaObject::invokeMethod(target, "sliderFilter", Qt::DirectConnection,
                                     Q_ARG(QObject *, sender));
}
CPP
expect "a literal name" 1 "src/panels/Planted.cpp:3: calls a method by the name in a string (invokeMethod, target target)" ""

# A stored name.
cat > "$tree/src/panels/Planted.cpp" <<'CPP'
bool send(QObject *target, const QByteArray &action)
{
    return QMetaObject::invokeMethod(target, action.constData(), Qt::DirectConnection);
}
CPP
expect "a stored name" 1 "src/panels/Planted.cpp:3: calls a method by the name in a string" ""

# An undo step naming its selector.
cat > "$tree/src/panels/Planted.cpp" <<'CPP'
void record(UndoManager *undo, QObject *window) { undo->registerUndoWithTarget(window, "sliderFilter", 1); }
CPP
expect "an undo selector" 1 "src/panels/Planted.cpp:1: calls a method by the name in a string (registerUndoWithTarget" ""
rm "$tree/src/panels/Planted.cpp"

# The include rule still holds beside it.
printf '#include "app/Window.h"\n' > "$tree/src/chain/Up.cpp"
printf 'struct Window {};\n' > "$tree/src/app/Window.h"
expect "an include of a higher folder" 1 'src/chain/Up.cpp: includes "app/Window.h"' "calls a method by the name"

[ "$failures" -eq 0 ] && echo "check-layers: all cases as expected"
exit "$failures"
