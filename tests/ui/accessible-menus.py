#!/usr/bin/python3
# Reads the real window's menus through the accessibility bus and checks that the items added
# lately are there with their texts, in the language the window was started in (LANG), that
# Next and Previous carry their keys and that the status bar ends with the output size. Run it with the AT-SPI runner of the shared tools:
#   APP_LANG=ja_JP.UTF-8 run_atspi.sh tests/ui/accessible-menus.py build/app/spindra PICTURE
# It prints every item it read, then what it found missing (APP_LANG, as the runner has it, or
# LANG says the language).
import os
import sys

import atspi_read as a11y

JAPANESE = os.environ.get("APP_LANG", os.environ.get("LANG", "")).startswith("ja")


def shown(text):
    # As the bus names an item: the text with its key text after a tab, without the mnemonic's
    # ampersand.
    return text.replace("&", "")


# (menu, item) in the window's words, English and Japanese, as the string table has them.
EXPECTED = [
    (("&File", "&Next Picture\tPgDown"), ("ファイル(&F)", "次の画像(&N)\tPgDown")),
    (("&File", "&Previous Picture\tPgUp"), ("ファイル(&F)", "前の画像(&P)\tPgUp")),
    (("&Edit", "&Undo\tCtrl+Z"), ("編集(&E)", "元に戻す(&U)\tCtrl+Z")),
    (("&Edit", "&Redo\tCtrl+Shift+Z"), ("編集(&E)", "やり直し(&R)\tCtrl+Shift+Z")),
    (("&Rotate", "&Bilinear Interpolation"), ("回転(&R)", "バイリニア補間(&B)")),
    (("&Rotate", "&Sharp Interpolation"), ("回転(&R)", "シャープ補間(&S)")),
]
KEYS = {"PgDown": "PgDown", "PgUp": "PgUp"}


def main():
    a11y.wait_for_app("spindra")
    a11y.wait_until(lambda: a11y.menu_tree(), timeout=10)
    print("title:", a11y.frame_title())
    print("menus:", a11y.menu_titles())
    a11y.wait_until(lambda: any(text.endswith(" px") for text in a11y.status_texts()), timeout=10)
    status = a11y.status_texts()
    print("status:", status)
    tree = a11y.menu_tree()
    for menu, item, checked, enabled in tree:
        print("  %s / %s%s%s" % (menu, item, " [checked]" if checked else "", "" if enabled else " [greyed]"))
    read = {(menu, item) for menu, item, _, _ in tree}
    missing = [] if any(text.endswith(" px") for text in status) else ["the output size in the status bar"]
    for english, japanese in EXPECTED:
        menu, item = japanese if JAPANESE else english
        if (shown(menu), shown(item)) not in read:
            missing.append("%s / %s" % (shown(menu), shown(item)))
            continue
        key = KEYS.get(item.split("\t")[-1]) if "\t" in item else None
        if key is not None:
            binding = a11y.key_binding(shown(menu), shown(item))
            print("key of %s: %r" % (shown(item), binding))
            if key.lower() not in binding.lower().replace("page", "pg").replace("pgdn", "pgdown"):
                missing.append("%s's key %s (read %r)" % (shown(item), key, binding))
    for line in missing:
        print("MISSING:", line)
    return 1 if missing else 0


sys.exit(main())
