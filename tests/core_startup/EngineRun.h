// Runs the engine program as a user starts it: in a game folder (the program
// copied into it, the folder current), with its own user folder, its output
// captured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"

namespace enginerun {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A game folder made for the tests: the engine program copied in, the demo
// content linked beside it.
class GameFolder {
 public:
  explicit GameFolder(bool withContent) {
    const std::string copy = "cp '" + std::string(ENGINE_BINARY) + "' '" + Path() + "/engine'";
    ok_ = std::system(copy.c_str()) == 0;
    if (!withContent) return;
    const std::string demo = std::string(ENGINE_SOURCE_DIR) + "/demo";
    for (const char* entry : {"font.ttf", "levels", "maps", "pshaders", "saves", "sshoots",
                              "startLevel.txt", "textures", "txt", "video"}) {
      const std::string target = demo + "/" + entry;
      if (access(target.c_str(), F_OK) != 0) continue;
      ok_ = ok_ && symlink(target.c_str(), (Path() + "/" + entry).c_str()) == 0;
    }
  }
  bool ok() const { return ok_; }
  const std::string& Path() const { return dir_.path(); }

 private:
  testfiles::TempDir dir_;
  bool ok_ = false;
};

struct Result {
  int exitCode = -1;  // -1 when ended by a signal or still running
  int signal = 0;
  bool timedOut = false;
  std::string err;
  std::string out;
};

// One run of the engine. Environment changes: a value sets, nullptr unsets.
class EngineProcess {
 public:
  EngineProcess(const std::string& gameFolder, const std::string& userBase) : folder_(gameFolder), userBase_(userBase) {}

  void Env(const std::string& name, const char* value) { env_[name] = value ? std::string(value) : std::string("\x01"); }
  void Arg(const std::string& a) { args_.push_back(a); }

  std::string UserFolder() const { return userBase_ + "/Kravo/Fenwold/"; }
  std::string StartupLog() const { return ReadAll(UserFolder() + "startup_log.txt"); }

  bool Start() {
    // A log of an earlier run must not answer for this one.
    std::remove((UserFolder() + "startup_log.txt").c_str());
    errPath_ = userBase_ + ".stderr";
    outPath_ = userBase_ + ".stdout";
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      std::string name = kv.substr(0, kv.find('='));
      if (env_.count(name) || name == "XDG_DATA_HOME") continue;
      envStore.push_back(kv);
    }
    if (!env_.count("XDG_DATA_HOME")) envStore.push_back("XDG_DATA_HOME=" + userBase_);
    for (const auto& [name, value] : env_)
      if (value != "\x01") envStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : envStore) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::string program = folder_ + "/engine";
    std::vector<std::string> argStore{program};
    for (const std::string& a : args_) argStore.push_back(a);
    std::vector<char*> argv;
    for (std::string& s : argStore) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setpgid(0, 0);  // a group of its own, as a process manager starts it
      // Started from its game folder, as a user starts it there.
      if (chdir(folder_.c_str()) != 0) _exit(120);
      int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = open("/dev/null", O_RDONLY);
      if (err < 0 || out < 0 || in < 0) _exit(121);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(122);
    }
    setpgid(pid_, pid_);
    return true;
  }

  // Waits until the start-up log holds line (a whole line); false when the
  // program ended or the time ran out first.
  bool WaitForLogLine(const std::string& line, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      const std::string log = "\n" + StartupLog();
      if (log.find("\n" + line + "\n") != std::string::npos) return true;
      if (Ended()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  void Signal(int sig) { kill(pid_, sig); }
  // The process and then its group, as `timeout` sends its signal.
  void SignalProcessAndGroup(int sig) {
    kill(pid_, sig);
    kill(-pid_, sig);
  }

  Result Wait(int milliseconds) {
    Result r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!Ended() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!Ended()) {
      r.timedOut = true;
      kill(-pid_, SIGKILL);
      while (!Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status_)) r.exitCode = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) r.signal = WTERMSIG(status_);
    r.err = ReadAll(errPath_);
    r.out = ReadAll(outPath_);
    return r;
  }

  ~EngineProcess() {
    if (pid_ > 0 && !Ended()) {
      kill(-pid_, SIGKILL);
      while (!Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  bool Ended() {
    if (ended_) return true;
    if (pid_ <= 0) return true;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

  std::string folder_, userBase_, errPath_, outPath_;
  std::map<std::string, std::string> env_;
  std::vector<std::string> args_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

}  // namespace enginerun
