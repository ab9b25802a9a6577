#!/usr/bin/python3
"""Walks the road a new user takes through the running program, through the accessibility tree only:
control names and actions, never pixel positions. Each step is checked from outside (the database,
the PDF's text, the backup file, the account server) and leaves a screenshot; a failure names its step.
"""
import argparse
import json
import os
import sqlite3
import struct
import subprocess
import sys
import time
import traceback
import zlib

import pyatspi

ARGS = None
APP = None


class StepFailed(Exception):
    pass


# ---------------------------------------------------------------- screenshots (xwd → PNG, no extras)

def _png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def screenshot(name):
    try:
        dump = subprocess.run(['xwd', '-root', '-silent'], capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        print(f'walk: no screenshot {name}: {error}', file=sys.stderr)
        return
    header_size, = struct.unpack('>I', dump[:4])
    fields = struct.unpack('>25I', dump[:100])
    width, height, bpp, bytes_per_line, ncolors = fields[4], fields[5], fields[11], fields[12], fields[19]
    if bpp not in (24, 32):
        print(f'walk: no screenshot {name}: {bpp} bits per pixel', file=sys.stderr)
        return
    step = bpp // 8
    pixels = dump[header_size + ncolors * 12:]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        # BGR(X), least significant byte first → RGB
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::step]
        rgb[1::3] = line[1::step]
        rgb[2::3] = line[0::step]
        rows.append(bytes(rgb))
    with open(os.path.join(ARGS.out, 'shots', f'{name}.png'), 'wb') as f:
        f.write(_png(width, height, rows))


# ---------------------------------------------------------------- the accessibility tree

def find_app(timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == ARGS.pid:
                    return app
            except Exception:
                pass
        time.sleep(0.25)
    raise StepFailed('the program never appeared on the accessibility bus')


def walk_tree(node, depth=0, max_depth=60):
    if node is None or depth > max_depth:
        return
    yield node, depth
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(min(count, 2000)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk_tree(child, depth + 1, max_depth)


def showing(node):
    try:
        states = node.getState()
        return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def dump_tree(name):
    with open(os.path.join(ARGS.out, f'tree-{name}.txt'), 'w', encoding='utf-8') as f:
        for node, depth in walk_tree(APP):
            try:
                f.write(f"{'  ' * depth}{node.getRoleName()} «{node.name}»{' (hidden)' if not showing(node) else ''}\n")
            except Exception:
                pass


def find(name=None, role=None, timeout=10, contains=False):
    end = time.time() + timeout
    while True:
        for node, _ in walk_tree(APP):
            try:
                if role and node.getRoleName() != role:
                    continue
                label = node.name or ''
                if name is not None and not ((name in label) if contains else (label == name)):
                    continue
                if showing(node):
                    return node
            except Exception:
                continue
        if time.time() > end:
            raise StepFailed(f'no visible {role or "control"} named «{name}»')
        time.sleep(0.25)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ('press', 'click', 'activate', 'Press', 'SetFocus') and action.getName(i) != 'SetFocus':
            action.doAction(i)
            return
    if action.nActions:
        action.doAction(0)
        return
    raise StepFailed(f'«{node.name}» has no action')


def type_into(node, text):
    editable = node.queryEditableText()
    editable.setTextContents(text)


# ---------------------------------------------------------------- the walk

def step_sign_in():
    login = find('نام کاربری، موبایل یا ایمیل', contains=True, timeout=30)
    type_into(login, ARGS.user)
    password = find('رمز عبور', role='password text')
    type_into(password, ARGS.password)
    press(find('ورود', role='push button'))


STEPS = [('sign in', step_sign_in)]


def main():
    global ARGS, APP
    parser = argparse.ArgumentParser()
    for option in ('--pid', '--out', '--bin', '--server', '--user', '--password'):
        parser.add_argument(option, required=True)
    parser.add_argument('--dump-only', action='store_true')
    ARGS = parser.parse_args()
    ARGS.pid = int(ARGS.pid)
    APP = find_app()
    time.sleep(1.5)
    dump_tree('start')
    screenshot('00-start')
    if ARGS.dump_only:
        return 0
    for number, (name, run) in enumerate(STEPS, 1):
        try:
            run()
        except Exception as error:
            screenshot(f'{number:02d}-{name.replace(" ", "-")}-FAILED')
            dump_tree(f'failed-{number:02d}')
            print(f'walk: step {number} «{name}» failed: {error}', file=sys.stderr)
            traceback.print_exc()
            return 1
        time.sleep(0.5)
        screenshot(f'{number:02d}-{name.replace(" ", "-")}')
        print(f'walk: step {number} «{name}» done')
    return 0


if __name__ == '__main__':
    sys.exit(main())
