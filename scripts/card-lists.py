#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes tvcards/model/card_lists.cpp from a kernel source tree: each TV
driver's board list (number, name, tuner type, whether the board has DVB)
and the tuner types' names, as the drivers hold them. The numbers are the
modules' card= and tuner= values, which the kernel keeps stable.

Usage: scripts/card-lists.py LINUX-SOURCE-DIR | clang-format
--assume-filename=x.cpp >tvcards/model/card_lists.cpp
(LINUX-SOURCE-DIR unpacked from Debian's linux-source-6.1)."""
import re
import sys


def defines(path, prefix):
    found = {}
    for m in re.finditer(r'#define\s+(' + prefix + r'\w+)\s+(0x[0-9a-fA-F]+|\d+)\b',
                         open(path, encoding='utf-8').read()):
        found[m.group(1)] = int(m.group(2), 0)
    return found


def boards(src, cards, header, prefix, array, dvb_flag):
    tuners = defines(src + '/include/media/tuner.h', 'TUNER_')
    numbers = defines(src + header, prefix)
    text = open(src + cards, encoding='utf-8').read()
    start = text.index(array)
    body = text[start:text.index('\n};', start)]
    parts = re.split(r'\n\t\[(' + prefix + r'\w+)\]\s*=\s*\{', body)
    out = []
    for i in range(1, len(parts), 2):
        entry = parts[i + 1]
        name = re.search(r'\.name\s*=\s*((?:"[^"]*"\s*)+)', entry)
        name = ''.join(re.findall(r'"([^"]*)"', name.group(1)))
        tuner = re.search(r'\.tuner_type\s*=\s*(\w+)', entry)
        tuner = tuner.group(1) if tuner else 'UNSET'
        tuner = -1 if tuner == 'UNSET' else tuners[tuner]
        mpeg = re.search(r'\.mpeg\s*=\s*([^,\n]+)', entry)
        dvb = bool(dvb_flag and mpeg and dvb_flag in mpeg.group(1))
        out.append((numbers[parts[i]], name, tuner, dvb))
    return sorted(out)


def tuner_types(src):
    numbers = defines(src + '/include/media/tuner.h', 'TUNER_')
    text = open(src + '/drivers/media/tuners/tuner-types.c',
                encoding='utf-8').read()
    text = text[text.index('struct tunertype tuners[]'):]
    names = {}
    for m in re.finditer(r'\[(TUNER_\w+)\]\s*=\s*\{[^}]*?\.name\s*=\s*"([^"]*)"',
                         text, re.S):
        names[numbers[m.group(1)]] = m.group(2)
    return sorted(names.items())


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main():
    src = sys.argv[1]
    lists = [
        ('bttv', boards(src, '/drivers/media/pci/bt8xx/bttv-cards.c',
                        '/drivers/media/pci/bt8xx/bttv.h', 'BTTV_BOARD_',
                        'struct tvcard bttv_tvcards[]', None)),
        ('cx88', boards(src, '/drivers/media/pci/cx88/cx88-cards.c',
                        '/drivers/media/pci/cx88/cx88.h', 'CX88_BOARD_',
                        'struct cx88_board cx88_boards[]', 'CX88_MPEG_DVB')),
        ('saa7134', boards(src, '/drivers/media/pci/saa7134/saa7134-cards.c',
                           '/drivers/media/pci/saa7134/saa7134.h',
                           'SAA7134_BOARD_',
                           'struct saa7134_board saa7134_boards[]',
                           'SAA7134_MPEG_DVB')),
    ]
    print('// SPDX-License-Identifier: GPL-2.0-or-later')
    print('// Made by scripts/card-lists.py from the drivers\' sources '
          '(linux-source-6.1):')
    print('// do not edit. The kernel-messages stage checks the names '
          'against the modules.')
    print('#include "model/card_lists.h"')
    print()
    print('namespace tvcards')
    print('{')
    for driver, entries in lists:
        print()
        print('const std::vector<ListedBoard> %s_boards = {' % driver)
        for number, name, tuner, dvb in entries:
            print('\t{ %d, %s, %d, %s },' % (number, c_string(name), tuner,
                                            'true' if dvb else 'false'))
        print('};')
    print()
    print('const std::vector<TunerType> tuner_types = {')
    for number, name in tuner_types(src):
        print('\t{ %d, %s },' % (number, c_string(name)))
    print('};')
    print()
    print('} // namespace tvcards')


main()
