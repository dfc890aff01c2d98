#!/bin/sh
# Renders a launcher page under a virtual X display (Mesa's software OpenGL, so the
# graphical effects draw as on a desktop) and saves a screenshot.
#
#   tools/ui-shot/ui-shot.sh <build-dir> <out.png> [page.qml|qrc:/...] [ui-shot options]
#   tools/ui-shot/ui-shot.sh <build-dir> <out.png> main --button CheckMd5Started:0.3 [--hover]
#   tools/ui-shot/ui-shot.sh <build-dir> <out.png> main --button Setup --news tools/ui-shot/news-answer.json
#
# Without a page, the demo page beside this script is shown with a text prompt open. The
# page "main" is the real main window with its game button in the state given; --news
# fills its news page from an answer file of the resource-entry service.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 <build-dir> <out.png> [page.qml|qrc:/...] [ui-shot options]" >&2
    exit 2
fi
build_dir=$1
out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

if [ $# -gt 0 ]; then
    page=$1
    shift
else
    page=$here/demo.qml
    set -- --prompt "Delete Game Resources|All downloaded game files will be removed from this computer. Your settings stay.|Delete|Cancel" "$@"
fi

export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
unset QT_QUICK_BACKEND
exec xvfb-run -a -s "-screen 0 1280x800x24" "$build_dir/bin/ui-shot" "$page" "$out" "$@"
