/*
 * Checks the user data folder, the plain-text start-up log and the HTML engine log by reading back
 * what they leave on disk. Most engine-log tests keep the LogMgr in an inner scope, so its
 * destructor has written the closing markup before the file is read. The constructor makes the log
 * the global g_LogMgr and the destructor sets that to null, so these tests save the pointer and
 * put it back. The start-up log has one path shared by its tests, which call CreateStartupLog to
 * empty it. The full-disk test writes in a forked child under a file size limit, and the parent
 * judges the result.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/log/LogMgr.h"
#include "TestFiles.h"
#include "base/log/StartupLog.h"
#include "base/files/UserDataFolder.h"

using testfiles::ReadFile;
using testfiles::TempDir;

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
static size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

TEST(UserDataFolder, LiesUnderXdgDataHomeAndHoldsProfileFolder) {
  const std::string& folder = GetUserDataFolder();
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Must stop the test here, as building a std::string from a null pointer is undefined. The test
  // therefore needs XDG_DATA_HOME set in its environment.
  ASSERT_NE(xdg, nullptr);
  EXPECT_EQ(folder, std::string(xdg) + "/Kravo/Fenwold/");
  // Nothing in this test writes scripts.html; it relies on one that is already there with content.
  EXPECT_FALSE(ReadFile(folder + "scripts.html").empty());
  // fopen creates a file but not its folder, so success shows that Profile exists and can be
  // written to.
  FILE* probe = std::fopen((folder + "Profile/probe").c_str(), "w");
  ASSERT_NE(probe, nullptr);
  std::fclose(probe);
}

TEST(StartupLog, TruncatesAtCreateAndAppendsOneLinePerWrite) {
  // Gives the create something to remove; the comparison of the whole file below would show it if
  // it stayed.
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
  // 4 threads times 50 writes. The total alone would not reveal torn lines, so the next check
  // counts each thread's line complete with its newline.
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
    // Read while the log is still open, so the head and first row must already have reached the
    // file rather than wait in a buffer.
    std::string text = ReadFile(path);
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("<html>\n\n<head>\n\t<title>Morvane 2 tech test Log</title>\n</head>\n\n<body ", 0), 0u);
    EXPECT_NE(text.find("\t<table width=100% cellpadding=\"2\" cellspacing=\"0\">\n"), std::string::npos);
    // Level 2: green, no source position even though showSource is set.
    EXPECT_NE(text.find("\t\t<tr><td width=200 valign=top align=left bgcolor=\"#aaffaa\"></td>"
                        "<td valign=top align=left bgcolor=\"#aaffaa\"><font face=\"verdana\" size=1>"
                        "&nbsp;&nbsp;&nbsp;Log manager created</font></td></tr>\n"),
              std::string::npos);
  }
  // The destructor leaves null and does not bring back the earlier log, so the saved pointer can
  // be restored only after the scope ends.
  EXPECT_EQ(g_LogMgr, nullptr);
  g_LogMgr = previous;
  std::string text = ReadFile(path);
  const std::string tail = "Destroying Log manager</font></td></tr>\n\t</table>\n</body>\n\n</html>\n";
  // Without this guard a shorter file would make the unsigned subtraction wrap, and substr would
  // throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(LogMgr, RowColoursAndSourcePositionByLevel) {
  // Levels 0 to 4 have their own colours and values outside that range, here 7 and -1, fall back
  // to white. The source position shows when asked for, except at level 2, which leaves it out
  // regardless.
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
    // Level 3 occurs twice, so the flag is part of the name: log3s.html and log3n.html.
    std::string path = dir / ("log" + std::to_string(c.level) + (c.showSource ? "s" : "n") + ".html");
    {
      LogMgr log(path);
      log.Write(c.level, "message", "world/Trigger.cpp", 123, c.showSource);
    }
    std::string text = ReadFile(path);
    std::string attrs = std::string("valign=top align=left bgcolor=\"") + c.colour + "\"";
    // A hidden source leaves its cell empty but in place, so the row keeps two columns.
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
  // The ampersand has to be escaped before the angle brackets or together with them; done last, it
  // would turn "&lt;" into "&amp;lt;" and this text would not be found.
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
  // %f prints six decimals, so 1.5 comes out as 1.500000.
  EXPECT_EQ(LogFormat("loading time [%s] is [%f] sec", "Map", 1.5), "loading time [Map] is [1.500000] sec");
  LogMgr* previous = g_LogMgr;
  g_LogMgr = nullptr;
  LogWrite(3, "dropped", "x.cpp", 1);  // no current log: silently dropped
  g_LogMgr = previous;
}

namespace {

// Runs `write` in a child process whose files may grow to `limit` bytes at
// most (as on a full disk: a write is cut short at the limit, the next one
// fails); true when the child ended normally.
bool WriteWithFileSizeLimit(rlim_t limit, const std::function<void()>& write) {
  // The limit holds for a whole process, so it is set in a child and the test program's own files
  // stay unaffected.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error instead, as it would on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(2);
    write();
    // Unlike exit, _exit does not flush the stdio buffers copied from the parent, so pending test
    // output is not printed twice.
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A full disk cuts writes short: each engine-log row and start-up log line is
// in the file whole or not at all, whatever the limit falls on.
TEST(FullDisk, LogRowsAndStartupLinesAreWholeOrAbsent) {
  for (rlim_t limit : {rlim_t(1500), rlim_t(1777), rlim_t(2048)}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    const std::string path = dir / "scripts.html";
    LogMgr* previous = g_LogMgr;
    ASSERT_TRUE(WriteWithFileSizeLimit(limit, [&path] {
      LogMgr log(path);
      for (int i = 0; i < 40; ++i) log.Write(3, "row number " + std::to_string(i) + " of the full disk", "f.cpp", i);
    }));
    g_LogMgr = previous;
    std::string html = ReadFile(path);
    EXPECT_LE(html.size(), limit);
    // Every row that began also ended, and the file ends with a whole row
    // (or with the whole closing markup after one).
    const std::string closing = "\t</table>\n</body>\n\n</html>\n";
    // When the closing markup did fit, it is cut off, so that in both cases the text must now end
    // with a row. The size is compared first to keep the subtraction from wrapping.
    if (html.size() > closing.size() && html.compare(html.size() - closing.size(), closing.size(), closing) == 0)
      html.resize(html.size() - closing.size());
    // 11 is the length of "</td></tr>\n", the row ending compared below.
    ASSERT_GT(html.size(), 11u);
    // A row cut off in the middle would have an opening without an ending, and the counts would
    // differ.
    EXPECT_EQ(Count(html, "\t\t<tr>"), Count(html, "</td></tr>\n")) << html.substr(html.size() - 80);
    EXPECT_EQ(html.substr(html.size() - 11), "</td></tr>\n") << html.substr(html.size() - 80);

    ASSERT_TRUE(WriteWithFileSizeLimit(limit, [] {
      CreateStartupLog();
      for (int i = 0; i < 100; ++i) WriteStartupLog(("SaveGame Start, line " + std::to_string(i)).c_str());
    }));
    const std::string lines = ReadFile(StartupLogPath());
    EXPECT_LE(lines.size(), limit);
    ASSERT_GT(lines.size(), 0u);
    EXPECT_EQ(lines.back(), '\n');
    int n = 0;
    // Steps to the character after each newline and ends when that is the end of the file, which
    // relies on the last line having its newline. Comparing with a running number also shows that
    // no earlier line is missing.
    for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1, ++n)
      EXPECT_EQ(lines.substr(at, lines.find('\n', at) - at), "SaveGame Start, line " + std::to_string(n));
  }
}

// Without a home folder there is no user folder: nothing is made, and the
// reason says so. A user folder that cannot be made in a read-only folder
// says "read-only", not that some folder does not exist.
TEST(UserDataFolder, NoHomeMakesNothingAndAReadOnlyFolderIsNamedSo) {
  std::string problem;
  EXPECT_EQ(MakeUserDataFolder(nullptr, problem), "");
  EXPECT_NE(problem.find("neither XDG_DATA_HOME nor HOME is set"), std::string::npos) << problem;

  TempDir dir;
  const std::string base = dir / "readonly";
  ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
  // A read-only file system where this process may mount one, else (not
  // root) a folder without write permission.
  const bool mounted = mount("tmpfs", base.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
  if (!mounted) {
    // Root is not held back by permission bits, so without the mount chmod would not make the
    // folder read-only.
    if (geteuid() == 0) GTEST_SKIP() << "no read-only folder can be made here";
    ASSERT_EQ(chmod(base.c_str(), 0555), 0);
  }
  const std::string folder = MakeUserDataFolder(base.c_str(), problem);
  // Mount and permissions are undone before the results are checked, so nothing read-only is left
  // behind.
  if (mounted) umount(base.c_str());
  chmod(base.c_str(), 0755);
  // The path comes back even though the folder could not be made; only the problem text tells of
  // the failure.
  EXPECT_EQ(folder, base + "/Kravo/Fenwold/");
  EXPECT_NE(problem.find("it could not be created: " + base + " is read-only"), std::string::npos) << problem;
  EXPECT_EQ(problem.find("No such file or directory"), std::string::npos) << problem;
}
