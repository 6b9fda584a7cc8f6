#include "session.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string new_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/rodelak.XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

namespace {

// Windows writes CR LF line ends; they become LF when every line has one.
std::string without_cr(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
      return "(a line end without CR)" + text;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string with_cr(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string utan_cr_under_wine(const std::string& text) {
  return std::getenv("RODELAK_WINE_EXE") ? without_cr(text) : text;
}

}  // namespace

void as_nobody() {
  if (getuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
    _exit(125);
}

int start_program(const std::string& workdir, int in, int out, int err,
                  const std::vector<std::string>& argv,
                  const std::function<void()>& prepare) {
  const char* wine = std::getenv("RODELAK_WINE_EXE");
  std::vector<std::string> words_;
  if (wine)
    words_ = {"wine", wine};
  else
    words_ = {"rodelak"};
  words_.insert(words_.end(), argv.begin(), argv.end());
  std::vector<char*> pointers;
  for (std::string& o : words_) pointers.push_back(o.data());
  pointers.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;

  setsid();  // no controlling terminal
  const int from[] = {in, out, err};
  // Moved above the standard numbers first, so that no dup2 overwrites a
  // descriptor still to be moved.
  int moved[3];
  for (int i = 0; i < 3; ++i)
    moved[i] = from[i] < 0 ? -1 : fcntl(from[i], F_DUPFD, 10);
  for (int i = 0; i < 3; ++i) {
    if (moved[i] < 0)
      close(i);
    else
      dup2(moved[i], i);
  }
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  if (chdir(workdir.c_str()) != 0) _exit(126);
  alarm(30);                 // a hang ends as a kill
  setenv("LC_ALL", "C", 1);  // the same runs whatever the tester's locale
  // Opened before `prepare` may give up root: the program then starts
  // even from a build folder that only root may enter.
  int program = open(RODELAK_EXE, O_RDONLY | O_CLOEXEC);
  if (prepare) prepare();
  if (wine)
    execvp("wine", pointers.data());
  else
    fexecve(program, pointers.data(), environ);
  _exit(127);
}

int wait_for(int pid) {
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

RunResult run_with_args(const std::vector<std::string>& argv) {
  std::string home = new_folder();
  std::string workdir = home + "/arbete";
  mkdir(workdir.c_str(), 0700);
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = open((home + "/ut").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int err = open((home + "/fel").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  RunResult k;
  k.status = wait_for(start_program(workdir, in, out, err, argv));
  close(in);
  close(out);
  close(err);
  k.out = utan_cr_under_wine(read_file(home + "/ut"));
  k.err = utan_cr_under_wine(read_file(home + "/fel"));
  if (access((workdir + "/rodelak.txt").c_str(), F_OK) == 0)
    k.log = read_file(workdir + "/rodelak.txt");
  std::filesystem::remove_all(home);
  return k;
}

RunResult run_session(const std::string& input,
                      const std::optional<std::string>& log_before) {
  std::string home = new_folder();
  std::string workdir = home + "/arbete";
  mkdir(workdir.c_str(), 0700);
  write_file(home + "/in", input);
  const bool wine = std::getenv("RODELAK_WINE_EXE") != nullptr;
  if (log_before)
    write_file(workdir + "/rodelak.txt",
               wine ? with_cr(*log_before) : *log_before);

  int in = open((home + "/in").c_str(), O_RDONLY | O_CLOEXEC);
  int out = open((home + "/ut").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int err = open((home + "/fel").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  RunResult k;
  k.status = wait_for(start_program(workdir, in, out, err));
  close(in);
  close(out);
  close(err);
  k.out = read_file(home + "/ut");
  k.err = read_file(home + "/fel");
  if (access((workdir + "/rodelak.txt").c_str(), F_OK) == 0)
    k.log = read_file(workdir + "/rodelak.txt");
  if (wine) {
    k.out = without_cr(k.out);
    k.err = without_cr(k.err);
    if (k.log) k.log = without_cr(*k.log);
  }
  std::filesystem::remove_all(home);
  return k;
}
