#!/usr/bin/env python3
"""Persian words written without the zero-width non-joiner (U+200C).

    zwnj.py PATH...          lists every word that lacks it (exit 1 when there is one)
    zwnj.py --fix PATH...    writes the mended words back
    zwnj.py --self-test      checks the rules on a table of words

Standard orthography separates the verbal prefixes می/نمی, the plural and possessive suffixes
(ها، های، ای، ام…) and the parts of the usual compounds with a ZWNJ; texts copied from sources that
lost it read as misspellings. The rules are deliberately narrow: a word they cannot decide goes into
MANUAL or ALLOW below.
"""
import os
import re
import sys

ZWNJ = '\u200c'
VERB_STEMS = ('شو|توان|خواه|کن|مان|رو|گذر|گذار|رس|خور|گرد|آی|آور|ده|گیر|بین|زن|یاب|نویس|ساز|دان|'
              'باش|کش|پذیر|افت|ریز|پرس|فرست|گوی|دار|خوان|بند|شناس|پوش|نشان|چرخ')
VERB = re.compile(r'^(بر)?(ن?می)(' + VERB_STEMS + ')')
PLURAL = re.compile(r'^(.{2,}?)(ها|های|هایی|هایش|هایشان|هاست)$')
AFTER_HEH = re.compile(r'^(.+ه)(ای|ام|اید|ایم|ایی|بندی|سازی|گذاری|دار)$')
# The usual compounds, written correctly; the ZWNJ-less spelling of each is derived from it.
COMPOUND_WORDS = ['ثبت‌نام', 'پیش‌نمایش', 'جست‌وجو', 'نرم‌افزار', 'سخت‌افزار', 'پشتیبان‌گیری',
                  'اطلاع‌رسانی', 'راست‌کلیک', 'مرحله‌به‌مرحله', 'به‌روزرسانی', 'به‌روز', 'پیش‌فرض',
                  'پس‌زمینه', 'خوش‌آمدید', 'پیش‌نویس']
COMPOUNDS = {word.replace(ZWNJ, ''): word for word in COMPOUND_WORDS}
# Forms the rules would read two ways, decided by what they mean in this program.
MANUAL = {word.replace(ZWNJ, ''): word for word in
          ['حرفه‌ای', 'سازه‌ای', 'پله‌ای', 'کرده‌ام', 'آن‌ها', 'این‌ها']}
# Words whose letters only look like a prefix or suffix.
ALLOW = {'میدان', 'تنها', 'تنهایی', 'بها', 'رها', 'انتها', 'انتهایی', 'نهایی', 'نهایت', 'ابهام',
         'الهام', 'سهام', 'پرهام', 'میان', 'میانه', 'میزان', 'میلگرد', 'میز', 'گواهی'}
# Nouns ending in ه: the word پروژه followed by ای without its ZWNJ is that noun with ای, not "پروژ"
# with the plural های.
HEH_NOUNS = {'پروژه', 'ذوزنقه', 'حرفه', 'سازه', 'پله', 'شاخه', 'زیرشاخه', 'طبقه', 'صفحه', 'دهانه',
             'نقشه', 'مرحله', 'گزینه', 'نسخه', 'برنامه', 'خانه', 'لایه', 'قطعه', 'شماره', 'ستاره',
             'فاصله', 'اندازه', 'نمونه', 'گوشه', 'دسته', 'حلقه', 'تکه', 'پایه', 'کلمه', 'جمله'}
# After these letters the next one never joins, so ها looks the same with or without the ZWNJ and
# both spellings are in use; the check leaves them as written.
NON_JOINING = set('اآأإدذرزژوؤ')
WORD = re.compile('[\u0600-\u06FF\u200c]+')
TEXT_FILES = ('.cpp', '.h', '.md', '.py', '.conf', '.txt', '.json', '.sh', '.ini')


def mend(word):
    bare = word.rstrip('،؛؟')
    tail = word[len(bare):]
    if bare in MANUAL:
        return MANUAL[bare] + tail
    for plain, compound in COMPOUNDS.items():
        if bare == plain or (bare.startswith(plain) and bare[len(plain):] in ('ی', 'های', 'ها')):
            return compound + bare[len(plain):] + tail
    if bare in ALLOW:
        return word
    mended = bare
    verb = VERB.match(mended)
    if verb:
        prefix = (verb.group(1) or '') + verb.group(2)
        mended = prefix + ZWNJ + mended[len(prefix):]
    head, sep, last = mended.rpartition(ZWNJ)
    if last not in ALLOW:
        plural = PLURAL.match(last)
        after_heh = AFTER_HEH.match(last)
        if plural and plural.group(2) == 'های' and plural.group(1) + 'ه' in HEH_NOUNS:
            last = plural.group(1) + 'ه' + ZWNJ + 'ای'
        elif plural:
            if plural.group(1)[-1] not in NON_JOINING:
                last = plural.group(1) + ZWNJ + plural.group(2)
        elif after_heh:
            last = after_heh.group(1) + ZWNJ + after_heh.group(2)
    return head + sep + last + tail


def files_under(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for folder, _, names in os.walk(path):
            for name in sorted(names):
                if name.endswith(TEXT_FILES) and name != os.path.basename(__file__):
                    yield os.path.join(folder, name)


def self_test():
    # Each correct word must come back from its ZWNJ-less spelling, and stay as it is.
    mended = ['می‌شود', 'نمی‌تواند', 'برمی‌گردید', 'پروژه‌ها', 'پروژه‌های', 'پروژه‌ای', 'بخش‌ها',
              'خروجی‌های', 'ثبت‌نام', 'می‌شوند؛', 'حرفه‌ای', 'ذوزنقه‌ای', 'شماره‌گذاری', 'جست‌وجوی']
    cases = {word.replace(ZWNJ, ''): word for word in mended}
    cases.update({word: word for word in mended})
    for word in ('میلگرد', 'میلگردهای', 'کارها', 'میدان', 'تنها', 'نام', 'نهایی'):
        cases[word] = word
    failed = [(w, mend(w), want) for w, want in cases.items() if mend(w) != want]
    for word, got, want in failed:
        print(f'{word}: {got!r} instead of {want!r}')
    return 1 if failed else 0


def main(argv):
    if argv == ['--self-test']:
        return self_test()
    fix = '--fix' in argv
    paths = [a for a in argv if a != '--fix']
    if not paths:
        print(__doc__)
        return 2
    found = 0
    for path in files_under(paths):
        try:
            with open(path, encoding='utf-8') as f:
                text = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        mended = WORD.sub(lambda m: mend(m.group(0)), text)
        if mended == text:
            continue
        for number, (old, new) in enumerate(zip(text.splitlines(), mended.splitlines()), 1):
            if old != new:
                words = [f'{a} → {b}' for a, b in zip(WORD.findall(old), WORD.findall(new)) if a != b]
                found += len(words)
                print(f'{path}:{number}: ' + ', '.join(words))
        if fix:
            with open(path, 'w', encoding='utf-8') as f:
                f.write(mended)
    if found and not fix:
        print(f'{found} word(s) without the zero-width non-joiner; mend them or run with --fix')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
