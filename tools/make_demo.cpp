// make_demo OUTDIR: writes the demo project into OUTDIR, a folder to start
// the player in. The project data goes to default\ (the player's first start
// copies it to data\), the pictures and the 8-bit blend tables to bmp\, the
// tunes to bgm\, the sound effects to wave\, and System.ini beside them. The
// same bytes every run.
#include <cstdio>
#include <string>
#include <vector>

#include "common/save_data.h"
#include "common/version.h"
#include "demo/bitmaps.h"
#include "demo/gallery.h"
#include "demo/menus.h"
#include "demo/play_scene.h"
#include "demo/project.h"
#include "demo/sounds.h"
#include "demo/stage_end.h"
#include "demo/tune.h"
#include "platform/files.h"
#include "play/hbt_palette.h"
#include "project/database_view.h"

namespace {

std::string g_Root;

// A host path under the output folder from a path in the system's form.
std::string Out(const std::string& relative) {
  std::string path = g_Root + "/" + relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool g_Failed = false;

// Pictures the additions over the base project write after the base ones.
std::vector<demo::NamedPicture> g_AddedPictures;

void Fail(const std::string& what) {
  std::fprintf(stderr, "make_demo: cannot write %s\n", what.c_str());
  g_Failed = true;
}

void MakeFolder(const std::string& relative) {
  if (!os::CreateDirectory(Out(relative))) Fail(Out(relative));
}

void WriteBytes(const std::string& relative, const std::string& bytes) {
  if (!os::WriteFileAtomic(Out(relative), bytes.data(), bytes.size())) Fail(Out(relative));
}

void SaveRecord(cSaveData& record, const std::string& relative) {
  if (!record.SaveFile(Out(relative).c_str())) Fail(Out(relative));
}

// A database list file: the data version, the record count and the records.
template <class T>
void SaveList(std::vector<T>& list, const std::string& relative) {
  cDataFile* file = OpenDataFileWrite(Out(relative).c_str());
  if (!file) return Fail(Out(relative));
  SaveNestedList(list, file);
  if (!CloseDataFile(file)) Fail(Out(relative));
}

void WriteProjectData() {
  for (const char* folder : {"default", "default\\database", "default\\stg4", "default\\plt4"}) MakeFolder(folder);

  demo::FillSystemData(g_SystemData);
  cWorldMapData map;
  demo::FillWorldMap(map);
  demo::FillDatabase(g_Database);
  demo::FillCommonPalette(g_CommonPalette);  // the palette the stages refer to
  std::vector<cStage> stages(demo::StageNames().size());
  for (size_t i = 0; i < stages.size(); ++i) {
    const demo::StageName& name = demo::StageNames()[i];
    demo::FillStage(stages[i], g_CommonPalette, name.variant, name.lastPart, name.title);
  }
  demo::AddPlayScene(g_SystemData, g_Database, g_CommonPalette, stages, g_AddedPictures);
  demo::AddStageEnd(g_SystemData, stages);
  demo::FillMenus(g_SystemData, map, g_AddedPictures);
  cStage gallery, gallerySecond;
  demo::FillGallery(gallery, g_CommonPalette);
  demo::FillGallerySecondRoom(gallerySecond, g_CommonPalette);
  demo::AddGallery(g_Database, map, g_AddedPictures);

  SaveRecord(g_SystemData, "default\\System.dat");
  InstallDatabaseView(&g_Database);  // the stages' indices are checked against it
  const char* const db = "default\\database\\";
  SaveList(g_Database.m_vAnimeSet, std::string(db) + "AnimeSet.dat");
  SaveList(g_Database.m_vAnime, std::string(db) + "Anime.dat");
  SaveList(g_Database.m_vBmpCharaExc, std::string(db) + "Bmp_CharaExc.dat");
  SaveList(g_Database.m_vSwordType, std::string(db) + "SwordType.dat");
  SaveList(g_Database.m_vEffect, std::string(db) + "Effect.dat");
  SaveList(g_Database.m_vCharaEffect, std::string(db) + "CharaEffect.dat");
  SaveList(g_Database.m_vScrEffect, std::string(db) + "ScrEffect.dat");
  SaveList(g_Database.m_vPicture, std::string(db) + "Picture.dat");
  SaveList(g_Database.m_vSound, std::string(db) + "Sound.dat");
  SaveList(g_Database.m_vBgm, std::string(db) + "Bgm.dat");

  SaveRecord(map, "default\\WorldMap.dat");

  SaveRecord(g_CommonPalette, "default\\CommonPalette.cplt4");

  for (size_t i = 0; i < stages.size(); ++i)
    SaveRecord(stages[i], std::string("default\\stg4\\") + demo::StageNames()[i].file);
  SaveRecord(gallery, std::string("default\\stg4\\") + demo::GalleryFile());
  SaveRecord(gallerySecond, std::string("default\\stg4\\") + demo::GallerySecondRoomFile());
}

// Every picture the bitmap table names as required, and the few optional
// ones the project uses.
void WritePictures() {
  for (const char* folder : {"bmp", "bmp\\plt", "bmp\\effect", "bmp\\picture", "bmp\\sword"}) MakeFolder(folder);
  using namespace demo;
  const std::vector<std::pair<const char*, Canvas>> pictures = {
      {"bmp\\plt\\Palette.bmp", PalettePicture()},
      {"bmp\\Debug.bmp", DebugSheet()},
      {"bmp\\Block.bmp", BlockSheet()},
      {"bmp\\Character1.bmp", CharacterSheet()},
      {"bmp\\Shot.bmp", ShotSheet()},
      {"bmp\\Item.bmp", ItemColumnSheet(32)},
      {"bmp\\Item_Mini.bmp", ItemColumnSheet(16)},
      {"bmp\\Mark.bmp", MarkPicture()},
      {"bmp\\Window.bmp", WindowPicture()},
      {"bmp\\StatusWindow.bmp", StatusPicture()},
      {"bmp\\Title.bmp", TitlePicture()},
      {"bmp\\Accessory.bmp", ItemSheet(16)},
      {"bmp\\Symbol.bmp", WordPicture({"0123456789", "x-:!"}, 128)},
      {"bmp\\Word.bmp", WordPicture({"STAGE", "CLEAR!", "MISS", "GAME OVER", "PAUSE", "READY"}, 128)},
      {"bmp\\WorldMapChip.bmp", WorldChipPicture()},
      {"bmp\\WorldEvent.bmp", WorldEventPicture()},
      {"bmp\\effect\\Explosion.bmp", ExplosionPicture()},
      {"bmp\\sword\\Sword_L.bmp", SwordPicture(false)},
      {"bmp\\sword\\Sword_R.bmp", SwordPicture(true)},
      {"bmp\\picture\\Logo.bmp", WordPicture({"QUORVEL4 DEMO"}, 96)},
  };
  for (const auto& [path, canvas] : pictures) WriteBytes(path, canvas.Bmp());
  for (const auto& [path, canvas] : g_AddedPictures) WriteBytes(path, canvas.Bmp());
  // The blend tables of the 8-bit mode, one for each colour table the
  // options offer.
  MakeFolder("bmp\\hbt");
  for (int n = 0; n < kHbtPaletteCount; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "bmp\\hbt\\hbt%02d.dat", n);
    WriteBytes(name, BlendTable(n));
  }
}

void WriteSounds() {
  MakeFolder("wave");
  for (const demo::NamedEffect& e : demo::Effects()) WriteBytes(demo::WavePath(e.file), e.bytes);
  MakeFolder("bgm");
  WriteBytes("bgm\\Demo.mid", demo::MakeTune(0, 500000));
  // The tunes of the menu scenes.
  const std::pair<const char*, int> scenes[] = {
      {"bgm\\Title.mid", 0}, {"bgm\\WorldMap.mid", 5}, {"bgm\\Challenge.mid", 2}, {"bgm\\Option.mid", -5},
      {"bgm\\Stage.mid", 0}};
  for (const auto& [path, transpose] : scenes) WriteBytes(path, demo::MakeTune(transpose, 450000));
}

// The settings are the player's to change: a System.ini already there is
// kept, as the game's data\ is, so that a rebuild of the demo keeps them.
void WriteSystemIni() {
  if (os::FileExists(Out("System.ini"))) return;
  WriteBytes("System.ini",
             "Direct3D=1\r\n"
             "WindowMode=1\r\n"
             "Bpp=0\r\n"
             "VSync=2\r\n"
             "D3D_FontCache=0\r\n"
             "DD_FontCache=1\r\n"
             "DD_VideoStretch=0\r\n"
             "ShowFps=1\r\n"
             "English=0\r\n"
             "Exit\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !*argv[1]) {
    std::fprintf(stderr, "usage: make_demo OUTDIR\n");
    return 2;
  }
  g_Root = argv[1];
  while (g_Root.size() > 1 && g_Root.back() == '/') g_Root.pop_back();
  g_DataVersion = kDataVersion;
  if (!os::DirectoryExists(g_Root) && !os::CreateDirectory(g_Root)) {
    std::fprintf(stderr, "make_demo: cannot make %s\n", g_Root.c_str());
    return 1;
  }
  WriteProjectData();
  WritePictures();
  WriteSounds();
  WriteSystemIni();
  return g_Failed ? 1 : 0;
}
