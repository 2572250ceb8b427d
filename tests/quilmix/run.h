// Runs the quilmix program in a scratch directory of its own and collects its exit status,
// standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quilmixtest {

struct Result {
  int status = -1;   // exit status, -1 when the program did not exit normally
  std::string out;   // standard output
  std::string err;   // standard error
};

// Pads a name of the contents frame to its column.
inline std::string col(std::string_view name) {
  std::string s(name);
  if (s.size() < 40) s.resize(40, ' ');
  return s;
}

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class ScratchDir : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quilmix_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  void put(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
  }
  std::string get(const std::string& name) const { return slurp(path(name)); }
  bool has(const std::string& name) const { return std::filesystem::exists(path(name)); }

  // Runs quilmix with args in the scratch directory; input, when given, is its standard
  // input (otherwise /dev/null).
  Result run(const std::vector<std::string>& args, const std::string* input = nullptr) const {
    return runProgram("quilmix", args, input);
  }

  // The same for another program of the build.
  Result runProgram(const std::string& name, const std::vector<std::string>& args,
                    const std::string* input = nullptr) const {
    const std::string in = path(".stdin"), out = path(".stdout"), err = path(".stderr");
    std::ofstream(in, std::ios::binary) << (input ? *input : std::string());
    const std::string program = std::string(QUILLON_BIN_DIR) + "/" + name;
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      const int i = open(input ? in.c_str() : "/dev/null", O_RDONLY);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (i < 0 || o < 0 || e < 0) _exit(126);
      dup2(i, 0);
      dup2(o, 1);
      dup2(e, 2);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    Result r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = slurp(out);
    r.err = slurp(err);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
  }

  std::string dir;
};

}  // namespace quilmixtest
