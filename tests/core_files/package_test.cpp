// The resource package: package hits, disk fall-back, the not-exist list,
// reports, the package switch and the case-insensitive disk side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "GameFolder.h"
#include "base/files/ConfigFileWrite.h"
#include "base/files/FileSystem.h"

using pkgtest::NameListBytes;
using pkgtest::PackageWriter;
using pkgtest::Put;
using testfiles::ReadFile;

using Package = GameFolder;

TEST_F(Package, PackedFileOpensByAnySpellingOfItsName) {
  PackageWriter w;
  w.Add("textures/wall.dds", "wall texels");
  w.Add("levels/one.lev", std::string(5000, 'x') + "end");
  w.Write();
  auto rm = Manager();
  EXPECT_EQ(rm->IndexEntryCount(), 2u);
  EXPECT_EQ(rm->VolumeCount(), 1u);

  for (const char* spelling : {"textures/wall.dds", "Textures\\Wall.DDS", "TEXTURES//wall.dds", "textures\\\\WALL.dds"}) {
    ResourceFile* f = rm->Open(spelling);
    ASSERT_NE(f, nullptr) << spelling;
    EXPECT_TRUE(f->FromPackage());
    EXPECT_EQ(f->GetName(), "textures/wall.dds");
    EXPECT_EQ(Contents(f), "wall texels");
    EXPECT_EQ(f->GetBuffer()[f->GetSize()], 0);
    EXPECT_EQ(f->GetBuffer()[f->GetSize() + 1], 0);
    EXPECT_EQ(f->GetOffset(), w.entries[0].offset);
    EXPECT_EQ(f->GetPackedSize(), w.entries[0].packedSize);
    ResourceManager::Close(f);
    EXPECT_EQ(f, nullptr);
  }
  ResourceFile* big = rm->Open("levels/one.lev");
  EXPECT_EQ(Contents(big), std::string(5000, 'x') + "end");
  ResourceManager::Close(big);
  ResourceFile* none = nullptr;
  ResourceManager::Close(none);  // null is accepted
}

TEST_F(Package, RepeatedIndexNameKeepsTheFirstEntry) {
  PackageWriter w;
  w.Add("a.txt", "first");
  w.Add("a.txt", "second");
  w.Write();
  auto rm = Manager();
  ResourceFile* f = rm->Open("a.txt");
  EXPECT_EQ(Contents(f), "first");
  ResourceManager::Close(f);
}

TEST_F(Package, DiskFallbackForceDiskAndThePackageSwitch) {
  PackageWriter w;
  w.Add("both.txt", "packed copy");
  w.Add("packonly.txt", "only packed");
  w.Write();
  Put("both.txt", "disk copy");
  Put("diskonly.txt", "only on disk");
  Put("empty.txt", "");
  auto rm = Manager();

  struct Case {
    bool usePackage;
    bool forceDisk;
    const char* name;
    const char* expect;  // "<null>" when not found
    bool fromPackage;
  } cases[] = {
      {true, false, "both.txt", "packed copy", true},
      {true, true, "both.txt", "disk copy", false},
      {true, false, "diskonly.txt", "only on disk", false},
      {true, false, "missing.txt", "<null>", false},
      {false, false, "both.txt", "disk copy", false},
      {false, false, "packonly.txt", "<null>", false},
      {false, false, "diskonly.txt", "only on disk", false},
      {true, false, "empty.txt", "", false},
  };
  for (const Case& c : cases) {
    rm->SetUsePackage(c.usePackage);
    ResourceFile* f = rm->Open(c.name, c.forceDisk);
    EXPECT_EQ(Contents(f), c.expect) << c.name << " usePackage " << c.usePackage << " forceDisk " << c.forceDisk;
    if (f) {
      EXPECT_EQ(f->FromPackage(), c.fromPackage) << c.name;
      EXPECT_EQ(f->GetBuffer()[f->GetSize()], 0);
      EXPECT_EQ(f->GetBuffer()[f->GetSize() + 1], 0);
    }
    ResourceManager::Close(f);
  }
  // The switch is a byte the settings write through its address.
  rm->GetUsePackageFlag()->store(1);
  EXPECT_TRUE(rm->UsePackage());
}

// A loose file is read whole whatever its size: small ones in one read,
// larger ones (past the first read's block, 64 KiB) asked their size; names
// the folder listing does not show as regular files (a link, a pipe, a
// folder) are asked what they are, and only files are read; a pipe holds
// nothing up.
TEST_F(Package, LooseFilesAreReadWholeAtEverySize) {
  auto bytes = [](size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return out;
  };
  const size_t sizes[] = {0, 1, 4095, 65535, 65536, 65537, 131072, 300001};
  for (size_t size : sizes) Put("data/Size" + std::to_string(size) + ".bin", bytes(size));
  ASSERT_EQ(symlink("Size65537.bin", "data/Link.bin"), 0);
  ASSERT_EQ(mkfifo("data/pipe.bin", 0644), 0);  // a read of it would wait for a writer
  ASSERT_EQ(mkdir("data/folder.bin", 0755), 0);
  ASSERT_EQ(symlink("pipe.bin", "data/pipelink.bin"), 0);
  auto rm = Manager();
  rm->SetUsePackage(false);
  for (size_t size : sizes) {
    ResourceFile* f = rm->Open(("DATA/size" + std::to_string(size) + ".BIN").c_str(), false);
    ASSERT_NE(f, nullptr) << size;
    EXPECT_EQ(f->GetSize(), size);
    EXPECT_TRUE(Contents(f) == bytes(size)) << size;
    EXPECT_EQ(f->GetBuffer()[size], 0);
    EXPECT_EQ(f->GetBuffer()[size + 1], 0);
    ResourceManager::Close(f);
  }
  ResourceFile* link = rm->Open("data/link.bin", false);
  EXPECT_TRUE(Contents(link) == bytes(65537));
  ResourceManager::Close(link);
  for (const char* notFile : {"data/pipe.bin", "data/pipelink.bin", "data/folder.bin"}) {
    ResourceFile* f = rm->Open(notFile, false);
    EXPECT_EQ(f, nullptr) << notFile;
    ResourceManager::Close(f);
  }
}

TEST_F(Package, NotExistListBlocksDiskReadsOnlyWithThePackageOn) {
  Put("user/NotExist.info", NameListBytes({"sounds/gone.wav"}));
  Put("Sounds/Gone.wav", "present after all");
  Put("Sounds/here.wav", "here");
  auto rm = Manager();
  EXPECT_EQ(rm->NotExistCount(), 1u);

  for (const char* spelling : {"sounds/gone.wav", "Sounds\\GONE.WAV", "sounds//gone.wav"}) {
    EXPECT_EQ(rm->Open(spelling), nullptr) << spelling;
    EXPECT_EQ(rm->Open(spelling, true), nullptr) << spelling;
    EXPECT_FALSE(rm->Exists(spelling)) << spelling;
  }
  rm->SetUsePackage(false);
  ResourceFile* f = rm->Open("Sounds\\GONE.WAV");
  EXPECT_EQ(Contents(f), "present after all");
  ResourceManager::Close(f);
  // Exists answers from the list whatever the switch.
  EXPECT_FALSE(rm->Exists("sounds/gone.wav"));
  EXPECT_TRUE(rm->Exists("sounds/here.wav"));
}

TEST_F(Package, NotExistListIsCopiedFromTheShippedOneOnFirstRun) {
  Put("Resourses/NotExist.info", NameListBytes({"a.dds", "b.dds"}));
  {
    auto rm = Manager();
    EXPECT_EQ(rm->NotExistCount(), 2u);
    EXPECT_TRUE(rm->IsInNotExistList("b.dds"));
  }
  EXPECT_EQ(ReadFile(UserFolder() + "NotExist.info"), NameListBytes({"a.dds", "b.dds"}));
  // The user's copy wins from then on.
  Put("Resourses/NotExist.info", NameListBytes({"c.dds"}));
  auto rm = Manager();
  EXPECT_TRUE(rm->IsInNotExistList("a.dds"));
  EXPECT_FALSE(rm->IsInNotExistList("c.dds"));
}

TEST_F(Package, ExistsAnswersFromIndexThenNotExistListThenDisk) {
  PackageWriter w;
  w.Add("packed.txt", "p");
  w.Add("listed.txt", "index wins over the list");
  w.Write();
  Put("user/NotExist.info", NameListBytes({"listed.txt", "absent.txt"}));
  Put("Loose/File.TXT", "l");
  auto rm = Manager();
  EXPECT_TRUE(rm->Exists("PACKED.txt"));
  EXPECT_TRUE(rm->Exists("listed.txt"));
  EXPECT_FALSE(rm->Exists("absent.txt"));
  EXPECT_TRUE(rm->Exists("loose\\file.txt"));
  EXPECT_FALSE(rm->Exists("nowhere.txt"));
}

TEST_F(Package, FileExistsFollowsThePackageSwitch) {
  PackageWriter w;
  w.Add("packed.txt", "p");
  w.Write();
  Put("Loose/File.TXT", "l");
  mkdir("afolder", 0755);
  DeleteResourceManager();
  ResourceManager* rm = GetResourceManager();
  EXPECT_EQ(GetResourceManager(), rm);
  EXPECT_TRUE(FileExists("packed.txt"));
  EXPECT_TRUE(FileExists("Loose\\File.txt"));
  rm->SetUsePackage(false);
  EXPECT_FALSE(FileExists("packed.txt"));
  EXPECT_TRUE(FileExists("loose/file.txt"));
  EXPECT_FALSE(FileExists("afolder"));
  EXPECT_FALSE(FileExists("missing.txt"));
  DeleteResourceManager();
  DeleteResourceManager();  // nothing to delete
}

TEST_F(Package, EntryFarIntoTheThirdVolumeIsReadThere) {
  PackageWriter w;
  w.Add("v0.txt", "volume zero", 0);
  w.AddAt("far.txt", "at one point two billion", 1200000000u);
  w.Write();
  auto rm = Manager();
  EXPECT_EQ(rm->VolumeCount(), 3u);
  ResourceFile* f = rm->Open("far.txt");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->FromPackage());
  EXPECT_EQ(f->GetOffset(), 1200000000u);
  EXPECT_EQ(Contents(f), "at one point two billion");
  ResourceManager::Close(f);
}

TEST_F(Package, EntryInAMissingVolumeFallsBackToDisk) {
  PackageWriter w;
  w.Add("v0.txt", "zero", 0);
  w.Add("v1.txt", "one", 1);
  w.Write();
  std::remove("Resourses/Resourse.pak0");  // volumes are numbered without gaps
  Put("v1.txt", "disk one");
  auto rm = Manager();
  EXPECT_EQ(rm->VolumeCount(), 0u);
  ResourceFile* f = rm->Open("v1.txt");
  EXPECT_EQ(Contents(f), "disk one");
  ResourceManager::Close(f);
  EXPECT_EQ(rm->Open("v0.txt"), nullptr);
}

// The access mode of every open descriptor of this process that points at path.
static std::vector<int> AccessModesOf(const std::string& path) {
  char real[4096];
  std::vector<int> modes;
  if (!realpath(path.c_str(), real)) return modes;
  for (int fd = 0; fd < 1024; ++fd) {
    char link[4096];
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    if (n <= 0) continue;
    link[n] = 0;
    if (std::string(link) != real) continue;
    std::string info = ReadFile("/proc/self/fdinfo/" + std::to_string(fd));
    size_t at = info.find("flags:");
    if (at != std::string::npos) modes.push_back(int(std::strtol(info.c_str() + at + 6, nullptr, 8)) & O_ACCMODE);
  }
  return modes;
}

TEST_F(Package, VolumesAreOpenedReadOnly) {
  PackageWriter w;
  w.Add("a.txt", "read only install");
  w.Write();
  chmod("Resourses/Resourse.pak0", 0444);
  auto rm = Manager();
  EXPECT_EQ(rm->VolumeCount(), 1u);
  std::vector<int> modes = AccessModesOf("Resourses/Resourse.pak0");
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0], O_RDONLY);
  ResourceFile* f = rm->Open("a.txt");
  EXPECT_TRUE(f && f->FromPackage());
  ResourceManager::Close(f);
}

TEST_F(Package, ReportsListOneNamePerLine) {
  {
    auto rm = Manager();  // no not-exist file anywhere
    rm->WriteReports();
    EXPECT_EQ(ReadFile("Resourses/not_found.txt"), "");
    EXPECT_EQ(ReadFile("Resourses/from_disc.txt"), "");
    FILE* probe = std::fopen("Resourses/from_disc.txt", "rb");
    ASSERT_NE(probe, nullptr);
    std::fclose(probe);
  }
  Put("user/NotExist.info", NameListBytes({"z.txt", "a/b.txt"}));
  auto rm = Manager();
  rm->WriteReports();
  EXPECT_EQ(ReadFile("Resourses/not_found.txt"), "     a/b.txt\n     z.txt\n");
}

TEST_F(Package, NamesLongerThan511BytesAreRejected) {
  // Folder names of 100 bytes: a file name may not exceed 255 bytes on disk.
  std::string folders;
  for (int i = 0; i < 4; ++i) folders += std::string(99, char('a' + i)) + "/";
  std::string ok = folders + std::string(107, 'n') + ".txt";  // 511 bytes
  std::string tooLong = folders + std::string(108, 'n') + ".txt";
  ASSERT_EQ(ok.size(), 511u);
  Put(ok, "fits");
  Put(tooLong, "too long");
  auto rm = Manager();
  ResourceFile* f = rm->Open(ok);
  EXPECT_EQ(Contents(f), "fits");
  ResourceManager::Close(f);
  EXPECT_EQ(rm->Open(tooLong), nullptr);
  EXPECT_FALSE(rm->Exists(tooLong.c_str()));
  EXPECT_NE(LogText().find("rejected"), std::string::npos);
}

// The game folder lives on a case-sensitive file system; names in content and
// code use any case.
TEST_F(Package, DiskNamesResolveIgnoringLetterCase) {
  Put("Textures/Wall.DDS", "mixed on disk");
  Put("sounds/step.wav", "lower on disk");
  auto rm = Manager();
  rm->SetUsePackage(false);
  ResourceFile* a = rm->Open("textures/wall.dds");
  EXPECT_EQ(Contents(a), "mixed on disk");
  ResourceFile* b = rm->Open("SOUNDS\\Step.WAV");
  EXPECT_EQ(Contents(b), "lower on disk");
  ResourceManager::Close(a);
  ResourceManager::Close(b);
  EXPECT_TRUE(rm->Exists("TEXTURES/WALL.dds"));
}

TEST_F(Package, PackageFolderInLowerCaseStillLoads) {
  PackageWriter w;
  w.Add("a.txt", "from a lower-case folder");
  w.Write("resourses", "resourse.info", "resourse.pak");
  auto rm = Manager();
  EXPECT_EQ(rm->VolumeCount(), 1u);
  ResourceFile* f = rm->Open("A.TXT");
  EXPECT_TRUE(f && f->FromPackage());
  ResourceManager::Close(f);
  rm->WriteReports();  // into the existing folder, no second one made
  struct stat st;
  EXPECT_EQ(stat("resourses/not_found.txt", &st), 0);
  EXPECT_NE(stat("Resourses", &st), 0);
}

TEST(ResolveDiskPath, MatchesEachComponentIgnoringCase) {
  testfiles::TempDir dir;
  const std::string root = dir.path();
  Put(root + "/Data/Textures/Wall.DDS", "1");
  Put(root + "/Data/textures/wall.dds", "2");
  Put(root + "/Data/Models/Hero.MSH", "3");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/Data/Textures/Wall.DDS", "/Data/Textures/Wall.DDS"},  // exact
      {"/data/textures/wall.dds", "/Data/textures/wall.dds"},  // exact component wins
      {"/DATA/TEXTURES/WALL.DDS", "/Data/Textures/Wall.DDS"},  // first in byte order
      {"\\data\\models\\hero.msh", "/Data/Models/Hero.MSH"},
      {"/data//models/hero.msh", "/Data/Models/Hero.MSH"},
      {"/data/models/New.txt", "/Data/Models/New.txt"},        // missing tail kept as given
      {"/data/Nothing/Here/x.bin", "/Data/Nothing/Here/x.bin"},
      {"/data/./models/../models/hero.msh", "/Data/./Models/../Models/Hero.MSH"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveDiskPath(root + c.in), root + c.out) << c.in;
  EXPECT_EQ(ResolveDiskPath(""), "");
  FILE* f = OpenDiskFile((root + "/DATA\\MODELS\\HERO.MSH").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(DiskPathExists((root + "/data/MODELS").c_str()));
  EXPECT_FALSE(DiskPathExists((root + "/data/shaders").c_str()));
}

// Folder listings are kept between lookups; whatever creates, replaces,
// renames or deletes an entry afterwards (the engine or anyone else) is seen
// at the next lookup.
TEST(ResolveDiskPath, KeptListingsFollowChangesOnDisk) {
  testfiles::TempDir dir;
  const std::string root = dir.path();
  auto exists = [&root](const std::string& name) { return DiskPathExists((root + name).c_str()); };
  Put(root + "/Saves/Slot1.SAV", "1");
  Put(root + "/Saves/Old.txt", "old");
  // Lookups in mixed case read the listing of Saves and answer from it.
  EXPECT_EQ(ResolveDiskPath(root + "/saves/SLOT1.sav"), root + "/Saves/Slot1.SAV");
  EXPECT_FALSE(exists("/SAVES/new.cfg"));
  EXPECT_EQ(OpenDiskFile((root + "/saves/new.cfg").c_str(), "rb"), nullptr);

  // Created by a writing open after the listing was read.
  FILE* f = OpenDiskFile((root + "/SAVES/New.cfg").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(ResolveDiskPath(root + "/saves/NEW.CFG"), root + "/Saves/New.cfg");
  f = OpenDiskFile((root + "/saves/new.CFG").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  // Written through a temporary file renamed over the name.
  ASSERT_TRUE(WriteFileReplacing(root + "/Saves/Settings.dat", "x", 1, nullptr));
  EXPECT_TRUE(exists("/saves/settings.DAT"));
  EXPECT_FALSE(exists("/saves/settings.dat.tmp"));

  // A second spelling appears: the exact one now wins, then the first in
  // byte order again once it is gone.
  Put(root + "/Saves/slot1.sav", "2");
  EXPECT_EQ(ResolveDiskPath(root + "/Saves/slot1.sav"), root + "/Saves/slot1.sav");
  EXPECT_EQ(ResolveDiskPath(root + "/saves/SLOT1.SAV"), root + "/Saves/Slot1.SAV");
  ASSERT_EQ(std::remove((root + "/Saves/Slot1.SAV").c_str()), 0);
  EXPECT_EQ(ResolveDiskPath(root + "/saves/SLOT1.SAV"), root + "/Saves/slot1.sav");

  // Deleted; a folder made, filled and renamed.
  ASSERT_EQ(std::remove((root + "/Saves/Old.txt").c_str()), 0);
  EXPECT_FALSE(exists("/saves/OLD.txt"));
  EXPECT_EQ(OpenDiskFile((root + "/saves/old.txt").c_str(), "rb"), nullptr);
  Put(root + "/Saves/Shots/A.bmp", "a");
  EXPECT_TRUE(exists("/saves/shots/a.BMP"));
  ASSERT_EQ(std::rename((root + "/Saves/Shots").c_str(), (root + "/Saves/Pics").c_str()), 0);
  EXPECT_FALSE(exists("/saves/shots/a.bmp"));
  EXPECT_TRUE(exists("/saves/PICS/a.bmp"));
  Put(root + "/Saves/Pics/B.bmp", "b");
  EXPECT_TRUE(exists("/saves/pics/b.bmp"));

  // The whole folder removed and made again with other contents.
  ASSERT_EQ(std::system(("rm -rf '" + root + "/Saves'").c_str()), 0);
  EXPECT_FALSE(exists("/saves/new.cfg"));
  Put(root + "/saves/Pics/C.bmp", "c");
  EXPECT_FALSE(exists("/saves/pics/b.bmp"));
  EXPECT_EQ(ResolveDiskPath(root + "/SAVES/pics/c.BMP"), root + "/saves/Pics/C.bmp");
}

// Relative names follow the current folder: the same relative name in two
// game folders is two files.
TEST(ResolveDiskPath, RelativeNamesFollowTheCurrentFolder) {
  testfiles::TempDir a, b;
  Put(a.path() + "/Txt/Game.TXT", "a");
  Put(b.path() + "/txt/game.txt", "b");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  const struct {
    const testfiles::TempDir& dir;
    const char* resolved;
    const char* dotted;
  } cases[] = {{a, "Txt/Game.TXT", "./Txt/../Txt/Game.TXT"},
               {b, "txt/game.txt", "./txt/../txt/game.txt"},
               {a, "Txt/Game.TXT", "./Txt/../Txt/Game.TXT"}};
  for (const auto& c : cases) {
    ASSERT_EQ(chdir(c.dir.path().c_str()), 0);
    EXPECT_EQ(ResolveDiskPath("TXT\\game.txt"), c.resolved);
    EXPECT_EQ(ResolveDiskPath("./txt/../TXT/game.txt"), c.dotted);
  }
  ASSERT_EQ(chdir(previous), 0);
}

// The working folder is kept between lookups; a change of it by fchdir is
// followed like one by chdir.
TEST(ResolveDiskPath, RelativeNamesFollowAFolderChangeByDescriptor) {
  testfiles::TempDir a, b;
  Put(a.path() + "/Maps/One.MAP", "a");
  Put(b.path() + "/maps/one.map", "b");
  const int previous = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(previous, 0);
  const int folderB = open(b.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folderB, 0);
  ASSERT_EQ(chdir(a.path().c_str()), 0);
  EXPECT_EQ(ResolveDiskPath("maps/one.map"), "Maps/One.MAP");
  ASSERT_EQ(fchdir(folderB), 0);
  EXPECT_EQ(ResolveDiskPath("maps/one.map"), "maps/one.map");
  // Created in the current folder after its listing was read.
  Put(b.path() + "/maps/Two.map", "2");
  EXPECT_TRUE(DiskPathExists("MAPS/TWO.MAP"));
  EXPECT_TRUE(FileExists("maps/two.map"));
  ASSERT_EQ(fchdir(previous), 0);
  close(folderB);
  close(previous);
}

// A lookup batch takes in the watch events at its first lookup; a file the
// engine itself creates inside the batch is still seen, and changes by
// anyone else are seen at the first lookup after the batch.
TEST(ResolveDiskPath, LookupBatchesSeeTheEnginesOwnFilesAndLaterChanges) {
  testfiles::TempDir dir;
  const std::string root = dir.path();
  Put(root + "/Tools/Tool_0001.tol", "1");
  {
    const DiskLookupBatch batch;
    EXPECT_TRUE(DiskPathExists((root + "/tools/tool_0001.tol").c_str()));
    EXPECT_FALSE(DiskPathExists((root + "/tools/tool_0002.tol").c_str()));
    FILE* f = OpenDiskFile((root + "/tools/Tool_0002.tol").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(DiskPathExists((root + "/tools/TOOL_0002.tol").c_str()));
    Put(root + "/Tools/Tool_0003.tol", "3");
  }
  EXPECT_TRUE(DiskPathExists((root + "/tools/tool_0003.tol").c_str()));
  ASSERT_EQ(std::remove((root + "/Tools/Tool_0001.tol").c_str()), 0);
  EXPECT_FALSE(DiskPathExists((root + "/tools/tool_0001.tol").c_str()));
}

// Whether a name is a regular file comes from the folder listing where it
// tells; a folder with a file's name is no data file, a link to a file is one.
TEST(OpenDataFile, FoldersAreNoFilesAndLinksToFilesAre) {
  testfiles::TempDir dir;
  const std::string root = dir.path();
  Put(root + "/Data/Real.txt", "r");
  Put(root + "/Data/Folder.txt/inner.txt", "i");
  ASSERT_EQ(symlink((root + "/Data/Real.txt").c_str(), (root + "/Data/Link.txt").c_str()), 0);
  ASSERT_EQ(symlink((root + "/Data/Folder.txt").c_str(), (root + "/Data/FolderLink.txt").c_str()), 0);
  const struct {
    const char* name;
    bool file;
  } cases[] = {{"/data/real.TXT", true},
               {"/data/folder.txt", false},
               {"/data/link.txt", true},
               {"/data/folderlink.txt", false},
               {"/data/none.txt", false}};
  for (const auto& c : cases) {
    int length = -1;
    FILE* f = OpenDataFile((root + c.name).c_str(), "rb", &length, nullptr);
    EXPECT_EQ(f != nullptr, c.file) << c.name;
    if (f) {
      EXPECT_EQ(length, 1) << c.name;
      std::fclose(f);
    }
  }
}
