#!/bin/sh
# Shows every control and prompt of the installer's widget toolkit under a virtual X
# display and saves their pictures.
#
#   setupface/qwidget/shot/qwidget-shot.sh <build-dir> <out-dir>
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 <build-dir> <out-dir>" >&2
    exit 2
fi

export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1280x800x24" "$1/bin/qwidget-shot" "$2"
