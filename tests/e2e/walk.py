#!/usr/bin/python3
"""Walks the road a new user takes through the running program, through the accessibility tree only:
control names and actions, never pixel positions. Each step is checked from outside (the database,
the PDF's text, the backup file, the account server) and leaves a screenshot; a failure names its step.
"""
import argparse
import json
import re
import os
import sqlite3
import struct
import subprocess
import sys
import time
import traceback
import unicodedata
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


def walk_tree(node, depth=0, max_depth=60, hidden=False):
    """Visible controls, depth first. Hidden subtrees are skipped (unless asked for) and the child
    count is read again before each child: Qt's scroll areas answer a child index past their current
    end with a dangling pointer, and a screen that is going away drops its scroll bars."""
    if node is None or depth > max_depth:
        return
    yield node, depth
    if not hidden and depth > 0 and not showing(node):
        return
    i = 0
    while True:
        try:
            if i >= node.childCount:
                return
            child = node.getChildAtIndex(i)
        except Exception:
            return
        yield from walk_tree(child, depth + 1, max_depth, hidden)
        i += 1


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


def plain(text):
    # Names are compared without zero-width joiners, so either spelling of a compound matches.
    return text.replace('\u200c', '').replace('\u200d', '')


def find(name=None, role=None, timeout=10, contains=False, after=None, root=None):
    end = time.time() + timeout
    while True:
        seen = after is None
        for node, _ in walk_tree(root or APP):
            try:
                if not seen:
                    seen = node.getRoleName() == 'label' and plain(node.name or '') == plain(after)
                    continue
                if role and node.getRoleName() != role:
                    continue
                label = plain(node.name or '')
                if name is not None and not ((plain(name) in label) if contains else (label == plain(name))):
                    continue
                if showing(node):
                    return node
            except Exception:
                continue
        if time.time() > end:
            raise StepFailed(f'no visible {role or "control"} named «{name}»')
        time.sleep(0.25)


def press(node, action_name=None):
    """Runs the control's press action, or the action of that name."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    wanted = [action_name] if action_name else ['press', 'click', 'activate', 'Press']
    for name in wanted:
        if name in names:
            action.doAction(names.index(name))
            return
    if not action_name and names and names[0] != 'SetFocus':
        action.doAction(0)
        return
    raise StepFailed(f'«{node.name}» has no action {action_name or "press"} (has {names})')


def wait_for(what, check, timeout=15):
    end = time.time() + timeout
    while True:
        try:
            result = check()
        except Exception:
            result = None
        if result:
            return result
        if time.time() > end:
            raise StepFailed(f'{what}: not so after {timeout} s')
        time.sleep(0.25)


def query(sql, params=()):
    db = sqlite3.connect(f'file:{os.path.join(ARGS.out, "data", "kelvara.db")}?mode=ro', uri=True, timeout=5)
    try:
        return db.execute(sql, params).fetchall()
    finally:
        db.close()


def type_into(node, text):
    editable = node.queryEditableText()
    editable.setTextContents(text)


# ---------------------------------------------------------------- the walk

def step_sign_in():
    login = find('نام کاربری', role='text', timeout=30)
    type_into(login, ARGS.user)
    password = find('رمز عبور', role='password text')
    type_into(password, ARGS.password)
    press(find('ورود به کلوارا', role='push button'))


PROJECT = {
    'نام پروژه': 'ساختمان اداری گام',
    'کارفرما': 'شرکت عمران پارس',
    'مشاور': 'مهندسین مشاور نقش',
    'پیمانکار': 'سازه‌گستر',
    'ناظر مقیم': 'مهندس رضایی',
    'شماره قرارداد': '۱۴۰۵/۱۲۳',
    'تاریخ قرارداد': '۱۴۰۵/۰۲/۱۵',
}
TREE = ['فونداسیون', 'پی نواری', 'محور A']


def step_create_project():
    press(find('پروژه جدید', role='push button'))
    for label, value in PROJECT.items():
        type_into(find(label, role='text'), value)
    press(find('ذخیره و ادامه', role='push button'))
    row = wait_for('the project in the database', lambda: query(
        'SELECT name, employer, consultant, contractor, resident_supervisor, contract_number, contract_date '
        'FROM projects'))
    expected = tuple(PROJECT.values())
    if row != [expected]:
        raise StepFailed(f'the database holds {row}, not {expected}')
    find('بخش اصلی', role='push button', timeout=15)


def add_node(name, parent=None):
    if parent is None:
        press(find('بخش اصلی', role='push button'))
    else:
        press(find(parent, contains=True), 'addChild')
    type_into(find('نام بخش', role='text'), name)
    press(find('تأیید', role='push button'))
    wait_for(f'the node «{name}» in the database', lambda: query(
        'SELECT id FROM project_nodes WHERE name = ?', (name,)))


def step_build_tree():
    parent = None
    for name in TREE:
        add_node(name, parent)
        parent = name
    rows = query('SELECT n.name, p.name FROM project_nodes n LEFT JOIN project_nodes p ON n.parent_id = p.id '
                 'ORDER BY n.id')
    expected = [(TREE[0], None), (TREE[1], TREE[0]), (TREE[2], TREE[1])]
    if rows != expected:
        raise StepFailed(f'the tree in the database is {rows}, not {expected}')


def choose(combo, steps):
    """Opens a drop-down through its accessible action and picks the entry `steps` below the first
    with the keyboard, as a user without a mouse does (the open list holds the keyboard)."""
    press(combo, 'ShowMenu')
    wait_for(f'the list of «{combo.name}»', lambda: showing(combo.getChildAtIndex(0)), 5)
    for key in [0xff50] + [0xff54] * steps + [0xff0d]:  # Home, Down…, Return
        pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
        time.sleep(0.05)
    wait_for(f'the list of «{combo.name}» closed', lambda: not showing(combo.getChildAtIndex(0)), 5)


# (usage, shape steps down the shape list, dimensions in cm, diameter steps, quantity), with Persian digits.
ROWS = [
    ('میلگرد طولی پایین', 0, ['۱۲۰۰'], 4, '۱۲'),
    ('انتظار ستون', 1, ['۲۵۰', '۴۰'], 5, '۸'),
    ('خاموت ستون', 2, ['۱۰', '۴۰', '۴۰', '۴۰', '۱۰'], 1, '۲۴'),
]


def step_enter_rows():
    press(find(TREE[-1], role='table cell'))
    press(find('ورود اطلاعات لیستوفر', role='push button'))
    add = find('ردیف جدید', role='push button', timeout=15)
    node = find(None, role='combo box', after='زیرشاخه پروژه')
    choose(node, len(TREE) - 1)
    wait_for(f'«{TREE[-1]}» chosen for entry', lambda: plain(node.name).endswith(plain(TREE[-1])), 5)
    table = find('ردیف‌های میلگرد', role='table').queryTable()
    for usage, shape, dimensions, diameter, quantity in ROWS:
        heading = f'ویرایش ردیف {table.nRows + 1}'
        press(add)
        find(heading, role='label')  # the editor is on the new row
        type_into(find('محل مصرف', role='text'), usage)
        choose(find(None, role='combo box', timeout=5, after='نوع شکل'), shape)
        for letter, value in zip('ABCDEFGHI', dimensions):
            type_into(find(f'{letter} (cm)', role='text'), value)
        choose(find('قطر (mm)', role='combo box'), diameter)
        type_into(find('تعداد', role='text'), quantity)
    press(find('ثبت اطلاعات میلگرد', role='push button'))
    rows = wait_for('the rows in the database', lambda: (lambda r: r if len(r) == len(ROWS) else None)(query(
        'SELECT r.usage, r.quantity, r.diameter, r.shape_data, r.total_weight FROM rebar_items r '
        'JOIN project_nodes n ON n.id = r.node_id WHERE n.name = ? ORDER BY r.id', (TREE[-1],))))
    digits = str.maketrans('۰۱۲۳۴۵۶۷۸۹', '0123456789')
    for row, (usage, _, _, _, quantity) in zip(rows, ROWS):
        if row[0] != usage or row[1] != int(quantity.translate(digits)) or row[4] <= 0:
            raise StepFailed(f'the database holds the row {row} for «{usage}»')
    if len({row[3] for row in rows}) != len(ROWS):
        raise StepFailed(f'the rows do not keep three shapes: {[row[3] for row in rows]}')


def through_file_dialog(title, path, accept):
    """Qt's own file dialog (no platform theme under Xvfb): the path into its file-name field, then
    its accept button."""
    dialog = find(title, role='dialog', timeout=15, contains=title is None)
    type_into(find('نام پرونده:', role='text', root=dialog), path)
    press(find(accept, role='push button', root=dialog))


def pdf_text(path):
    """The PDF's text as words: pdftotext gives Arabic presentation forms and direction marks."""
    text = subprocess.run(['pdftotext', path, '-'], capture_output=True, check=True, text=True).stdout
    text = unicodedata.normalize('NFKC', text)
    return ''.join(c for c in text if unicodedata.category(c) != 'Cf')


def stream_levels(path):
    """The zlib header of every compressed stream in the PDF at `path`, as hex."""
    data = open(path, 'rb').read()
    heads = []
    for match in re.finditer(rb'/FlateDecode.*?stream\r?\n', data, re.S):
        heads.append(data[match.end():match.end() + 2].hex())
    return heads


def step_report():
    press(find('خروجی PDF لیستوفر', role='push button'))
    press(find('ساخت گزارش PDF', role='push button', contains=True, timeout=15))
    press(find('خروجی لیستوفر: انتخاب مسیر و ذخیره PDF', role='push button', timeout=30))
    path = os.path.join(ARGS.out, 'documents', 'walk-schedule.pdf')
    through_file_dialog('ذخیره به عنوان', path, 'ذخیره')
    wait_for('the PDF on disk', lambda: os.path.getsize(path) > 1000, 30)
    text = plain(pdf_text(path))
    for expected in [PROJECT['نام پروژه'], PROJECT['کارفرما'], PROJECT['شماره قرارداد'], TREE[-1]] + [row[0] for row in ROWS]:
        if plain(expected) not in text:
            raise StepFailed(f'the PDF does not show «{expected}»')
    # Saved by the desktop program as by the command line: every stream at zlib's fastest level.
    heads = stream_levels(path)
    if not heads or set(heads) != {'7801'}:
        raise StepFailed(f'the PDF\'s streams are not all at the fastest level: {sorted(set(heads))}')


def step_workbook_and_cutting_plan():
    """From the report's preview: the workbook beside the PDF, then the scope page's cutting plan."""
    press(find('خروجی اکسل', role='push button', timeout=15))
    path = os.path.join(ARGS.out, 'documents', 'walk-schedule.xlsx')
    through_file_dialog('ذخیره به عنوان', path, 'ذخیره')
    wait_for('the workbook on disk', lambda: os.path.exists(path) and open(path, 'rb').read(2) == b'PK', 30)
    press(find('تغییر محدوده', role='push button'))
    press(find('برنامه برش', role='push button', timeout=15))
    # Each diameter's patterns read out by name once the plan is worked out.
    digits = str.maketrans('0123456789', '۰۱۲۳۴۵۶۷۸۹')
    for (diameter,) in query('SELECT DISTINCT CAST(ROUND(diameter) AS INTEGER) FROM rebar_items'):
        find(f'الگوهای برش قطر {str(diameter).translate(digits)}', timeout=30)


def back_to_hub():
    """The back button until the dashboard's quick actions show."""
    for _ in range(8):
        try:
            return find('دسترسی سریع', role='label', timeout=1)
        except StepFailed:
            press(find('بازگشت', role='push button', timeout=5))
    return find('دسترسی سریع', role='label', timeout=5)


def kelvara(*args):
    result = subprocess.run([os.path.join(ARGS.bin, 'kelvara'), *args], capture_output=True, text=True,
                            env=dict(os.environ, KELVARA_DATA_DIR=os.path.join(ARGS.out, 'data')))
    if result.returncode != 0:
        raise StepFailed(f'kelvara {args[0]}: {result.stderr.strip()}')
    return json.loads(result.stdout)


BACKUP = None


def step_backup():
    global BACKUP
    back_to_hub()
    press(find('پشتیبان‌گیری', role='push button'))
    press(find(PROJECT['نام پروژه'], role='check box', timeout=15))
    press(find('ساخت و انتقال فایل پشتیبان', role='push button'))
    BACKUP = os.path.join(ARGS.out, 'documents', 'walk-backup.kvb')
    through_file_dialog('ذخیره به عنوان', BACKUP, 'ذخیره')
    wait_for('the backup file on disk', lambda: os.path.getsize(BACKUP) > 0, 30)
    summary = kelvara('inspect', BACKUP)
    text = json.dumps(summary, ensure_ascii=False)
    if PROJECT['نام پروژه'] not in text:
        raise StepFailed(f'the backup file does not hold the project: {text}')


def step_restore():
    back_to_hub()
    press(find('بازیابی', role='push button'))
    press(find('انتخاب فایل از دستگاه', role='push button', timeout=15))
    through_file_dialog(None, BACKUP, 'بازکردن')
    press(find('بازیابی پروژه', role='push button', timeout=15))
    dialog = find('تأیید بازیابی پروژه', role='label', timeout=10)
    press(find('بازیابی پروژه', role='push button', root=dialog.parent))
    projects = wait_for('the restored project in the database', lambda: (lambda r: r if len(r) == 2 else None)(
        query('SELECT id, name, employer, contract_number FROM projects ORDER BY id')), 30)
    restored = projects[1]
    if restored[2:] != (PROJECT['کارفرما'], PROJECT['شماره قرارداد']) or PROJECT['نام پروژه'] not in restored[1]:
        raise StepFailed(f'the restored project is {restored}')
    counts = query('SELECT (SELECT count(*) FROM project_nodes WHERE project_id = ?), '
                   '(SELECT count(*) FROM rebar_items WHERE project_id = ?)', (restored[0], restored[0]))[0]
    if counts != (len(TREE), len(ROWS)):
        raise StepFailed(f'the restored project has {counts[0]} nodes and {counts[1]} rows')


def step_search():
    back_to_hub()
    type_into(find('جست‌وجوی پروژه', role='text'), 'عمران پارس')
    press(find('جست‌وجو', role='push button'))
    results = find('نتایج جست‌وجو', timeout=10)
    found = wait_for('two projects found', lambda: (lambda n: n if len(n) >= 2 else None)(
        [node for node, _ in walk_tree(results) if plain(PROJECT['نام پروژه']) in plain(node.name or '')]), 10)
    if not found:
        raise StepFailed('the search found nothing')
    screenshot('08-search-results')
    pyatspi.Registry.generateKeyboardEvent(0xff1b, None, pyatspi.KEY_SYM)  # Escape closes the results
    wait_for('the results closed', lambda: not showing(results), 5)


NEW_PASSWORD = 'Walk-Pass2!'


def server_login(password):
    """The account server's answer to a sign-in with this password: its HTTP status."""
    import urllib.error
    import urllib.request
    request = urllib.request.Request(
        ARGS.server + '/api/auth/login', method='POST',
        data=json.dumps({'login': ARGS.user, 'password': password}).encode(),
        headers={'Content-Type': 'application/json', 'Accept': 'application/json'})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status
    except urllib.error.HTTPError as error:
        return error.code


def step_change_password():
    back_to_hub()
    press(find('تنظیمات', role='push button'))
    type_into(find('رمز عبور فعلی', role='password text', timeout=15), ARGS.password)
    type_into(find('رمز عبور جدید', role='password text'), NEW_PASSWORD)
    type_into(find('تکرار رمز عبور جدید', role='password text'), NEW_PASSWORD)
    press(find('تغییر رمز عبور', role='push button'))
    find('رمز عبور با موفقیت تغییر کرد.', timeout=15)
    if server_login(NEW_PASSWORD) != 200:
        raise StepFailed('the server refuses the new password')
    if server_login(ARGS.password) != 422:
        raise StepFailed('the server still takes the old password')


def step_production_settings():
    """Settings → «تنظیمات تولید»: stock of 6 and 12 m and a 3 mm saw kerf, saved; the project's cutting
    plan, reached from the dashboard's report tile, is then made with them and says so."""
    back_to_hub()
    press(find('تنظیمات', role='push button'))
    type_into(find('طول شاخه‌های خرید (متر، مثلاً ۶، ۱۲)', role='text', timeout=15), '۶، ۱۲')
    type_into(find('پهنای برش اره (میلی‌متر)', role='text'), '۳')
    press(find('ذخیره تنظیمات تولید', role='push button'))
    find('تنظیمات تولید ذخیره شد.', timeout=15)
    back_to_hub()
    press(find('خروجی PDF', role='push button', contains=True))
    # The picker opens with its search field focused and the first project framed: Enter opens it.
    find('جست‌وجو', role='text', timeout=15)
    pyatspi.Registry.generateKeyboardEvent(0xff0d, None, pyatspi.KEY_SYM)
    press(find('برنامه برش', role='push button', timeout=15))
    find('شاخه ۶ و ۱۲ متری، پهنای برش اره ۳ میلی‌متر', contains=True, timeout=30)


def step_help():
    """Help from the sidebar and from the quick tile, in the real window with the real theme."""
    for entry in ('راهنما', 'راهنمای سریع'):
        back_to_hub()
        press(find(entry, role='push button'))
        find('جست‌وجو در راهنما', role='text', timeout=10)
        find('موضوع‌های راهنما', timeout=5)
        if app_gone():
            raise StepFailed(f'the program ended after «{entry}»')


def app_gone():
    try:
        os.kill(ARGS.pid, 0)
        return False
    except OSError:
        return True


def step_sign_out():
    back_to_hub()
    press(find('خروج از حساب', role='push button'))
    find('ورود به کلوارا', role='push button', timeout=15)
    find('نام کاربری', role='text')


STEPS = [
    ('sign in', step_sign_in),
    ('create project', step_create_project),
    ('build tree', step_build_tree),
    ('enter rows', step_enter_rows),
    ('report', step_report),
    ('workbook and cutting plan', step_workbook_and_cutting_plan),
    ('backup', step_backup),
    ('restore', step_restore),
    ('search', step_search),
    ('help', step_help),
    ('production settings', step_production_settings),
    ('change password', step_change_password),
    ('sign out', step_sign_out),
]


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
