// Writes the demo game folder's start-up logo videos: make_demo_video <game folder>
// writes <game folder>/video/logo.avi (two seconds, 128 x 96, 15 frames per second,
// with a quiet audio track) and video/logo2.avi, the second logo that follows it
// (one and a half seconds, 160 x 120, without sound).
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "DemoVideo.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_video <game folder>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/video";
  mkdir(folder.c_str(), 0755);
  demovideo::VideoLayout first;
  first.frames = 30;
  demovideo::VideoLayout second;
  second.width = 160;
  second.height = 120;
  second.frames = 22;
  second.audio = false;
  const struct {
    const char* name;
    const demovideo::VideoLayout& layout;
  } videos[] = {{"/logo.avi", first}, {"/logo2.avi", second}};
  for (const auto& v : videos) {
    const std::string path = folder + v.name;
    if (!demovideo::WriteVideo(path, v.layout)) {
      std::fprintf(stderr, "make_demo_video: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
