// Finding an installed font file for the face names of the game's data.
#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <cstdlib>

#include <map>
#include <mutex>
#include <utility>

#include "platform/internal/font.h"
#include "platform/internal/out_of_memory_watch.h"
#include "platform/text.h"

namespace os {
namespace {

std::mutex g_matchMutex;  // fontconfig's configuration and our cache
std::map<std::pair<std::string, uint8_t>, FontFileMatch> g_matchCache;
bool g_fcReady = false;

// fontconfig keeps its configuration until told to let it go; it is let go at
// exit, so that a leak check sees nothing left.
void ReleaseFontConfig() {
  std::lock_guard<std::mutex> lock(g_matchMutex);
  if (g_fcReady) FcFini();
  g_fcReady = false;
}

bool InitFontConfig() {
  if (g_fcReady) return true;
  if (!FcInit()) return false;
  g_fcReady = true;
  static bool registered = false;
  if (!registered) std::atexit(ReleaseFontConfig);
  registered = true;
  return true;
}

// The face name folded for comparison: full-width ASCII to ASCII, lower case,
// without blanks (ideographic space included).
std::u32string FoldName(std::string_view faceCp932) {
  std::u32string out;
  for (char32_t c : Cp932ToUtf32(faceCp932)) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = c - 0xFF01 + 0x21;
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    if (c == U' ' || c == 0x3000 || c == U'\t') continue;
    out += c;
  }
  return out;
}

bool Contains(const std::u32string& s, std::u32string_view part) {
  return s.find(part) != std::u32string::npos;
}
bool StartsWith(const std::u32string& s, std::u32string_view part) {
  return s.compare(0, part.size(), part) == 0;
}

std::string RealPath(const char* path) {
  char* real = realpath(path, nullptr);
  if (!real) return path;
  std::string out = real;
  free(real);
  return out;
}

bool CoversJapanese(FcPattern* font) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch || !langs) return false;
  return FcLangSetHasLang(langs, (const FcChar8*)"ja") != FcLangDifferentLang;
}

bool FromPattern(FcPattern* font, FontFileMatch* out) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  FcChar8* family = nullptr;
  FcPatternGetString(font, FC_FAMILY, 0, &family);
  out->path = RealPath((const char*)file);
  out->index = index;
  out->family = family ? (const char*)family : "";
  return true;
}

// An installed face of exactly this family (UTF-8), its regular style first.
bool FindFamily(const std::string& family, bool needJapanese, FontFileMatch* out) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)family.c_str());
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_LANG, FC_WEIGHT, FC_SLANT,
                                     nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pat);
  if (!set) return false;
  FcPattern* best = nullptr;
  int bestScore = -1;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* f = set->fonts[i];
    if (needJapanese && !CoversJapanese(f)) continue;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(f, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(f, FC_SLANT, 0, &slant);
    int score = (slant == FC_SLANT_ROMAN ? 2 : 0) +
                (weight >= FC_WEIGHT_BOOK && weight <= FC_WEIGHT_MEDIUM ? 1 : 0);
    if (score > bestScore) {
      best = f;
      bestScore = score;
    }
  }
  bool ok = best && FromPattern(best, out);
  FcFontSetDestroy(set);
  return ok;
}

// The best face fontconfig offers for Japanese text.
bool FindJapanese(FontFileMatch* out) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_LANG, (const FcChar8*)"ja");
  FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)"sans-serif");
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!font) return false;
  bool ok = CoversJapanese(font) && FromPattern(font, out);
  FcPatternDestroy(font);
  return ok;
}

bool Match(std::string_view faceName, uint8_t charSet, FontFileMatch* out) {
  if (!InitFontConfig()) return false;
  const std::u32string name = FoldName(faceName);
  const bool japanese = charSet == SHIFTJIS_CHARSET;

  // The name itself, when such a family is installed.
  if (!name.empty()) {
    std::string utf8 = Cp932ToUtf8(faceName);
    if (FindFamily(utf8, japanese, out)) return true;
  }

  // The Japanese faces of the data stand for the IPA faces of the same kind.
  const bool mincho = Contains(name, U"明朝") || Contains(name, U"mincho");
  const bool proportional = StartsWith(name, U"msp") || StartsWith(name, U"hgp") ||
                            Contains(name, U"uigothic") || Contains(name, U"メイリオ") ||
                            Contains(name, U"meiryo");
  std::vector<std::string> families;
  if (mincho) {
    if (proportional) families.push_back("IPAPMincho");
    families.push_back("IPAMincho");
  }
  if (proportional && !mincho) families.push_back("IPAPGothic");
  families.push_back("IPAGothic");
  for (const std::string& f : families)
    if (FindFamily(f, true, out)) return true;
  return FindJapanese(out);
}

}  // namespace

bool MatchFontFile(std::string_view faceName, uint8_t charSet, FontFileMatch* out) {
  std::lock_guard<std::mutex> lock(g_matchMutex);
  auto key = std::make_pair(std::string(faceName), charSet);
  auto it = g_matchCache.find(key);
  if (it != g_matchCache.end()) {
    *out = it->second;
    return true;
  }
  FontFileMatch found;
  {
    // fontconfig faults on an allocation of its set-up that failed.
    internal::OutOfMemoryWatch watch;
    if (!Match(faceName, charSet, &found)) return false;
  }
  g_matchCache.emplace(key, found);
  *out = found;
  return true;
}

}  // namespace os
