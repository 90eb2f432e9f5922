/*
 * Loads font files into memory, tests that they are complete and answers questions about one face
 * through FreeType and HarfBuzz. read_font fetches the bytes and passes them to prepare_font,
 * which unpacks gzip, determines the kind and checks sfnt and PCF directories. face_handle then
 * opens a face directly on those bytes, so they must stay unchanged and in place while it is in
 * use. The other functions query the open face for strikes, charmaps, the baseline and names;
 * baseline_of also needs the font_data and the same face index, because HarfBuzz reads the BASE
 * table from the bytes itself.
 */
#include "fonts/face.h"

#include <zlib.h>

#include FT_BDF_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fonts/font_check.h"
#include "pattern/file.h"
#include "platform/platform.h"

namespace glyforge::fonts {

// ---- File reading ----

bool read_whole_file(const char* path, std::vector<std::uint8_t>& data) {
  pattern::fd_file f(platform::open_existing(path, platform::access::read));
  if (!f.is_open()) return false;
  platform::file_info info;
  if (!platform::info_of(f.fd, info)) return false;
  if (!info.regular) {
    // info_of has succeeded, so errno says nothing useful yet; it is set by hand because callers
    // read the reason from it.
    errno = info.directory ? EISDIR : EINVAL;
    return false;
  }
  // Tested before the resize, so that a huge file cannot cause a huge allocation.
  if (info.size > max_font_bytes) {
    errno = EFBIG;
    return false;
  }
  data.resize(static_cast<std::size_t>(info.size));
  std::size_t got = 0;
  if (!pattern::read_at(f, data.data(), data.size(), 0, got)) return false;
  // Trims the buffer to what was really read, in case the file gave less than its recorded size.
  data.resize(got);
  return true;
}

namespace {

// The gzip stream of in, unpacked; a stream that stops before its end is
// cut short.
font_read gunzip(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return font_read::cut_short;
  z.next_in = const_cast<Bytef*>(in.data());
  // The cast to zlib's narrower type is lossless because prepare_font has already refused input
  // above max_font_bytes.
  z.avail_in = static_cast<uInt>(in.size());
  out.clear();
  std::uint8_t buf[1 << 16];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    // Checked after each chunk, since a small packed file can unpack to a very large one. The
    // output passes the limit by at most one buffer before this stops it.
    if (out.size() > max_font_bytes) {
      inflateEnd(&z);
      return font_read::too_large;
    }
    if (r == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // Only a stream that reached its end mark counts as whole; damaged data is reported as cut short
  // too.
  return r == Z_STREAM_END ? font_read::ok : font_read::cut_short;
}

// ---- Charmaps ----

struct encoding_name {
  FT_Encoding e;
  const char* name;
};

// Encodings that are not in this table get no name here, and charmap_names describes them by
// platform and encoding number instead.
constexpr encoding_name encoding_names[] = {
    {FT_ENCODING_UNICODE, "Unicode"},       {FT_ENCODING_BIG5, "Big5"},
    {FT_ENCODING_MS_SYMBOL, "Symbol"},      {FT_ENCODING_SJIS, "Shift JIS"},
    {FT_ENCODING_PRC, "GB 2312"},           {FT_ENCODING_WANSUNG, "Wansung"},
    {FT_ENCODING_JOHAB, "Johab"},           {FT_ENCODING_ADOBE_STANDARD, "Adobe Standard"},
    {FT_ENCODING_ADOBE_EXPERT, "Adobe Expert"}, {FT_ENCODING_ADOBE_CUSTOM, "Adobe Custom"},
    {FT_ENCODING_ADOBE_LATIN_1, "Adobe Latin 1"}, {FT_ENCODING_OLD_LATIN_2, "Latin 2"},
    {FT_ENCODING_APPLE_ROMAN, "Apple Roman"},
};

// ---- Baselines ----

int scaled(long v, int n, long unit) { return static_cast<int>((2L * n * v + unit) / (2L * unit)); }

// The BASE table's ideographic em-box bottom for Han, in font units.
bool ideographic_bottom(const font_data& data, int index, long& bottom) {
  // The blob borrows the font's bytes without copying them, which is fine because everything built
  // on it is released before the function returns.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.bytes.data()),
                                   static_cast<unsigned>(data.bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
  // A new HarfBuzz font has its scale set to the face's units per em, so the coordinate comes back
  // in font units with no conversion.
  hb_font_t* font = hb_font_create(face);
  hb_blob_t* base = hb_face_reference_table(face, HB_TAG('B', 'A', 'S', 'E'));
  hb_position_t coord = 0;
  const bool found = hb_blob_get_length(base) > 0 &&
                     hb_ot_layout_get_baseline(font, HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_BOTTOM_OR_LEFT,
                                               HB_DIRECTION_LTR, HB_TAG('h', 'a', 'n', 'i'),
                                               HB_OT_TAG_DEFAULT_LANGUAGE, &coord);
  hb_blob_destroy(base);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  // Written even when nothing was found, then as 0; only the result tells a real zero from a
  // missing baseline.
  bottom = coord;
  return found;
}

}  // namespace

font_read read_font(const char* path, font_data& out) {
  // Cleared first, so that a failed read leaves no bytes or kind of an earlier font behind.
  out = font_data{};
  std::vector<std::uint8_t> bytes;
  if (!read_whole_file(path, bytes)) return font_read::cannot_read;
  return prepare_font(std::move(bytes), out);
}

font_read prepare_font(std::vector<std::uint8_t> bytes, font_data& out) {
  out = font_data{};
  if (bytes.size() > max_font_bytes) return font_read::too_large;
  out.bytes = std::move(bytes);
  out.kind = magic_of(out.bytes);
  if (out.kind == file_magic::gzip) {
    std::vector<std::uint8_t> packed;
    // Moves the packed bytes aside, so that gunzip can fill out.bytes while it reads from them.
    packed.swap(out.bytes);
    if (const font_read r = gunzip(packed, out.bytes); r != font_read::ok) return r;
    // From here on the kind describes the contents, not the wrapper. Only one layer of gzip is
    // removed.
    out.kind = magic_of(out.bytes);
  }
  // The structural checks cover sfnt, ttc and pcf; any other kind is returned as ok without one.
  if ((out.kind == file_magic::sfnt || out.kind == file_magic::ttc) && !sfnt_whole(out.bytes))
    return font_read::cut_short;
  if (out.kind == file_magic::pcf && !pcf_whole(out.bytes)) return font_read::cut_short;
  return font_read::ok;
}

face_handle::~face_handle() {
  // The face goes before the library, because FT_Done_FreeType also destroys the faces that belong
  // to it and would leave this pointer dangling.
  if (face) FT_Done_Face(face);
  if (lib) FT_Done_FreeType(lib);
}

bool face_handle::open(const font_data& data, int index) {
  if (face) FT_Done_Face(face);
  face = nullptr;
  // The library is created by the first open and kept for later ones; only the face is replaced.
  error = lib ? 0 : FT_Init_FreeType(&lib);
  if (error == 0)
    error = FT_New_Memory_Face(lib, data.bytes.data(), static_cast<FT_Long>(data.bytes.size()),
                               index, &face);
  if (error != 0) face = nullptr;
  return error == 0;
}

int strike_of(FT_Face face, int n) {
  // FreeType gives y_ppem in 64ths of a pixel, so adding 32 before the shift rounds to the
  // nearest: 800, or 12.5 pixels, becomes 13. All strikes are tried by this measure before any is
  // tried by height, and the first match in the font's order wins.
  for (int i = 0; i < face->num_fixed_sizes; ++i)
    if ((face->available_sizes[i].y_ppem + 32) >> 6 == n) return i;
  for (int i = 0; i < face->num_fixed_sizes; ++i)
    if (face->available_sizes[i].height == n) return i;
  return -1;
}

std::vector<strike_size> strike_sizes(FT_Face face) {
  std::vector<strike_size> sizes;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const FT_Bitmap_Size& s = face->available_sizes[i];
    // A strike that states no pixels per em reports its height in both fields.
    sizes.push_back({static_cast<int>(s.y_ppem != 0 ? (s.y_ppem + 32) >> 6 : s.height), s.height});
  }
  return sizes;
}

std::vector<std::string> charmap_names(FT_Face face) {
  std::vector<std::string> names;
  const char* encoding = nullptr;
  const char* registry = nullptr;
  // Succeeds only for BDF and PCF faces. Either string may still be null or empty, hence the tests
  // before each is used.
  const bool bdf = FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0;
  for (int i = 0; i < face->num_charmaps; ++i) {
    const FT_CharMap m = face->charmaps[i];
    std::string name;
    for (const encoding_name& e : encoding_names)
      if (e.e == m->encoding) name = e.name;
    // A BDF or PCF font has one charmap of its ENCODING values, which its
    // CHARSET_REGISTRY and CHARSET_ENCODING name, whatever FreeType calls it.
    if (bdf && m->encoding != FT_ENCODING_UNICODE) {
      if (registry && *registry)
        name = std::string("the font's own codes, CHARSET_REGISTRY ") + registry +
               (encoding && *encoding ? std::string(" and CHARSET_ENCODING ") + encoding : "");
      else
        name = "the font's own codes, with no CHARSET_REGISTRY to name them";
    }
    if (name.empty())
      name = "platform " + std::to_string(m->platform_id) + " encoding " +
             std::to_string(m->encoding_id);
    // Exactly one name is added per charmap, so positions in the result match those in
    // face->charmaps.
    names.push_back(name);
  }
  return names;
}

// Tries the sources from the most to the least specific, and sets source to the one used. For an
// sfnt font these are typo metrics, the BASE table and then the plain ascender; anything else is
// measured by its strike.
int baseline_of(FT_Face face, const font_data& data, int index, int n, baseline_source& source) {
  if (FT_IS_SFNT(face) && face->units_per_EM != 0) {
    const long em = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version FFFF. The typo metrics count only if they
    // span exactly one em: 880 and -120 in an em of 1000 do, and at n = 16 scaled rounds 14.08 to
    // 14.
    if (os2 && os2->version != 0xFFFF && os2->sTypoAscender - os2->sTypoDescender == em) {
      source = baseline_source::typo_metrics;
      return scaled(os2->sTypoAscender, n, em);
    }
    long bottom = 0;
    if (ideographic_bottom(data, index, bottom)) {
      source = baseline_source::base_table;
      // The em box's bottom is normally below the baseline and so negative; adding the em gives
      // its top, as in -120 + 1000 = 880.
      return scaled(bottom + em, n, em);
    }
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    long asc = hhea ? hhea->Ascender : face->ascender;
    long desc = hhea ? hhea->Descender : face->descender;
    if (asc - desc <= 0) asc = face->ascender, desc = face->descender;
    source = baseline_source::ascender;
    // With no usable metrics an eighth of the cell is left below the baseline: 14 rows above it
    // for n = 16.
    if (asc - desc <= 0) return n - n / 8;
    // Divides by the full line height, not the em, so that ascender and descender together fill
    // the cell: 900 and -300 at n = 16 give 12.
    return scaled(asc, n, asc - desc);
  }
  // A BDF or PCF font: its strike's ascent, its cell scaled to the em when
  // ascent and descent do not make n rows.
  source = baseline_source::strike;
  const long asc = (face->size->metrics.ascender + 32) >> 6;
  // The descender is negative in 64ths of a pixel; subtracting it from 32 turns it into a rounded
  // count of rows below the baseline, so -128 gives 2.
  const long desc = (32 - face->size->metrics.descender) >> 6;
  // A strike of 14 and 2 rows is taken as it is for n = 16, while for n = 24 it is scaled to 21.
  if (asc + desc == n || asc + desc <= 0) return static_cast<int>(asc + desc <= 0 ? n - n / 8 : asc);
  return scaled(asc, n, asc + desc);
}

// ---- Names ----

namespace {

constexpr std::uint16_t english = 0x0409;

struct locale_language {
  const char* prefix;  // language[_territory]
  std::uint16_t id;
};
// The languages a user of Big5 files reads first, and English; the first
// whose prefix the locale starts with is taken.
constexpr locale_language locale_languages[] = {
    {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_MO", 0x1404}, {"zh_CN", 0x0804},
    {"zh_SG", 0x1004}, {"zh", 0x0404},    {"ja", 0x0411},    {"ko", 0x0412},
    {"en_GB", 0x0809}, {"en", 0x0409},
};

// A Unicode record (platform 0, or Windows with encoding 1 or 10) of
// UTF-16BE text as UTF-8; false for any other record or broken text.
bool utf8_of(const FT_SfntName& n, std::string& out) {
  const bool unicode = n.platform_id == TT_PLATFORM_APPLE_UNICODE ||
                       (n.platform_id == TT_PLATFORM_MICROSOFT &&
                        (n.encoding_id == TT_MS_ID_UNICODE_CS || n.encoding_id == TT_MS_ID_UCS_4));
  // UTF-16 takes two bytes a unit, so an odd length is broken text. On a later failure out may
  // hold the part already converted, and the caller must ignore it.
  if (!unicode || n.string_len % 2 != 0 || n.string_len == 0) return false;
  out.clear();
  for (FT_UInt i = 0; i < n.string_len; i += 2) {
    std::uint32_t cp = static_cast<std::uint32_t>(n.string[i] << 8 | n.string[i + 1]);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 3 >= n.string_len) return false;
      const std::uint32_t lo = static_cast<std::uint32_t>(n.string[i + 2] << 8 | n.string[i + 3]);
      if (lo < 0xDC00 || lo > 0xDFFF) return false;
      // Joins the two halves: D840 and DC00 give 10000 + (40 << 10) + 0 = 20000 hex. The extra
      // step of i below passes over the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return false;
    }
    // ASCII control characters become question marks, so a name cannot bring a line break into the
    // text it is shown in.
    if (cp < 0x20 || cp == 0x7F) cp = '?';
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return true;
}

}  // namespace

std::uint16_t language_of_locale(std::string_view locale) {
  // Entries with a territory stand before the bare language, so zh_HK.UTF-8 gets 0C04 and not the
  // 0404 of plain zh. A locale shorter than a prefix simply does not match it.
  for (const locale_language& l : locale_languages)
    if (locale.substr(0, std::strlen(l.prefix)) == l.prefix) return l.id;
  return 0;
}

std::string sfnt_name(FT_Face face, int name_id, std::uint16_t lang) {
  const char* own = name_id == TT_NAME_ID_FONT_FAMILY ? face->family_name : face->style_name;
  std::string fallback = own ? own : "";
  if (!FT_IS_SFNT(face)) return fallback;
  // Ranks: 0 lang itself, 1 its primary language, 2 English, 3 any other.
  int best = 4;
  std::string found, text;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    // The conversion comes last in the test, so only records with the wanted name_id are decoded.
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != name_id || !utf8_of(n, text)) continue;
    const bool windows = n.platform_id == TT_PLATFORM_MICROSOFT;
    int rank = 3;
    // The low ten bits of a Windows language ID are the primary language: 0404 and 0804 share 004,
    // so either can stand in for the other at rank 1. With lang 0 the first two ranks are out of
    // reach.
    if (windows && lang != 0 && n.language_id == lang) rank = 0;
    else if (windows && lang != 0 && (n.language_id & 0x3FF) == (lang & 0x3FF)) rank = 1;
    else if (windows && n.language_id == english) rank = 2;
    // The strict comparison keeps the earliest record of a rank. Only here is text copied to
    // found, so a failed conversion cannot spoil the best name so far.
    if (rank < best) best = rank, found = text;
  }
  return best < 4 ? found : fallback;
}

}  // namespace glyforge::fonts
