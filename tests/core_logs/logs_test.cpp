#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LUA/LogMgr.h"
#include "TestFiles.h"
#include "core/StartupLog.h"
#include "game/UserDataFolder.h"

using testfiles::ReadFile;
using testfiles::TempDir;

static size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

TEST(UserDataFolder, LiesUnderXdgDataHomeAndHoldsProfileFolder) {
  const std::string& folder = GetUserDataFolder();
  const char* xdg = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(xdg, nullptr);
  EXPECT_EQ(folder, std::string(xdg) + "/Kravo/Fenwold/");
  EXPECT_FALSE(ReadFile(folder + "scripts.html").empty());
  FILE* probe = std::fopen((folder + "Profile/probe").c_str(), "w");
  ASSERT_NE(probe, nullptr);
  std::fclose(probe);
}

TEST(StartupLog, TruncatesAtCreateAndAppendsOneLinePerWrite) {
  WriteStartupLog("left over");
  CreateStartupLog();
  WriteStartupLog("InitApp Start");
  WriteStartupLog("InitApp Ok");
  EXPECT_EQ(ReadFile(StartupLogPath()), "InitApp Start\nInitApp Ok\n");
}

TEST(StartupLog, ConcurrentWritersNeverMixLines) {
  CreateStartupLog();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) WriteStartupLog(("thread " + std::to_string(t) + " line").c_str());
    });
  for (auto& th : threads) th.join();
  std::string text = ReadFile(StartupLogPath());
  EXPECT_EQ(Count(text, "\n"), 200u);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(Count(text, "thread " + std::to_string(t) + " line\n"), 50u);
}

TEST(LogMgr, HeadFirstRowAndClosingMarkup) {
  TempDir dir;
  std::string path = dir / "scripts.html";
  LogMgr* previous = g_LogMgr;
  {
    LogMgr log(path);
    EXPECT_EQ(g_LogMgr, &log);
    std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("<html>\n\n<head>\n\t<title>Morvane 2 tech test Log</title>\n</head>\n\n<body ", 0), 0u);
    EXPECT_NE(text.find("\t<table width=100% cellpadding=\"2\" cellspacing=\"0\">\n"), std::string::npos);
    // Level 2: green, no source position even though showSource is set.
    EXPECT_NE(text.find("\t\t<tr><td width=200 valign=top align=left bgcolor=\"#aaffaa\"></td>"
                        "<td valign=top align=left bgcolor=\"#aaffaa\"><font face=\"verdana\" size=1>"
                        "&nbsp;&nbsp;&nbsp;Log manager created</font></td></tr>\n"),
              std::string::npos);
  }
  EXPECT_EQ(g_LogMgr, nullptr);
  g_LogMgr = previous;
  std::string text = ReadFile(path);
  const std::string tail = "Destroying Log manager</font></td></tr>\n\t</table>\n</body>\n\n</html>\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(LogMgr, RowColoursAndSourcePositionByLevel) {
  struct Case {
    int level;
    bool showSource;
    const char* colour;
    bool sourceShown;
  } cases[] = {
      {0, true, "#aaaaff", true},  {1, true, "#ffffaa", true},  {2, true, "#aaffaa", false},
      {3, true, "#ffaaaa", true},  {4, true, "#ff0000", true},  {7, true, "#ffffff", true},
      {-1, true, "#ffffff", true}, {3, false, "#ffaaaa", false},
  };
  TempDir dir;
  LogMgr* previous = g_LogMgr;
  for (const Case& c : cases) {
    std::string path = dir / ("log" + std::to_string(c.level) + (c.showSource ? "s" : "n") + ".html");
    {
      LogMgr log(path);
      log.Write(c.level, "message", "world/Trigger.cpp", 123, c.showSource);
    }
    std::string text = ReadFile(path);
    std::string attrs = std::string("valign=top align=left bgcolor=\"") + c.colour + "\"";
    std::string source = c.sourceShown ? "<font face=\"verdana\" size=0>world/Trigger.cpp:123</font>" : "";
    std::string row = "\t\t<tr><td width=200 " + attrs + ">" + source + "</td><td " + attrs +
                      "><font face=\"verdana\" size=1>&nbsp;&nbsp;&nbsp;message</font></td></tr>\n";
    EXPECT_NE(text.find(row), std::string::npos) << "level " << c.level;
  }
  g_LogMgr = previous;
}

TEST(LogMgr, MarkupInMessagesIsEscaped) {
  TempDir dir;
  LogMgr* previous = g_LogMgr;
  std::string path = dir / "x.html";
  {
    LogMgr log(path);
    log.Write(3, "element with name [<script>alert(1)</script> & co] not found", "a.cpp", 1);
  }
  g_LogMgr = previous;
  std::string text = ReadFile(path);
  EXPECT_EQ(text.find("<script>"), std::string::npos);
  EXPECT_NE(text.find("[&lt;script&gt;alert(1)&lt;/script&gt; &amp; co] not found"), std::string::npos);
}

TEST(LogMgr, ConcurrentRowsStayWhole) {
  TempDir dir;
  LogMgr* previous = g_LogMgr;
  std::string path = dir / "c.html";
  {
    LogMgr log(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&log, t] {
        for (int i = 0; i < 100; ++i) log.Write(1, "row from " + std::to_string(t), "f.cpp", i);
      });
    for (auto& th : threads) th.join();
  }
  g_LogMgr = previous;
  std::string text = ReadFile(path);
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(Count(text, "&nbsp;&nbsp;&nbsp;row from " + std::to_string(t) + "</font></td></tr>\n"), 100u);
  // Every row starts on a line of its own.
  EXPECT_EQ(Count(text, "\t\t<tr><td width=200 "), 402u);
}

TEST(LogMgr, FormatAndGlobalWriterWithoutLogDoNothing) {
  EXPECT_EQ(LogFormat("loading time [%s] is [%f] sec", "Map", 1.5), "loading time [Map] is [1.500000] sec");
  LogMgr* previous = g_LogMgr;
  g_LogMgr = nullptr;
  LogWrite(3, "dropped", "x.cpp", 1);  // no current log: silently dropped
  g_LogMgr = previous;
}
