// Writes the demo game folder's start-up logo video: make_demo_video <game folder>
// writes <game folder>/video/logo.avi (two seconds, 128 x 96, 15 frames per second,
// with a quiet audio track).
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
  demovideo::VideoSpec layout;
  layout.frames = 30;
  const std::string path = folder + "/logo.avi";
  if (!demovideo::WriteVideo(path, layout)) {
    std::fprintf(stderr, "make_demo_video: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
