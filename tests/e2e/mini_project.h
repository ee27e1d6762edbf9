// A minimal valid project written from the record classes: the system data,
// the ten database files, the world map and the common palette with their
// default contents, and the pictures that start-up loads. `root` is the
// folder the files go in ("data" or "default") under `game`.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "bmp_writer.h"
#include "project/database.h"
#include "project/options.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stage/palette_common.h"
#include "test_util.h"

namespace q4test {

template <class T>
bool WriteDbList(const char* path, std::vector<T>& list) {
  cDataFile* file = OpenDataFileWrite(path);
  if (!file) return false;
  const uint32_t count = uint32_t(list.size());
  file->Write(&count, sizeof count);
  for (T& record : list) record.Save(file);
  return CloseDataFile(file);
}

// Writes the project; false when a file could not be written.
inline bool WriteMiniProject(const std::filesystem::path& game, const std::string& root = "data",
                             const std::string& title = "ミニ") {
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::create_directories(game / root / "database");
  std::filesystem::create_directories(game / "bmp" / "plt");
  std::filesystem::current_path(game);
  bool ok = true;
  {
    auto path = [&](const char* rest) { return root + "\\" + rest; };
    cSystemData system;
    system.SetDefault();
    system.m_strTitle = title;
    ok = system.SaveFile(path("System.dat").c_str()) && ok;
    auto db = std::make_unique<cDatabase>();
    const char* names[DB_LIST_COUNT] = {"AnimeSet.dat", "Anime.dat",    "Bmp_CharaExc.dat", "SwordType.dat",
                                        "Effect.dat",   "CharaEffect.dat", "ScrEffect.dat", "Picture.dat",
                                        "Sound.dat",    "Bgm.dat"};
    auto dbPath = [&](int i) { return path((std::string("database\\") + names[i]).c_str()); };
    ok = WriteDbList(dbPath(0).c_str(), db->m_vAnimeSet) && ok;
    ok = WriteDbList(dbPath(1).c_str(), db->m_vAnime) && ok;
    ok = WriteDbList(dbPath(2).c_str(), db->m_vBmpCharaExc) && ok;
    ok = WriteDbList(dbPath(3).c_str(), db->m_vSwordType) && ok;
    ok = WriteDbList(dbPath(4).c_str(), db->m_vEffect) && ok;
    ok = WriteDbList(dbPath(5).c_str(), db->m_vCharaEffect) && ok;
    ok = WriteDbList(dbPath(6).c_str(), db->m_vScrEffect) && ok;
    ok = WriteDbList(dbPath(7).c_str(), db->m_vPicture) && ok;
    ok = WriteDbList(dbPath(8).c_str(), db->m_vSound) && ok;
    ok = WriteDbList(dbPath(9).c_str(), db->m_vBgm) && ok;
    cWorldMapData map;
    map.SetDefaults();
    ok = map.SaveFile(path("WorldMap.dat").c_str()) && ok;
    cCommonPalette palette;
    ok = palette.SaveFile(path("CommonPalette.cplt4").c_str()) && ok;
    // Music off: under a sound driver with a single output (the headless
    // one) the music device would hold the only output the sound effects
    // need.
    std::filesystem::create_directories("user_data");
    cOptionData options;
    options.m_bBgm = 0;
    ok = options.SaveFile("user_data\\Option.dat") && ok;
  }
  std::filesystem::current_path(old);
  // The palette picture gives the 256 colours and the transparent colour;
  // Debug and Block are the two pictures loaded at start.
  std::vector<uint32_t> colours(256);
  for (uint32_t i = 0; i < 256; ++i) colours[i] = (i << 16) | ((255 - i) << 8) | (i * 7 & 255);
  std::vector<uint8_t> indices(16 * 16);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i);
  WriteFile(game / "bmp" / "plt" / "Palette.bmp", WriteBmpIndexed(16, 16, 8, colours, indices));
  std::vector<uint32_t> pixels(32 * 32, 0x00FF00);
  WriteFile(game / "bmp" / "Debug.bmp", WriteBmp(32, 32, 24, pixels));
  WriteFile(game / "bmp" / "Block.bmp", WriteBmp(32, 32, 24, pixels));
  // The title scene's pictures: the title, the menu box and the cursors.
  for (const char* name : {"Title.bmp", "Window.bmp"}) WriteFile(game / "bmp" / name, WriteBmp(32, 32, 24, pixels));
  WriteFile(game / "bmp" / "Accessory.bmp", WriteBmp(128, 128, 24, std::vector<uint32_t>(128 * 128, 0x0000FF)));
  return ok;
}

}  // namespace q4test
