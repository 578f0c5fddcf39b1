// The game folder of a level-start test suite, made in SetUpTestSuite and
// closed in TearDownTestSuite: the current directory while it lives, with
// the engine log "scripts.html" in it and the level load thread running.
//
//   s_game = new LevelStartGame();
//   ASSERT_TRUE(s_game->entered());
//   ... the suite's level files ...
//   s_game->Start();
//   ...
//   EXPECT_TRUE(s_game->StopLoading());
//   EXPECT_TRUE(s_game->Leave());
//   delete s_game;
#pragma once

#include <memory>
#include <string>

#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "app/LevelStart.h"
#include "core/LevelRequest.h"
#include "app/WinMain.h"

// Loading frames sleep 20 ms each: a guard against a hung start, not a timing expectation.
constexpr int kMaxLoadingFrames = 1000;

// Runs loading frames until the load thread is done (or the start ended);
// true when the load is done.
inline bool RunLevelStartUntilLoaded() {
  for (int i = 0; i < kMaxLoadingFrames && !LevelLoadControl.loadDone && LevelStartPending; ++i) RunLevelStart();
  return LevelLoadControl.loadDone == 1;
}

class LevelStartGame {
 public:
  bool entered() const { return m_dir.entered(); }

  // Opens the engine log in the folder and starts the level load thread.
  void Start() {
    m_log = std::make_unique<LogMgr>(m_dir / "scripts.html");
    StartLoadThread();
  }
  const LogMgr& log() const { return *m_log; }

  // Stops the load thread and closes the log; true when the thread ended.
  bool StopLoading() {
    const bool stopped = StopLoadThread();
    m_log.reset();
    return stopped;
  }
  // Goes back to the directory before; true when it did.
  bool Leave() { return m_dir.Leave(); }

 private:
  testfiles::GameDir m_dir;
  std::unique_ptr<LogMgr> m_log;
};
