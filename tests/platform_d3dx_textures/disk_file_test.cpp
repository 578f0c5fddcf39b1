// Whole files read for the D3DX layer (picture files, effect sources and
// caches): every size around the growing buffer's steps comes back whole, and
// names that are no readable regular file give false without blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/d3dx/d3dx_disk_file.h"

namespace {

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 0x12345u + static_cast<uint32_t>(size);
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return s;
}

TEST(D3dxDiskFile, EverySizeIsReadWholeThroughBothForms) {
  testfiles::TempDir dir;
  // Around the first block (64 KiB) and its doublings, plus an empty file.
  const size_t sizes[] = {0, 1, 4095, 65535, 65536, 65537, 131072, 131073, 300000};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    const std::string path = dir / ("f" + std::to_string(size) + ".bin");
    ASSERT_TRUE(testfiles::WriteFile(path, bytes));
    std::string text = "left over";
    ASSERT_TRUE(d3dx_disk::ReadWholeFile(path.c_str(), &text));
    EXPECT_EQ(text, bytes);
    std::vector<uint8_t> data(3, 7);
    ASSERT_TRUE(d3dx_disk::ReadWholeFile(path.c_str(), &data));
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
  }
}

TEST(D3dxDiskFile, NamesResolveIgnoringCaseAndThroughLinks) {
  testfiles::TempDir dir;
  const std::string bytes = Pattern(70000);
  ASSERT_TRUE(testfiles::WriteFile(dir / "Sub/Effect.FXC", bytes));
  ASSERT_EQ(symlink((dir / "Sub/Effect.FXC").c_str(), (dir / "link.fxc").c_str()), 0);
  for (const char* name : {"sub/effect.fxc", "SUB/EFFECT.fxc", "link.fxc", "LINK.FXC"}) {
    SCOPED_TRACE(name);
    std::string out;
    ASSERT_TRUE(d3dx_disk::ReadWholeFile((dir / name).c_str(), &out));
    EXPECT_EQ(out, bytes);
  }
}

TEST(D3dxDiskFile, WhatIsNoReadableFileGivesFalseAndNothing) {
  testfiles::TempDir dir;
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  // A pipe behind a link must neither block the read nor be read.
  ASSERT_EQ(symlink((dir / "pipe").c_str(), (dir / "pipe_link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink((dir / "folder").c_str(), (dir / "folder_link").c_str()), 0);
  const std::string cases[] = {dir / "missing.bin", dir / "folder", dir / "pipe", dir / "pipe_link",
                               dir / "dangling", dir / "folder_link", ""};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    std::string text = "left over";
    EXPECT_FALSE(d3dx_disk::ReadWholeFile(path.c_str(), &text));
    EXPECT_TRUE(text.empty());
    std::vector<uint8_t> data(3, 7);
    EXPECT_FALSE(d3dx_disk::ReadWholeFile(path.c_str(), &data));
    EXPECT_TRUE(data.empty());
  }
  std::string text;
  EXPECT_FALSE(d3dx_disk::ReadWholeFile(nullptr, &text));
}

}  // namespace
