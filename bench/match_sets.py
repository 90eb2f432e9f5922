"""The labelled sets of bench/match, made from fonts that Debian ships.

Every set is a CWIN pattern file whose glyphs sit at user-defined codes (or,
for the HKSCS set, at their Big5-HKSCS codes) and a truth: the character
that each code's glyph was drawn from. Sets come in two halves of disjoint
characters, "tune" and "report": the measures and thresholds of the match
are chosen on the first, and the figures that bench/match reports come from
the second.
"""
import os
import random
import re
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")


def build_ptntool():
    """The Release build of ptntool in build-bench, configured if need be;
    its path."""
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DGLYFORGE_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j4", "--target", "ptntool"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "ptntool")


def build_tool(name):
    """bench/NAME.cc built against build-bench's libraries (after
    build_ptntool); the program's path."""
    tool = os.path.join(BUILD, name)
    libs = [os.path.join(BUILD, "lib%s.a" % n)
            for n in ("ptntool_core", "glyforge_match", "glyforge_fonts", "glyforge_sfnt",
                      "glyforge_core")]
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "freetype2", "harfbuzz", "libpng",
                            "zlib"], check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["g++", "-std=c++20", "-O2", "-I" + os.path.join(ROOT, "src"), "-o", tool,
                    os.path.join(ROOT, "bench", name + ".cc")] + libs + flags + ["-lpthread"],
                   check=True)
    return tool


# Fonts; the collections' faces are taken out as fonts of their own, so that
# each can go to the match with the face asked for.
UMING = "/usr/share/fonts/truetype/arphic/uming.ttc"
ZENHEI = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
TAIPEI = {24: "/usr/share/fonts/X11/misc/taipei24.pcf.gz",
          16: "/usr/share/fonts/X11/misc/taipei16.pcf.gz"}
SET_SIZE = 3999  # glyphs of each half, within the 5809 user-defined codes


def iconv_decode(data, charset):
    r = subprocess.run(["iconv", "-f", charset, "-t", "UTF-32BE"], input=data,
                       capture_output=True, check=True)
    out = r.stdout
    return [int.from_bytes(out[i:i + 4], "big") for i in range(0, len(out), 4)]


def big5_codes(first_lead, last_lead):
    for lead in range(first_lead, last_lead + 1):
        for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            yield lead << 8 | trail


def user_codes():
    """The user-defined codes in ETen order: FA40-FEFE, 8E40-A0FE, 8140-8DFE."""
    return (list(big5_codes(0xFA, 0xFE)) + list(big5_codes(0x8E, 0xA0)) +
            list(big5_codes(0x81, 0x8D)))


def decode_each(codes, charset):
    """Each code's one code point in charset, or None; decoded code by code,
    with a line feed between, so that a code iconv refuses costs only itself."""
    out = {}
    for code in codes:
        try:
            cps = iconv_decode(bytes([code >> 8, code & 0xFF]), charset)
        except subprocess.CalledProcessError:
            continue
        if len(cps) == 1:
            out[code] = cps[0]
    return out


def decode_many(codes, charset):
    """As decode_each, in one iconv run per lead byte when the whole row
    decodes, else code by code."""
    out = {}
    by_lead = {}
    for c in codes:
        by_lead.setdefault(c >> 8, []).append(c)
    for lead, row in by_lead.items():
        data = b"".join(bytes([c >> 8, c & 0xFF, 0x0A]) for c in row)
        try:
            cps = iconv_decode(data, charset)
        except subprocess.CalledProcessError:
            out.update(decode_each(row, charset))
            continue
        chars, cur = [], []
        for cp in cps:
            if cp == 0x0A:
                chars.append(cur)
                cur = []
            else:
                cur.append(cp)
        if len(chars) != len(row):
            out.update(decode_each(row, charset))
            continue
        for c, ch in zip(row, chars):
            if len(ch) == 1:
                out[c] = ch[0]
    return out


def ideograph(cp):
    return (0x3400 <= cp <= 0x4DBF or 0x4E00 <= cp <= 0x9FFF or 0x20000 <= cp <= 0x3134F)


def standard_characters():
    """The standard Big5 ideographs (A440-C67E, C940-F9D5) and their
    characters, by glibc's BIG5 converter."""
    codes = [c for c in big5_codes(0xA4, 0xF9)
             if 0xA440 <= c <= 0xC67E or 0xC940 <= c <= 0xF9D5]
    chars = decode_many(codes, "BIG5")
    return {c: cp for c, cp in chars.items() if ideograph(cp)}


def halves(items, seed):
    """items shuffled by a fixed seed, cut into tune and report halves."""
    items = sorted(items)
    random.Random(seed).shuffle(items)
    n = min(SET_SIZE, len(items) // 2)
    return {"tune": items[:n], "report": items[n:2 * n]}


# ---- Making sets ----

class maker:
    def __init__(self, ptntool, work):
        self.ptntool = ptntool
        self.work = work
        self.faces = {}
        os.makedirs(work, exist_ok=True)

    def face(self, collection, index):
        """Face index of a collection as a font of its own (fontTools)."""
        key = (collection, index)
        if key not in self.faces:
            path = os.path.join(self.work, "%s-%d.ttf" % (
                os.path.basename(collection).split(".")[0], index))
            if not os.path.exists(path):
                from fontTools.ttLib import TTFont
                TTFont(collection, fontNumber=index, lazy=False).save(path)
            self.faces[key] = path
        return self.faces[key]

    def taipei_bdf(self, size):
        """The ETen bitmap font of Debian's xfonts-intl-chinese as a BDF font
        of Unicode code points: pcf2bdf's text with each Big5 ENCODING turned
        into its character, the rest dropped."""
        path = os.path.join(self.work, "taipei%d-unicode.bdf" % size)
        if os.path.exists(path):
            return path
        text = subprocess.run("zcat %s | pcf2bdf" % TAIPEI[size], shell=True, check=True,
                              capture_output=True).stdout.decode("latin-1")
        chars = standard_characters()
        head, _, body = text.partition("\nSTARTCHAR ")
        body = "STARTCHAR " + body.rsplit("ENDFONT", 1)[0]
        kept = []
        for glyph in re.split(r"(?m)^(?=STARTCHAR )", body):
            m = re.search(r"(?m)^ENCODING (\d+)$", glyph)
            if not m or int(m.group(1)) not in chars:
                continue
            cp = chars[int(m.group(1))]
            kept.append(glyph.replace(m.group(0), "ENCODING %d" % cp, 1))
        head = re.sub(r"(?m)^FONT .*$", "FONT -ETen-Fixed-Medium-R-Normal--%d-230-75-75-C-240-"
                      "ISO10646-1" % size, head)
        head = re.sub(r"(?m)^STARTPROPERTIES (\d+)$",
                      lambda m: "STARTPROPERTIES %d" % (int(m.group(1)) + 2), head)
        head = head.replace("ENDPROPERTIES",
                            'CHARSET_REGISTRY "ISO10646"\nCHARSET_ENCODING "1"\nENDPROPERTIES')
        head = re.sub(r"(?m)^CHARS \d+$", "CHARS %d" % len(kept), head)
        with open(path, "w", encoding="latin-1") as f:
            f.write(head + "\n" + "".join(kept) + "ENDFONT\n")
        return path

    def drawn(self, name, font, size, pairs):
        """A set of the characters of pairs (code, code point) drawn by font
        at size pixels, each at its code; the truth holds the glyphs that the
        font drew."""
        ptn = os.path.join(self.work, name + ".ptn")
        truth_path = os.path.join(self.work, name + ".truth")
        if not os.path.exists(ptn):
            mp = os.path.join(self.work, name + ".in-map")
            with open(mp, "w") as f:
                for code, cp in pairs:
                    f.write("U+%04X %04X\n" % (cp, code))
            r = subprocess.run([self.ptntool, "import", "--size", str(size), "--map", mp,
                                "--fit", "-o", ptn, font], capture_output=True, text=True)
            if not os.path.exists(ptn):
                raise SystemExit("bench/match: import of %s failed: %s" % (name, r.stderr))
            listed = subprocess.run([self.ptntool, "list", ptn], capture_output=True,
                                    text=True, check=True).stdout
            have = set(int(c, 16) for c in re.findall(r"(?m)^([0-9A-F]{4})\b", listed))
            with open(truth_path, "w") as f:
                for code, cp in pairs:
                    if code in have:
                        f.write("%04X U+%04X\n" % (code, cp))
        truth = {}
        for line in open(truth_path):
            code, cp = line.split()
            truth[int(code, 16)] = int(cp[2:], 16)
        return ptn, truth

    def bolder(self, name, ptn, size):
        """Every glyph of ptn a pixel bolder to the right: exported to BDF,
        each bitmap row widened, imported again at the same codes."""
        out = os.path.join(self.work, name + ".ptn")
        if os.path.exists(out):
            return out
        bdf = os.path.join(self.work, name + ".bdf")
        subprocess.run([self.ptntool, "export", "--force", "-o", bdf, ptn], check=True,
                       stdout=subprocess.DEVNULL)
        digits = (size + 7) // 8 * 2
        keep = (1 << (digits * 4)) - (1 << (digits * 4 - size))
        lines, in_bitmap = [], False
        for line in open(bdf, encoding="utf-8"):
            word = line.strip()
            if word == "BITMAP":
                in_bitmap = True
            elif word == "ENDCHAR":
                in_bitmap = False
            elif in_bitmap:
                bits = int(word, 16)
                line = "%0*X\n" % (digits, (bits | bits >> 1) & keep)
            lines.append(line)
        with open(bdf, "w", encoding="utf-8") as f:
            f.writelines(lines)
        subprocess.run([self.ptntool, "import", "--size", str(size), "-o", out, bdf], check=True,
                       stdout=subprocess.DEVNULL)
        return out


# ---- The sets ----

def hkscs_characters():
    """The HKSCS ideographs outside the standard Big5 areas, at their
    Big5-HKSCS codes, by glibc's BIG5-HKSCS converter."""
    codes = [c for c in big5_codes(0x81, 0xFE)
             if not (0xA140 <= c <= 0xC67E or 0xC940 <= c <= 0xF9D5)]
    chars = decode_many(codes, "BIG5-HKSCS")
    return {c: cp for c, cp in chars.items() if ideograph(cp)}


def make_sets(ptntool, work, half):
    """The sets of one half: (name, pattern file, truth, fonts) where fonts
    are the fonts to match against, each a face of its own."""
    m = maker(ptntool, work)
    ming = m.face(UMING, 2)     # AR PL UMing TW: a Ming typeface, Taiwan's forms
    ming_hk = m.face(UMING, 1)  # AR PL UMing HK: Hong Kong's forms and HKSCS
    hei = m.face(ZENHEI, 0)     # WenQuanYi Zen Hei: a Hei typeface
    standard = standard_characters()
    chars = halves(set(standard.values()), 30)[half]
    udc = user_codes()
    at_udc = list(zip(udc, chars))
    eten24, eten16 = m.taipei_bdf(24), m.taipei_bdf(16)
    sets = []

    def add(name, font, size, pairs, against):
        tag = "%s-%s" % (re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-"), half)
        ptn, truth = m.drawn(tag, font, size, pairs)
        sets.append((name, ptn, truth, against))
        return ptn, truth

    e24, t24 = add("ETen Ming 24 / Ming", eten24, 24, at_udc, [ming])
    sets.append(("ETen Ming 24 / Hei", e24, t24, [hei]))
    sets.append(("ETen Ming 24 / Ming+Hei", e24, t24, [ming, hei]))
    sets.append(("ETen Ming 24 bold / Ming", m.bolder("eten-bold-" + half, e24, 24), t24,
                 [ming]))
    add("ETen Ming 16 / Ming", eten16, 16, at_udc, [ming])
    h24, th24 = add("Hei 24 / Ming", hei, 24, at_udc, [ming])
    add("Hei 16 / Ming", hei, 16, at_udc, [ming])
    add("Ming 24 / Hei", ming, 24, at_udc, [hei])
    add("Ming 16 / Hei", ming, 16, at_udc, [hei])
    sets.append(("Hei 24 bold / Ming", m.bolder("hei-bold-" + half, h24, 24), th24, [ming]))
    rare = hkscs_characters()
    codes = halves(rare.keys(), 30)[half]
    add("HKSCS Hei 24 / Ming HK", hei, 24, sorted((c, rare[c]) for c in codes), [ming_hk])
    return sets
