// A child program for the process runner's tests: runs its arguments as steps, in order.
//   out:TEXT err:TEXT  one write of TEXT (\n \r \\ and \xHH decoded) to standard output or error
//   to:FILE            standard output goes to FILE from here on
//   args               every later argument as a line of its own, then the end (exit code 0)
//   cwd                the current folder as a line
//   signals            "ignored:" and "blocked:" lines naming which of PIPE, TERM, INT are so
//   fds                "fds:" and every open descriptor above 2, as a line
//   ignore-term        SIGTERM is ignored from here on
//   ready:FILE         writes this process's id to FILE (whole or not at all)
//   sleep:MS  pause    sleeps MS milliseconds, or until a signal ends the program
//   vvm                the line a child client writes when its user is back at server selection
//   run                runs the later arguments as a program and waits for it, then the end
//   exit:N             ends with exit code N
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/KVXWinUtils.h"

namespace {

std::string Decode(const char* AText) {
  std::string out;
  for (const char* p = AText; *p; ++p) {
    if (*p != '\\' || !p[1]) {
      out += *p;
      continue;
    }
    ++p;
    if (*p == 'n') {
      out += '\n';
    } else if (*p == 'r') {
      out += '\r';
    } else if (*p == 'x' && p[1] && p[2]) {
      out += char(std::strtol(std::string(p + 1, 2).c_str(), nullptr, 16));
      p += 2;
    } else {
      out += *p;
    }
  }
  return out;
}

void WriteAll(int AFd, const std::string& AText) {
  size_t done = 0;
  while (done < AText.size()) {
    const ssize_t n = ::write(AFd, AText.data() + done, AText.size() - done);
    if (n <= 0) std::exit(90);
    done += size_t(n);
  }
}

void WriteLine(const std::string& AText) { WriteAll(1, AText + "\n"); }

void ReportSignals() {
  const std::pair<int, const char*> signals[] = {
      {SIGPIPE, "PIPE"}, {SIGTERM, "TERM"}, {SIGINT, "INT"}};
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, nullptr, &blocked);
  std::string ignored = "ignored:", masked = "blocked:";
  for (const auto& [number, name] : signals) {
    struct sigaction action {};
    sigaction(number, nullptr, &action);
    if (action.sa_handler == SIG_IGN) ignored += std::string(" ") + name;
    if (sigismember(&blocked, number)) masked += std::string(" ") + name;
  }
  WriteLine(ignored);
  WriteLine(masked);
}

void ReportDescriptors() {
  std::string line = "fds:";
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = dir ? readdir(dir) : nullptr) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(dir)) line += " " + std::to_string(fd);
  }
  if (dir) closedir(dir);
  WriteLine(line);
}

void WriteReady(const std::string& AFile) {
  const std::string temporary = AFile + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) std::exit(91);
  std::fprintf(f, "%d\n", int(getpid()));
  std::fclose(f);
  std::rename(temporary.c_str(), AFile.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const auto value = [&](const char* APrefix) { return step.substr(std::strlen(APrefix)); };
    if (step.rfind("out:", 0) == 0) {
      WriteAll(1, Decode(argv[i] + 4));
    } else if (step.rfind("err:", 0) == 0) {
      WriteAll(2, Decode(argv[i] + 4));
    } else if (step.rfind("to:", 0) == 0) {
      const int fd = ::open(value("to:").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, 1) < 0) return 92;
      ::close(fd);
    } else if (step == "args") {
      for (int k = i + 1; k < argc; ++k) WriteLine(argv[k]);
      return 0;
    } else if (step == "cwd") {
      char buffer[4096];
      WriteLine(::getcwd(buffer, sizeof buffer) ? buffer : "?");
    } else if (step == "signals") {
      ReportSignals();
    } else if (step == "fds") {
      ReportDescriptors();
    } else if (step == "ignore-term") {
      ::signal(SIGTERM, SIG_IGN);
    } else if (step.rfind("ready:", 0) == 0) {
      WriteReady(value("ready:"));
    } else if (step.rfind("sleep:", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value("sleep:").c_str())));
    } else if (step == "pause") {
      for (;;) ::pause();
    } else if (step == "vvm") {
      kvx::WriteVVMDisconnected();
    } else if (step == "run" && i + 1 < argc) {
      return kvx::TWinUtils::Run(argv[i + 1], std::vector<std::string>(argv + i + 2, argv + argc),
                                 nullptr, nullptr);
    } else if (step.rfind("exit:", 0) == 0) {
      return std::atoi(value("exit:").c_str());
    } else {
      std::fprintf(stderr, "kvx_test_child: unknown step %s\n", argv[i]);
      return 99;
    }
  }
  return 0;
}
