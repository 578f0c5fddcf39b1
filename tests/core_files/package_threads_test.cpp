// Several threads reading one volume: the volume lock is only tried, and a
// thread that finds it taken reads through a handle of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GameFolder.h"

using pkgtest::PackageWriter;

// Holds a volume busy as another reader would.
class ResourceManagerTestAccess {
 public:
  static bool TryLockVolume(ResourceManager& rm, size_t v) { return rm.TryLockVolume(v); }
  static void UnlockVolume(ResourceManager& rm, size_t v) { rm.UnlockVolume(v); }
};

using PackageThreads = GameFolder;

namespace {
std::string FileData(int i) { return "file " + std::to_string(i) + " " + std::string(1000 + i * 37, char('a' + i % 26)); }
}  // namespace

TEST_F(PackageThreads, ReaderFindingTheVolumeBusyUsesItsOwnHandle) {
  PackageWriter w;
  w.Add("a.txt", FileData(1));
  w.Write();
  auto rm = Manager();
  ASSERT_TRUE(ResourceManagerTestAccess::TryLockVolume(*rm, 0));
  ResourceFile* f = nullptr;
  std::thread other([&] { f = rm->Open("a.txt"); });
  other.join();
  ResourceManagerTestAccess::UnlockVolume(*rm, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->FromPackage());
  EXPECT_EQ(Contents(f), FileData(1));
  EXPECT_EQ(rm->TemporaryHandleReads(), 1u);
  ResourceManager::Close(f);
  // With the volume free the kept handle serves again.
  f = rm->Open("a.txt");
  EXPECT_EQ(Contents(f), FileData(1));
  EXPECT_EQ(rm->TemporaryHandleReads(), 1u);
  ResourceManager::Close(f);
}

TEST_F(PackageThreads, ConcurrentReadersOfOneVolumeAllSucceed) {
  PackageWriter w;
  const int kFiles = 16;
  for (int i = 0; i < kFiles; ++i) w.Add("f" + std::to_string(i) + ".bin", FileData(i));
  w.Write();
  auto rm = Manager();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 100; ++round) {
        int i = (round + t * 5) % kFiles;
        ResourceFile* f = rm->Open("F" + std::to_string(i) + ".BIN");
        if (!f || !f->FromPackage() || Contents(f) != FileData(i)) failures.fetch_add(1);
        ResourceManager::Close(f);
        if (rm->Exists("nothing.here")) failures.fetch_add(1);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}
