#!/usr/bin/env python3
"""Copy a source tree, turning every non-ASCII character inside string and
character literals into octal escapes of its code page 932 bytes.

GCC compiles our sources with -fexec-charset=CP932. Clang has no such option,
so its builds (the fuzzers) compile the copy this script makes instead.
Files are rewritten only when their content changes, so rebuilds stay small."""
import os
import sys


def literal_prefix(text, i):
    """The encoding prefix of the literal whose quote is at i: '', 'u8', 'u',
    'U', 'L', each possibly followed by 'R'; None when the letters before the
    quote belong to an identifier (a user-defined literal is not ours)."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] == '_'):
        j -= 1
    word = text[j:i]
    if word in ('', 'u8', 'u', 'U', 'L', 'R', 'u8R', 'uR', 'UR', 'LR'):
        return word
    return ''


def escape_literals(text):
    out = []
    i, n = 0, len(text)
    state = None  # None, '//', '/*', '"', "'"
    while i < n:
        c = text[i]
        if state is None:
            if text.startswith('//', i):
                state = '//'
            elif text.startswith('/*', i):
                state = '/*'
            elif c == '"' or c == "'":
                prefix = literal_prefix(text, i)
                if prefix.endswith('R') and c == '"':
                    # a raw string: copied as it stands up to its closing delimiter
                    open_paren = text.find('(', i)
                    delim = text[i + 1:open_paren]
                    end = text.find(')' + delim + '"', open_paren)
                    end = n if end < 0 else end + len(delim) + 2
                    out.append(text[i:end])
                    i = end
                    continue
                # u8"", u"", U"" and L"" are not code page 932: copied as they stand
                state = c if prefix in ('', 'R') else c + 'keep'
            out.append(c)
            i += 1
        elif state == '//':
            if c == '\n':
                state = None
            out.append(c)
            i += 1
        elif state == '/*':
            if text.startswith('*/', i):
                out.append('*/')
                i += 2
                state = None
            else:
                out.append(c)
                i += 1
        else:
            if c == '\\' and i + 1 < n:
                out.append(text[i:i + 2])
                i += 2
                continue
            if c == state[0] or c == '\n':
                state = None
                out.append(c)
            elif ord(c) >= 0x80 and not state.endswith('keep'):
                out.append(''.join('\\%03o' % b for b in c.encode('cp932')))
            else:
                out.append(c)
            i += 1
    return ''.join(out)


def main(src, dst):
    for root, _dirs, files in os.walk(src):
        rel = os.path.relpath(root, src)
        os.makedirs(os.path.join(dst, rel), exist_ok=True)
        for name in files:
            sp = os.path.join(root, name)
            dp = os.path.join(dst, rel, name)
            with open(sp, encoding='utf-8') as f:
                text = escape_literals(f.read())
            old = None
            if os.path.exists(dp):
                with open(dp, encoding='utf-8') as f:
                    old = f.read()
            if old != text:
                with open(dp, 'w', encoding='utf-8') as f:
                    f.write(text)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
